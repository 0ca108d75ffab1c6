#include "settings/display_rate.h"

namespace {

// What files of the first versions hold for "Update 5 Times/Sec" and "Update 40 Times/Sec".
constexpr unsigned kStoredFivePerSecond = 32783;
constexpr unsigned kStoredFortyPerSecond = 32784;

}  // namespace

DisplayRate DisplayRate::FromStored(unsigned value) {
    if (value == kStoredFivePerSecond) return FivePerSecond();
    if (value == kStoredFortyPerSecond) return FortyPerSecond();
    if (value > static_cast<unsigned>(kMaxSkipFrames)) return FivePerSecond();
    return DisplayRate(static_cast<int>(value));
}

int DisplayRateSetting(unsigned value) { return DisplayRate::FromStored(value).skipFrames(); }
