// The display rate as the settings file and the Display menu give it: SkipFrames, the number
// of accepted packets the read-outs skip between refreshes (0..40). Stateless.
#pragma once

inline constexpr int kDefaultSkipFrames = 8;  // "Update 5 Times/Sec"
inline constexpr int kFastestSkipFrames = 0;  // "Update 40 Times/Sec"
inline constexpr int kMaxSkipFrames = 40;
// Stored numbers a settings file's SkipFrames reads as the Display menu's two rates.
inline constexpr unsigned kSkipFramesFiveCode = 32783;   // "Update &5 Times/Sec": 8
inline constexpr unsigned kSkipFramesFortyCode = 32784;  // "Update &40 Times/Sec": 0

// The setting for a value read from a file: 32783 and 32784 give 8 and 0, since a stored number
// equal to one of the two menu rates' old command numbers is taken as that rate; any other value
// above 40 (a negative number read as unsigned among them) gives 8; 0..40 stands as it is.
int DisplayRateSetting(unsigned value);
