/*
 * Turns a setting, either a menu id or a skip count, into a skip count, with the default for
 * values above kMaxSkipFrames.
 */
#include "settings/display_rate.h"

#include "res/resource_ids.h"

int DisplayRateSetting(unsigned value) {
    if (value == ID_DISPLAY_UPDATE5) return kDefaultSkipFrames;
    if (value == ID_DISPLAY_UPDATE40) return kFastestSkipFrames;
    if (value > static_cast<unsigned>(kMaxSkipFrames)) return kDefaultSkipFrames;
    return static_cast<int>(value);
}
