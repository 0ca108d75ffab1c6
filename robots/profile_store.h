// The robots' profiles (robots/robot_profile.h) as files of one folder,
// $XDG_CONFIG_HOME/orvane/profiles/NAME.ini: listing, reading and writing them, and what File >
// Profiles... does with them (new, duplicate, rename, delete, export as a settings file); and
// which profile is a robot's, by the team number its packets show or the remote name it is
// watched under. Names are 1 to 64 of A-Z a-z 0-9 . _ - and blanks, not starting with '.' or a
// blank, so a name is always one file of that folder. Each call reads or writes the folder
// anew; the caller's thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "robots/robot_board.h"
#include "robots/robot_profile.h"

bool IsValidProfileName(std::string_view name);

// A profile with its name.
struct NamedProfile {
    std::string name;
    RobotProfile profile;
};

class ProfileStore {
  public:
    // ConfigFolder()/profiles; empty when there is no config folder.
    static std::string DefaultFolder();

    explicit ProfileStore(std::string folder = DefaultFolder()) : m_folder(std::move(folder)) {}

    const std::string& folder() const { return m_folder; }
    std::string PathOf(const std::string& name) const { return m_folder + "/" + name + ".ini"; }
    // The names of the profiles there, sorted; none when the folder is missing.
    std::vector<std::string> Names() const;
    // Every profile that reads, by name.
    std::vector<NamedProfile> ReadAll() const;

    // Each returns 1, or 0 with errno set: EINVAL for a name that is not valid, EEXIST for a
    // new name that is taken, ENOENT for a profile that is not there, and the file's errors.
    int Read(const std::string& name, RobotProfile& profile, std::string* problems = nullptr) const;
    // Creates the folder (0700) when needed.
    int Write(const std::string& name, const RobotProfile& profile,
              std::string* reason = nullptr) const;
    // A new profile: the default labels, display rate and rules.
    int Create(const std::string& name) const;
    int Duplicate(const std::string& from, const std::string& to) const;
    int Rename(const std::string& from, const std::string& to) const;
    int Remove(const std::string& name) const;
    // The profile's labels, display rate and port as a plain settings file at `path`.
    int ExportSettings(const std::string& name, const std::string& path) const;

  private:
    std::string m_folder;
};

// The profile of a robot, by name: the first (by name) whose teams hold `team`, else the first
// whose remote names hold `remoteName`; "" for none (the settings file's behaviour at start-up
// stays as it was). `team` < 0 and an empty `remoteName` match nothing.
std::string ChooseProfile(const std::vector<NamedProfile>& profiles, int team,
                          const std::string& remoteName);

// The alarm rules of each robot of the overview: its profile's (by its team, else its name),
// the default rules otherwise. The profiles are copied: the chooser reads no file.
RobotBoard::RuleChooser ProfileRules(std::vector<NamedProfile> profiles);
