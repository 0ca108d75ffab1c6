// A number as text with a fixed count of decimals, the same in every locale (printf's %f
// follows the one a window may have set): what the plots' statistics and the match report
// write their figures with. Pure function; any thread.
#pragma once

#include <string>

// `value` rounded half away from zero to `decimals` (0..6) places: "12.35", "-0.5", "7"; "?"
// for a value that is not finite.
std::string DecimalText(double value, int decimals);
