#include "robots/team_watch.h"

bool TeamWatch::Note(int team) {
    if (team == m_team) {
        m_held = 0;
        return false;
    }
    if (team != m_candidate) {
        m_candidate = team;
        m_held = 0;
    }
    if (++m_held < kSteadyPackets) return false;
    m_team = team;
    m_held = 0;
    return true;
}

ProfileFollow::Step ProfileFollow::Decide(const std::string& chosen, int team,
                                          bool labelsModified) const {
    if (chosen == m_inUse) return {};
    // Nothing in force yet and nothing edited: the robot's profile takes the start-up
    // settings' place as they would take the defaults'.
    const Kind kind = m_inUse.empty() && !labelsModified ? Kind::kApply : Kind::kOffer;
    return {kind, chosen, team};
}

ProfileFollow::Step ProfileFollow::RemoteOpened(const std::vector<NamedProfile>& profiles,
                                                const std::string& remoteName,
                                                bool labelsModified) {
    if (remoteName != m_declinedRemote) m_declinedRemote.clear();
    const std::string chosen = ChooseProfile(profiles, -1, remoteName);
    // A name of no profile says nothing yet about the robot: its packets will.
    if (chosen.empty() || !m_declinedRemote.empty()) return {};
    return Decide(chosen, -1, labelsModified);
}

ProfileFollow::Step ProfileFollow::RobotSeen(const std::vector<NamedProfile>& profiles, int team,
                                             const std::string& remoteName, bool labelsModified) {
    if (team == m_declinedTeam) return {};
    m_declinedTeam = -1;
    return Decide(ChooseProfile(profiles, team, remoteName), team, labelsModified);
}

void ProfileFollow::Declined(const Step& step, const std::string& remoteName) {
    if (step.team >= 0) {
        m_declinedTeam = step.team;
    } else {
        m_declinedRemote = remoteName;
    }
}
