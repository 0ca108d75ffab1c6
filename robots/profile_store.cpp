#include "robots/profile_store.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "alarms/default_rules.h"
#include "platform/config_folder.h"
#include "settings/settings_file.h"

namespace {

constexpr std::size_t kMaxNameLength = 64;
constexpr char kExtension[] = ".ini";

bool Fail(int error) {
    errno = error;
    return false;
}

// The profile's settings as a session would hand them to a save.
class ExportTarget : public SettingsTarget {
  public:
    explicit ExportTarget(const RobotProfile& profile) : m_p(profile) {}
    std::string LabelText(int label) override { return m_p.labels[label]; }
    void SetLabelText(int, const std::string&) override {}
    void SetSkipFrames(unsigned) override {}
    int SkipFrames() override { return m_p.skipFrames; }
    int OpenPort(int) override { return 0; }
    int PortNumber() override { return m_p.port; }
    bool LabelsModified() override { return false; }
    void SetLabelsModified(bool) override {}

  private:
    const RobotProfile& m_p;
};

}  // namespace

bool IsValidProfileName(std::string_view name) {
    if (name.empty() || name.size() > kMaxNameLength || name.front() == '.' ||
        name.front() == ' ' || name.back() == ' ')
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '.' || c == '_' || c == '-' || c == ' ';
    });
}

std::string ProfileStore::DefaultFolder() {
    const std::string config = ConfigFolder();
    return config.empty() ? config : config + "/profiles";
}

std::vector<std::string> ProfileStore::Names() const {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(m_folder.c_str()), &::closedir);
    if (dir == nullptr) return names;
    const std::size_t extension = sizeof kExtension - 1;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string file = entry->d_name;
        if (file.size() <= extension ||
            file.compare(file.size() - extension, extension, kExtension) != 0)
            continue;
        const std::string name = file.substr(0, file.size() - extension);
        if (IsValidProfileName(name)) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<NamedProfile> ProfileStore::ReadAll() const {
    std::vector<NamedProfile> all;
    for (const std::string& name : Names()) {
        NamedProfile named{name, {}};
        if (Read(name, named.profile)) all.push_back(std::move(named));
    }
    return all;
}

int ProfileStore::Read(const std::string& name, RobotProfile& profile,
                       std::string* problems) const {
    if (!IsValidProfileName(name)) return Fail(EINVAL);
    return ReadRobotProfile(PathOf(name), profile, problems);
}

int ProfileStore::Write(const std::string& name, const RobotProfile& profile,
                        std::string* reason) const {
    if (!IsValidProfileName(name) || m_folder.empty()) return Fail(EINVAL);
    if (!MakeFolders(m_folder)) return 0;
    return WriteRobotProfile(PathOf(name), profile, reason);
}

int ProfileStore::Create(const std::string& name) const {
    if (!IsValidProfileName(name)) return Fail(EINVAL);
    struct stat st;
    if (::stat(PathOf(name).c_str(), &st) == 0) return Fail(EEXIST);
    return Write(name, RobotProfile());
}

int ProfileStore::Duplicate(const std::string& from, const std::string& to) const {
    RobotProfile profile;
    if (!Read(from, profile)) return 0;
    if (!IsValidProfileName(to)) return Fail(EINVAL);
    struct stat st;
    if (::stat(PathOf(to).c_str(), &st) == 0) return Fail(EEXIST);
    return Write(to, profile);
}

int ProfileStore::Rename(const std::string& from, const std::string& to) const {
    if (!IsValidProfileName(from) || !IsValidProfileName(to)) return Fail(EINVAL);
    struct stat st;
    if (::stat(PathOf(from).c_str(), &st) != 0) return 0;
    if (from == to) return 1;
    // link() then unlink(): rename() would put the new name over a profile that has it.
    if (::link(PathOf(from).c_str(), PathOf(to).c_str()) != 0) return 0;
    return ::unlink(PathOf(from).c_str()) == 0 ? 1 : 0;
}

int ProfileStore::Remove(const std::string& name) const {
    if (!IsValidProfileName(name)) return Fail(EINVAL);
    return std::remove(PathOf(name).c_str()) == 0 ? 1 : 0;
}

int ProfileStore::ExportSettings(const std::string& name, const std::string& path) const {
    RobotProfile profile;
    if (!Read(name, profile)) return 0;
    ExportTarget target(profile);
    return SaveSettings(target, path.c_str());
}

std::string ChooseProfile(const std::vector<NamedProfile>& profiles, int team,
                          const std::string& remoteName) {
    if (team >= 0) {
        for (const NamedProfile& p : profiles) {
            const std::vector<int>& teams = p.profile.teams;
            if (std::find(teams.begin(), teams.end(), team) != teams.end()) return p.name;
        }
    }
    if (!remoteName.empty()) {
        for (const NamedProfile& p : profiles) {
            const std::vector<std::string>& remotes = p.profile.remotes;
            if (std::find(remotes.begin(), remotes.end(), remoteName) != remotes.end())
                return p.name;
        }
    }
    return {};
}

RobotBoard::RuleChooser ProfileRules(std::vector<NamedProfile> profiles) {
    return [profiles = std::move(profiles)](const std::string& name, int team) {
        const std::string chosen = ChooseProfile(profiles, team, name);
        for (const NamedProfile& p : profiles) {
            if (p.name == chosen) return p.profile.Rules();
        }
        return DefaultAlarmRules();
    };
}
