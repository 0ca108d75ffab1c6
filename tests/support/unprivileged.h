// Runs a check the way a user without privileges meets it. As root (CI runs as root, and root
// reads files without read permission) the check runs in a child process that has become the
// user "nobody"; otherwise it runs here. The check returns "" when all was as expected, else
// what went wrong, which comes back from the child through a pipe.
#pragma once

#include <functional>
#include <string>

std::string RunUnprivileged(const std::function<std::string()>& check);
