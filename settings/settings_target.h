// What a settings file changes, and what a save reads: the 45 labels, the display rate and
// the port, and whether the labels were edited since the last save. The session implements
// it; tests use a fake. Every call is made on the owner's thread.
#pragma once

#include <string>

class SettingsTarget {
  public:
    virtual ~SettingsTarget() = default;

    // Label `label` (0..44, the key 1201 + label).
    virtual std::string LabelText(int label) = 0;
    virtual void SetLabelText(int label, const std::string& text) = 0;

    // The display-rate setter: takes any stored number through DisplayRateSetting
    // (settings/display_rate.h).
    virtual void SetSkipFrames(unsigned value) = 0;
    // The display rate in force, as a settings file stores it.
    virtual int SkipFrames() = 0;

    // Closes any open port, then opens COM n; the target reports its own failures. Returns 1
    // when the port is open.
    virtual int OpenPort(int n) = 0;
    // The port a save stores: the open one (or the one being reopened), 0 when none.
    virtual int PortNumber() = 0;

    // Labels were edited since the last successful save; a save clears it, a load does not.
    virtual bool LabelsModified() = 0;
    virtual void SetLabelsModified(bool modified) = 0;
};
