// Whole-file reading and atomic replacement for the settings files.
//
// ReplaceFile writes the new content to a temporary file in the same folder, flushes it to
// disk and renames it over the target, so a reader sees either the old or the new file,
// never a mix, and a failed write leaves the old file as it was. Stateless; any thread.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// Reads a regular file whole into `out`. Returns 0, or the errno of the failure (ENOENT
// for a missing file, EISDIR / EINVAL for something that is not a regular file).
int ReadWholeFile(const char* path, std::string& out);

// Replaces `path` with `content`. An existing file keeps its permission bits; a new one gets
// `newFileMode` minus the process umask. A symbolic link is followed: its target is replaced.
// An existing file that this user may not write, or that has no write bit at all (also for
// root), is not replaced (EACCES), as the platform's INI writer refuses a read-only file. Returns 1
// on success; 0 with errno set on failure, in which case the old file is untouched and no temporary
// file is left behind.
int ReplaceFile(const char* path, std::string_view content, mode_t newFileMode = 0644);
