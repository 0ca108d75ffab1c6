// A robot's retained status (orvane/<name>/status, comm/remote_payload.h) read in full for the
// overview of every robot: its state, team, channel, rates and the publisher's link counters,
// where a chooser needs only the state. Never trusts the payload: any bytes give one of the
// kinds, and a status object must be what the publisher writes (a flat object with the
// counters in "link"). Pure C++; any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "comm/remote_payload.h"

// Fills `status` (its unixTimeNs is left 0) from an online status; the other kinds leave it
// as it was made.
StatusKind ReadStatusFigures(const uint8_t* payload, std::size_t size, PublisherStatus& status);
