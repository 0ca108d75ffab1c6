#pragma once

#include <string>

// Whether the session bus at `address` (DBUS_SESSION_BUS_ADDRESS's form; its unix:path= or
// unix:abstract= entry) answers the first step of a connection within `timeoutMs`. False also
// for an address with no such entry or a socket nobody listens on.
bool SessionBusAnswers(const std::string& address, int timeoutMs);

// The session bus address this process uses from now on: unchanged when the bus answers, an
// address that fails at once when it does not, so no later caller waits on it.
void AvoidASilentSessionBus(int timeoutMs);
