// The program's per-user data folder and the recordings folder in it: $XDG_DATA_HOME/orvane
// when XDG_DATA_HOME is an absolute path, else $HOME/.local/share/orvane, else the password
// entry's home directory + /.local/share/orvane. Recordings the program names itself (on an
// alarm, every port session, the one File > Record Stream... offers) go to its recordings/
// folder. Stateless; any thread.
#pragma once

#include <cstdint>
#include <string>

// The folder, without a trailing slash; empty when no home directory can be found.
std::string DataFolder();
// DataFolder()/recordings; empty when there is no data folder.
std::string RecordingsFolder();

// A recording's path in `folder` named from `prefix` and the local date and time of
// `unixTimeNs`: "<folder>/<prefix>-2026-12-24-131500.pcap", or "...-131500-2.pcap" and so on
// when that exists; empty when a hundred names are all taken.
std::string FreeRecordingPath(const std::string& folder, const std::string& prefix,
                              int64_t unixTimeNs);
