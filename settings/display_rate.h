// The display rate as the settings file and the Display menu give it: SkipFrames, the number
// of accepted packets the read-outs skip between refreshes (0..40). Stateless.
#pragma once

inline constexpr int kDefaultSkipFrames = 8;  // "Update 5 Times/Sec"
inline constexpr int kFastestSkipFrames = 0;  // "Update 40 Times/Sec"
inline constexpr int kMaxSkipFrames = 40;

// The setting for a value read from a file or given by the menu: the commands 32783 ("Update
// &5 Times/Sec") and 32784 ("Update &40 Times/Sec") give 8 and 0, since a stored number equal
// to one of them is taken as that command; any other value above 40 (a negative number read
// as unsigned among them) gives 8; 0..40 stands as it is.
int DisplayRateSetting(unsigned value);
