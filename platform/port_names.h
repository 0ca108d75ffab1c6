// Where a Windows-style port name leads on this system. "COMn" or "COMn:" (any n > 0) is
// the per-user symbolic link $XDG_CONFIG_HOME/orvane/ports/COMn (~/.config/orvane/ports/COMn
// when XDG_CONFIG_HOME is unset, empty or relative) when that link exists, else
// /dev/ttyS<n-1>. Any other name is taken as a device path. Stateless; any thread.
#pragma once

#include <string>

// The folder of the port links, without a trailing slash; empty when neither
// XDG_CONFIG_HOME nor HOME gives one.
std::string PortLinkFolder();

// n of "COMn" / "COMn:", or 0 when `name` is not such a name.
int ComPortNumber(const char* name);

// The device path to open for `name`.
std::string PortDevicePath(const char* name);
