// The display rate: how many accepted packets the read-outs skip between two refreshes
// (SkipFrames, 0..40; the lamps follow every packet whatever the rate). A value type: each
// session keeps its own and hands it to its link. Settings files store its SkipFrames.
#pragma once

inline constexpr int kDefaultSkipFrames = 8;  // "Update 5 Times/Sec"
inline constexpr int kFastestSkipFrames = 0;  // "Update 40 Times/Sec"
inline constexpr int kMaxSkipFrames = 40;
// Stored numbers a settings file's SkipFrames reads as the Display menu's two rates.
inline constexpr unsigned kSkipFramesFiveCode = 32783;   // "Update &5 Times/Sec": 8
inline constexpr unsigned kSkipFramesFortyCode = 32784;  // "Update &40 Times/Sec": 0

class DisplayRate {
  public:
    // The Display menu's two rates.
    static constexpr DisplayRate FivePerSecond() { return DisplayRate(kDefaultSkipFrames); }
    static constexpr DisplayRate FortyPerSecond() { return DisplayRate(kFastestSkipFrames); }
    // The rate of a SkipFrames number as a settings file holds it (DisplayRateSetting).
    static DisplayRate FromStored(unsigned value);

    // The default, "Update 5 Times/Sec".
    constexpr DisplayRate() = default;

    // Read-outs refresh on one accepted packet in skipFrames() + 1.
    constexpr int skipFrames() const { return m_skipFrames; }
    friend constexpr bool operator==(DisplayRate a, DisplayRate b) = default;

  private:
    explicit constexpr DisplayRate(int skipFrames) : m_skipFrames(skipFrames) {}

    int m_skipFrames = kDefaultSkipFrames;
};

// The setting for a value read from a file: 32783 and 32784 give 8 and 0, since a stored number
// equal to one of the two menu rates' old command numbers is taken as that rate; any other value
// above 40 (a negative number read as unsigned among them) gives 8; 0..40 stands as it is.
int DisplayRateSetting(unsigned value);
