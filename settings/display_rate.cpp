#include "settings/display_rate.h"

DisplayRate DisplayRate::FromStored(unsigned value) {
    if (value == kSkipFramesFiveCode) return FivePerSecond();
    if (value == kSkipFramesFortyCode) return FortyPerSecond();
    if (value > static_cast<unsigned>(kMaxSkipFrames)) return FivePerSecond();
    return DisplayRate(static_cast<int>(value));
}

int DisplayRateSetting(unsigned value) { return DisplayRate::FromStored(value).skipFrames(); }
