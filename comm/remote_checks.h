// What a remote viewer checks of the publishers it hears before it passes a read on: which
// publisher's session it follows when messages of more than one come under one robot's name
// (a publisher that started again, or two that were given one name), and whether a read's time
// stamp can be the publisher's clock at all. Plain logic over the sessions and times the
// messages carry (comm/remote_payload.h); one owner at a time.
#pragma once

#include <cstdint>

// The sessions heard under one name. A session not heard before while the followed one still
// speaks is a publisher that started again, and is followed from then on; the session it
// replaced speaking again within kQuietNs makes two publishers at once: a name clash. Then the
// older session (the smaller number: sessions grow with their start) is followed and the
// other's reads are dropped, until either has been quiet for kQuietNs.
class PublisherSessions {
  public:
    static constexpr int64_t kQuietNs = 3'000'000'000;

    // A message (a read or a status) of `session` at `nowNs` (monotonic); session 0 names no
    // session (a version 1 message) and is always followed. True when its reads are to be
    // followed, false for the other publisher of a clash.
    bool Note(uint64_t session, int64_t nowNs);
    // Two publishers under the name, both heard within kQuietNs before `nowNs`.
    bool clash(int64_t nowNs) const;
    // The clashes found so far (one for each time a second publisher appeared).
    uint64_t clashes() const { return m_clashes; }

  private:
    void Follow(uint64_t session, int64_t nowNs);

    uint64_t m_followed = 0;
    int64_t m_followedNs = 0;
    uint64_t m_other = 0;  // the session followed before, or the other one of a clash
    int64_t m_otherNs = 0;
    bool m_clash = false;
    uint64_t m_clashes = 0;
};

// The time a viewer gives a read. A publisher's stamp is taken as it is unless no clock and no
// replayed capture could have made it: before 1970, more than kMaxAheadNs ahead of the
// receiver's clock (nothing can be replayed from the future), or, after the first read of a
// session, more than kSlackNs before the last one's time or further after it than the time
// that went by since allows at the fastest replay (kMaxSpeed times the line's pace). Such a
// stamp is replaced by the time the read arrived on the stream's own clock (the last read's
// time plus the time since it; the receiver's clock for a session's first read), so one hostile
// stamp neither pins the reads after it to its time nor makes a capture its readers refuse.
class StampCheck {
  public:
    static constexpr int64_t kMaxAheadNs = int64_t{24} * 3600 * 1'000'000'000;
    static constexpr int64_t kSlackNs = int64_t{60} * 1'000'000'000;
    static constexpr int64_t kMaxSpeed = 1000;

    // The time for a read stamped `stampNs` that arrived at `realNowNs` (wall clock) and
    // `monoNowNs` (monotonic); `replaced` says whether it is the stamp.
    int64_t Check(int64_t stampNs, int64_t realNowNs, int64_t monoNowNs, bool& replaced);
    // A new session: its first stamp is judged on its own.
    void Reset() { m_have = false; }

  private:
    bool m_have = false;
    int64_t m_lastNs = 0;
    int64_t m_lastMonoNs = 0;
};
