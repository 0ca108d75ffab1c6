// Whether two paths name the same file: the same device and inode once links are followed,
// however each is spelled (relative, absolute, through a symbolic or hard link). For every
// writer that must never replace the file it reads.
#pragma once

#include <string>

// True when `a` and `b` both exist and are one file; false when either does not exist.
bool SameFile(const std::string& a, const std::string& b);
