// Which robot a dashboard's packets come from: the team number of the accepted packets, and
// when it changes to another robot's (a port moved to another operator interface, a remote
// stream whose publisher now has another robot), so the dashboard can offer that robot's
// profile instead of mixing one robot's labels with another's. A new team counts once it has
// held for kSteadyPackets packets in a row: a packet of a robot passing through (a radio
// picking up a neighbour) changes nothing. Plain C++; the receive path's thread or the
// window's, one at a time.
#pragma once

#include <string>
#include <vector>

#include "robots/profile_store.h"

class TeamWatch {
  public:
    static constexpr int kSteadyPackets = 10;

    // The team of one accepted packet; true when the robot changed with it (also for the
    // first robot seen).
    bool Note(int team);
    // The robot's team; -1 before one held.
    int team() const { return m_team; }
    // A new stream (another port, another remote robot): the next team held counts as new.
    void Reset() { *this = TeamWatch(); }

  private:
    int m_team = -1;
    int m_candidate = -1;
    int m_held = 0;
};

// The profile to offer a dashboard whose robot is now `team` (watched under `remoteName`, ""
// for a port) while `inUse` is in force ("" for none): the robot's profile when it has one
// and it is another; "" when there is nothing to offer.
std::string ProfileToOffer(const std::vector<NamedProfile>& profiles, int team,
                           const std::string& remoteName, const std::string& inUse);
