// The program's per-user configuration folder and the one "make folders" helper. The folder
// is $XDG_CONFIG_HOME/orvane when XDG_CONFIG_HOME is an absolute path, else
// $HOME/.config/orvane, else the password entry's home directory + /.config/orvane. The
// preference store, the port links and the simulator all live under it. Stateless; any thread.
#pragma once

#include <sys/types.h>

#include <string>

// The folder, without a trailing slash; empty when no home directory can be found.
std::string ConfigFolder();

// Creates the folder `path` and its missing parents with `mode`; true when it is a folder
// afterwards. False with errno set otherwise (ENOTDIR when a part is not a folder).
bool MakeFolders(const std::string& path, mode_t mode = 0700);
