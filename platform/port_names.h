// Where a Windows-style port name leads on this system. "COMn" or "COMn:" (n > 0, any number
// of digits, "COM" in any case) is the per-user symbolic link <config folder>/ports/COMn
// (config_folder.h) when that link exists, else /dev/ttyS<n-1>; so a COM name never leads to a path
// relative to the working directory. Any other name is taken as a device path. Stateless; any
// thread.
#pragma once

#include <string>

// The folder of the port links, without a trailing slash; empty when there is no home folder.
std::string PortLinkFolder();

// n of "COMn" / "COMn:", or 0 when `name` is no such name or n does not fit an int.
int ComPortNumber(const char* name);

// True when the link COMn exists (dangling or not).
bool HasPortLink(int n);

// The device path to open for `name`.
std::string PortDevicePath(const char* name);

// The device path for messages: "<link> → <target>" when it is a port link, else the path.
std::string PortDeviceDescription(const char* name);

// Points the link COMn at `target`, an absolute device path: a new link is made beside it and
// renamed over the old one, so the name never dangles half-made; missing folders are made
// 0700. False with errno set: EINVAL for n < 1 or a relative target, EEXIST when something
// other than a symbolic link holds the name (it is left alone).
bool WritePortLink(int n, const std::string& target);
