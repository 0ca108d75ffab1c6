#include "robots/robot_profile.h"

#include <cerrno>
#include <cstdio>
#include <sstream>

#include "alarms/alarm_file.h"
#include "alarms/default_rules.h"
#include "platform/file_replace.h"
#include "platform/ini_file.h"
#include "platform/text_codec.h"
#include "settings/display_rate.h"
#include "settings/settings_file.h"

namespace {

constexpr char kAlarmSection[] = "Alarm ";
constexpr std::size_t kMaxPlots = 16;

// The profile as the settings file sees a session.
class ProfileTarget : public SettingsTarget {
  public:
    explicit ProfileTarget(RobotProfile& profile) : m_p(profile) {}
    std::string LabelText(int label) override { return m_p.labels[label]; }
    void SetLabelText(int label, const std::string& text) override { m_p.labels[label] = text; }
    void SetSkipFrames(unsigned value) override { m_p.skipFrames = DisplayRateSetting(value); }
    int SkipFrames() override { return m_p.skipFrames; }
    int OpenPort(int n) override {
        m_p.port = n;
        return 1;
    }
    int PortNumber() override { return m_p.port; }
    bool LabelsModified() override { return false; }
    void SetLabelsModified(bool) override {}

  private:
    RobotProfile& m_p;
};

std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> items;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');) {
        const std::string_view trimmed = TrimBlanks(item);
        if (!trimmed.empty()) items.emplace_back(trimmed);
    }
    return items;
}

template <typename T>
std::string JoinList(const std::vector<T>& items) {
    std::ostringstream out;
    for (std::size_t i = 0; i < items.size(); ++i) out << (i == 0 ? "" : ", ") << items[i];
    return out.str();
}

// The [Alarm ID] sections of a profile's text as a rules file: their headers become [ID], and
// every other line an empty comment, so the rules' problems keep their line numbers.
std::string RulesText(std::string_view file, bool& any) {
    std::string out;
    bool inRule = false;
    any = false;
    while (!file.empty()) {
        const std::size_t end = file.find('\n');
        std::string_view line = file.substr(0, end);
        file = end == std::string_view::npos ? std::string_view() : file.substr(end + 1);
        const std::string_view text = TrimBlanks(line);
        if (!text.empty() && text.front() == '[') {
            const std::size_t close = text.find(']');
            const std::string_view name = TrimBlanks(
                text.substr(1, close == std::string_view::npos ? text.size() - 1 : close - 1));
            inRule = name.size() > sizeof kAlarmSection - 1 &&
                     EqualsIgnoreCase(name.substr(0, sizeof kAlarmSection - 1), kAlarmSection);
            if (inRule) {
                any = true;
                out += '[';
                out += TrimBlanks(name.substr(sizeof kAlarmSection - 1));
                out += "]\n";
                continue;
            }
        }
        out += inRule ? std::string(line) + "\n" : ";\n";
    }
    return out;
}

std::string Key(const std::string& key, const std::string& value) {
    return key + "=" + IniExactValue(value) + "\r\n";
}

}  // namespace

RobotProfile::RobotProfile() {
    for (int i = 0; i < kLabelCount; ++i) labels[i] = kDefaultLabels[i];
}

std::vector<AlarmRule> RobotProfile::Rules() const {
    return ownRules ? rules : DefaultAlarmRules();
}

int ReadRobotProfile(const std::string& path, RobotProfile& profile, std::string* problems) {
    RobotProfile read;
    ProfileTarget target(read);
    std::string reasons;
    errno = 0;
    // A file that cannot be read, or that is no settings file, gives nothing; values that are
    // too long are left out and said.
    if (!LoadSettings(target, path.c_str(), &reasons) && (reasons.empty() || errno == EINVAL)) {
        if (problems != nullptr) *problems = reasons;
        return 0;
    }
    std::string text;
    if (const int error = ReadWholeFile(path.c_str(), text); error != 0) {
        errno = error;
        return 0;
    }
    const IniView view(text);
    for (const std::string& team : SplitList(view.Get("Profile", "Teams", ""))) {
        int number = 0;
        if (std::sscanf(team.c_str(), "%d", &number) == 1 && number >= 0 && number <= 4095)
            read.teams.push_back(number);
    }
    read.remotes = SplitList(view.Get("Profile", "Remotes", ""));
    read.remoteBroker = view.Get("Broker", "Remote", "");
    read.remoteName = view.Get("Broker", "Name", "");
    read.shareBroker = view.Get("Broker", "Share", "");
    read.shareName = view.Get("Broker", "ShareName", "");
    read.caFile = view.Get("Broker", "CaFile", "");
    read.certFile = view.Get("Broker", "CertFile", "");
    read.keyFile = view.Get("Broker", "KeyFile", "");
    for (std::size_t i = 1; i <= kMaxPlots; ++i) {
        std::string plot;
        if (view.Find("Plots", std::to_string(i), plot) && !plot.empty())
            read.plots.push_back(plot);
    }
    std::vector<AlarmFileProblem> ruleProblems;
    read.rules = ParseAlarmRules(RulesText(text, read.ownRules), ruleProblems);
    for (const AlarmFileProblem& p : ruleProblems) {
        if (!reasons.empty()) reasons += '\n';
        reasons += "Line " + std::to_string(p.line) + ": " + p.message;
    }
    profile = std::move(read);
    if (problems != nullptr) *problems = reasons;
    return 1;
}

int WriteRobotProfile(const std::string& path, const RobotProfile& profile, std::string* reason) {
    std::string rules;
    if (profile.ownRules) {
        std::string why;
        if (!FormatAlarmRules(profile.rules, rules, why)) {
            if (reason != nullptr) *reason = why;
            errno = EINVAL;
            return 0;
        }
    }
    std::string text = "[Profile]\r\n" + Key("Teams", JoinList(profile.teams)) +
                       Key("Remotes", JoinList(profile.remotes));
    text += "\r\n[Broker]\r\n" + Key("Remote", profile.remoteBroker) +
            Key("Name", profile.remoteName) + Key("Share", profile.shareBroker) +
            Key("ShareName", profile.shareName) + Key("CaFile", profile.caFile) +
            Key("CertFile", profile.certFile) + Key("KeyFile", profile.keyFile);
    text += "\r\n[Plots]\r\n";
    for (std::size_t i = 0; i < profile.plots.size() && i < kMaxPlots; ++i)
        text += Key(std::to_string(i + 1), profile.plots[i]);
    // The rules file's sections, each under a name of ours: a rule's id could be that of a
    // settings section.
    std::istringstream in(rules);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.front() == '[') line.insert(1, kAlarmSection);
        text += line + "\r\n";
    }
    // The new file under a name of its own, given the settings file's sections there, and then
    // the profile's name in one rename.
    const std::string slash = path.substr(0, path.rfind('/') + 1);
    const std::string fresh = slash + "." + path.substr(slash.size()) + ".new";
    std::remove(fresh.c_str());
    if (!UpdateFile(
            fresh.c_str(), [&](std::string_view) { return text; }, 0600))
        return 0;
    RobotProfile copy = profile;
    ProfileTarget target(copy);
    if (!SaveSettings(target, fresh.c_str()) || std::rename(fresh.c_str(), path.c_str()) != 0) {
        const int error = errno;
        std::remove(fresh.c_str());
        errno = error;
        return 0;
    }
    return 1;
}
