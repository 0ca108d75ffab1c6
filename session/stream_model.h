// The stream as the session's views read it: the history of accepted packets with their
// times, what a packet holds (lamps, read-outs, fields, their default labels), how the battery
// and decimals read, and the statistics of a signal over a stretch. The views (the dashboard, the
// plots, the rule editor) include this rather than the link's own headers: the session decides what
// of the link they see.
#pragma once

#include "link/dash_packet.h"
#include "link/decimal_text.h"
#include "link/default_labels.h"
#include "link/packet_history.h"
#include "link/packet_map.h"
#include "link/signal_statistics.h"
#include "link/voltage_text.h"
