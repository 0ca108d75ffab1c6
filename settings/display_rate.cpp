#include "settings/display_rate.h"

int DisplayRateSetting(unsigned value) {
    if (value == kSkipFramesFiveCode) return kDefaultSkipFrames;
    if (value == kSkipFramesFortyCode) return kFastestSkipFrames;
    if (value > static_cast<unsigned>(kMaxSkipFrames)) return kDefaultSkipFrames;
    return static_cast<int>(value);
}
