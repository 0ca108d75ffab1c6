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

// Which profile a dashboard's robot gets, step by step: the first robot a dashboard watches
// takes its profile at once (by its team, else by the remote name it is watched under), unless
// labels were edited and not saved; a robot that changes while a profile is in force, or
// before it while labels are edited, is offered its profile, or (a robot of no profile) the
// leave of the one in force. A robot whose offer was declined is not offered again until
// another robot comes. With no profile in force and none for the robot nothing happens: the
// start-up settings stay as they were. Plain C++; the window's thread.
class ProfileFollow {
  public:
    enum class Kind { kNothing, kApply, kOffer };
    struct Step {
        Kind kind = Kind::kNothing;
        std::string profile;  // the one to apply or offer; "" for leaving the one in force
        int team = -1;        // the robot's team; -1: chosen by the remote name
        bool operator==(const Step&) const = default;
    };

    // A remote stream is now watched under `remoteName`: its name may choose a profile before
    // any packet.
    Step RemoteOpened(const std::vector<NamedProfile>& profiles, const std::string& remoteName,
                      bool labelsModified);
    // The stream's robot is now `team` (TeamWatch::Note), on a remote stream watched under
    // `remoteName` ("" for a port or a recording).
    Step RobotSeen(const std::vector<NamedProfile>& profiles, int team,
                   const std::string& remoteName, bool labelsModified);
    // A step was taken: `profile` is now in force ("" for none).
    void Applied(const std::string& profile) { m_inUse = profile; }
    // The offer of a step was declined (`remoteName` as the step was made with).
    void Declined(const Step& step, const std::string& remoteName);
    // The profile in force; "" for none.
    const std::string& inUse() const { return m_inUse; }

  private:
    Step Decide(const std::string& chosen, int team, bool labelsModified) const;

    std::string m_inUse;
    int m_declinedTeam = -1;
    std::string m_declinedRemote;
};
