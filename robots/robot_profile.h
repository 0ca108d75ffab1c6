// A robot's profile: its 45 labels, display rate and port, its plots, its alarm rules and its
// brokers, and which robots it is for (team numbers, remote names), kept in a file of its own
// ($XDG_CONFIG_HOME/orvane/profiles/NAME.ini, robots/profile_store.h).
//
// The file is a settings file (settings/settings_file.h) with sections of its own beside
// [Display], [Comm] and [VUV.labels], so File > Load Settings... takes a profile as it is and
// a settings file reads as a profile with no rules or plots of its own:
//   [Profile]   Teams = 1234, 5678      the team numbers it is chosen for
//               Remotes = pit-1, 1234   the remote streams' names it is chosen for
//   [Broker]    Remote, Name: the broker and robot Remote Stream... offers; Share, ShareName:
//               those of Share Stream...; CaFile, CertFile, KeyFile. Never a password.
//   [Plots]     1 = signals=40,32;window=60;...   one plot window each (ui/plot_choices.h)
//   [Alarm ID]  one section per alarm rule, with the keys of the rules file
//               (alarms/alarm_file.h); no [Alarm ...] section at all: the default rules
// The port is written as 0 unless the profile names one, so loading it leaves the port alone.
//
// Reading and writing run on the caller's thread; nothing is kept between calls.
#pragma once

#include <string>
#include <vector>

#include "alarms/alarm_rule.h"
#include "link/default_labels.h"

struct RobotProfile {
    std::vector<int> teams;
    std::vector<std::string> remotes;

    std::string labels[kLabelCount];
    int skipFrames = 8;
    int port = 0;  // COM n to open; 0: the port is left as it is

    std::vector<std::string> plots;  // each in the text form of ui/plot_choices.h

    bool ownRules = false;  // false: the default rules
    std::vector<AlarmRule> rules;

    std::string remoteBroker;
    std::string remoteName;
    std::string shareBroker;
    std::string shareName;
    std::string caFile;
    std::string certFile;
    std::string keyFile;

    RobotProfile();
    // The rules in force: its own, or the default ones.
    std::vector<AlarmRule> Rules() const;
    bool operator==(const RobotProfile&) const = default;
};

// Reads the profile at `path`. Returns 1, or 0 with errno set when the file cannot be read
// or is no settings file; values that could not be applied (settings_file.h's reasons, and
// each rule that did not read, with its line) go to `problems`, one line each, and the rest
// is read.
int ReadRobotProfile(const std::string& path, RobotProfile& profile,
                     std::string* problems = nullptr);
// Writes `profile` to `path` whole: a reader sees the old file or the new one. Returns 1, or
// 0 with errno set (EINVAL with `reason` for rules the rules file refuses).
int WriteRobotProfile(const std::string& path, const RobotProfile& profile,
                      std::string* reason = nullptr);
