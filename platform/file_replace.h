// Whole-file reading and all-or-nothing updates for the settings and preference files.
//
// UpdateFile is a read-modify-replace under an advisory lock (flock) on the file, so two
// programs updating one file take turns and neither loses the other's changes. The new
// content is written to an unnamed file in the same folder (O_TMPFILE), flushed to disk, and
// only then given a name: a new file is linked into place, an existing one is replaced by a
// rename. A reader sees the old file or the new one, never a mix, and a failed or killed
// update leaves the old file as it was. The one thing a kill can leave behind is the name the
// rename moves, ".<name>.saving", holding the new file whole, when it falls between the link
// and the rename; the next update of that file takes the name over. Where the file system has
// no unnamed files (vfat, NFS), the new content is written under that same name instead, so a
// kill at any moment of the update leaves at most that one name, possibly half-written, and
// again the next update takes it over. Stateless; any thread.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

// Reads a regular file whole into `out`. Returns 0, or the errno of the failure (ENOENT
// for a missing file, EISDIR / EINVAL for something that is not a regular file).
int ReadWholeFile(const char* path, std::string& out);

// The file a write to `path` creates or replaces: the end of its chain of symbolic links,
// which need not exist yet, else `path` itself. Returns 0 or an errno (ELOOP for a chain that
// does not end).
int ResolveWriteTarget(const char* path, std::string& target);

// Turns the file's current bytes (empty for a missing file) into its new content.
using FileEdit = std::function<std::string(std::string_view current)>;

// How the new content is written: to an unnamed file where the file system has them, else to
// the hidden ".<name>.saving". Tests ask for the named one to check what other file systems
// get.
enum class NewFileKind { kUnnamedWherePossible, kNamed };

// Replaces `path` with `edit`(its current content), holding the file's lock from the read to
// the replacement; `edit` may run more than once when another program replaced the file
// meanwhile. An existing file keeps its permission bits and, where allowed, its owner; a new
// one gets `newFileMode` minus the process umask. A symbolic link is followed, also one
// whose target does not exist yet: its target is written. An existing file that this user may
// not write, or that has no write bit at all (also for root), is not replaced (EACCES), as the
// platform's INI writer refuses a read-only file. Returns 1 on success; 0 with errno set on
// failure, in which case the old file is untouched and no temporary file is left behind.
// Updates of one file take turns on the lock of ".<name>.saving" too, where it is used.
int UpdateFile(const char* path, const FileEdit& edit, mode_t newFileMode = 0644,
               NewFileKind kind = NewFileKind::kUnnamedWherePossible);
