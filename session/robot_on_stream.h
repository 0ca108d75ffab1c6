// The robot on a session's stream: the team watch (robots/team_watch.h) fed with the packets the
// history gained since the last look. The window's thread (the history is read as the alarms
// read it).
#pragma once

#include <algorithm>
#include <cstdint>

#include "link/dash_packet.h"
#include "link/packet_history.h"
#include "robots/team_watch.h"

class RobotOnStream {
  public:
    explicit RobotOnStream(const PacketHistory& history) : m_history(history) {}

    // A new source may carry another robot: the packets from here on count.
    void Restart() {
        m_teams.Reset();
        m_cursor = m_history.Count();
    }
    // Takes the packets accepted since the last look; true when the robot changed.
    bool Look() {
        const uint64_t count = m_history.Count();
        bool changed = false;
        PacketHistory::Entry entry;
        for (uint64_t i = std::max(m_cursor, m_history.Oldest()); i < count; ++i) {
            if (m_history.Read(i, entry) && m_teams.Note(TeamNumber(entry.packet))) changed = true;
        }
        m_cursor = count;
        return changed;
    }
    // The robot's team; -1 before one held.
    int team() const { return m_teams.team(); }

  private:
    const PacketHistory& m_history;
    TeamWatch m_teams;
    uint64_t m_cursor = 0;  // the next packet of the history the watch takes
};
