#include "comm/remote_checks.h"

#include <algorithm>
#include <climits>

bool PublisherSessions::Note(uint64_t session, int64_t nowNs) {
    if (session == 0) return true;
    if (m_followed == 0 || session == m_followed) {
        m_followed = session;
        m_followedNs = nowNs;
        return true;
    }
    if (nowNs - m_followedNs > kQuietNs) {
        // The followed publisher has gone quiet: this one is the stream now.
        Follow(session, nowNs);
        m_clash = false;
        return true;
    }
    if (session == m_other && nowNs - m_otherNs <= kQuietNs) {
        if (!m_clash) ++m_clashes;
        m_clash = true;
        if (session < m_followed) {
            Follow(session, nowNs);
            return true;
        }
        m_otherNs = nowNs;
        return false;
    }
    // A session not heard lately while the followed one speaks: the publisher started again.
    Follow(session, nowNs);
    m_clash = false;
    return true;
}

bool PublisherSessions::clash(int64_t nowNs) const {
    return m_clash && nowNs - m_otherNs <= kQuietNs && nowNs - m_followedNs <= kQuietNs;
}

void PublisherSessions::Follow(uint64_t session, int64_t nowNs) {
    m_other = m_followed;
    m_otherNs = m_followedNs;
    m_followed = session;
    m_followedNs = nowNs;
}

int64_t StampCheck::Check(int64_t stampNs, int64_t realNowNs, int64_t monoNowNs, bool& replaced) {
    const int64_t sinceNs = m_have ? std::max<int64_t>(0, monoNowNs - m_lastMonoNs) : 0;
    // Compared as differences of values in range, so nothing overflows: a stamp below 0 or
    // past the receiver's clock by a day is out before any arithmetic on it.
    bool plausible = stampNs >= 0 && (realNowNs < 0 || stampNs - realNowNs <= kMaxAheadNs);
    if (plausible && m_have) {
        const int64_t stepNs = stampNs - m_lastNs;
        const int64_t mostNs = sinceNs > (INT64_MAX - kSlackNs) / kMaxSpeed
                                   ? INT64_MAX
                                   : sinceNs * kMaxSpeed + kSlackNs;
        plausible = stepNs >= -kSlackNs && stepNs <= mostNs;
    }
    replaced = !plausible;
    int64_t timeNs = stampNs;
    if (replaced) timeNs = m_have ? m_lastNs + sinceNs : std::max<int64_t>(realNowNs, 0);
    m_have = true;
    m_lastNs = timeNs;
    m_lastMonoNs = monoNowNs;
    return timeNs;
}
