// The program's per-user data folder and the recordings folder in it: $XDG_DATA_HOME/orvane
// when XDG_DATA_HOME is an absolute path, else $HOME/.local/share/orvane, else the password
// entry's home directory + /.local/share/orvane. Recordings made on an alarm go to its
// recordings/ folder. Stateless; any thread.
#pragma once

#include <string>

// The folder, without a trailing slash; empty when no home directory can be found.
std::string DataFolder();
// DataFolder()/recordings; empty when there is no data folder.
std::string RecordingsFolder();
