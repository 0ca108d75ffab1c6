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

std::string ProfileToOffer(const std::vector<NamedProfile>& profiles, int team,
                           const std::string& remoteName, const std::string& inUse) {
    const std::string chosen = ChooseProfile(profiles, team, remoteName);
    return chosen == inUse ? std::string() : chosen;
}
