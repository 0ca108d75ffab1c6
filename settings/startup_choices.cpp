#include "settings/startup_choices.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "base/diag.h"
#include "settings/settings_file.h"

namespace {

// The host as the settings file sees it, except that the file's port is not opened: the
// command line names another.
class PortOverridden : public SettingsTarget {
  public:
    explicit PortOverridden(SettingsTarget& host) : m_host(host) {}
    std::string LabelText(int label) override { return m_host.LabelText(label); }
    void SetLabelText(int label, const std::string& text) override {
        m_host.SetLabelText(label, text);
    }
    void SetSkipFrames(unsigned value) override { m_host.SetSkipFrames(value); }
    int SkipFrames() override { return m_host.SkipFrames(); }
    // LoadSettings ignores this result, so the skipped port does not count as a failed load.
    int OpenPort(int) override { return 0; }
    int PortNumber() override { return m_host.PortNumber(); }
    bool LabelsModified() override { return m_host.LabelsModified(); }
    void SetLabelsModified(bool modified) override { m_host.SetLabelsModified(modified); }

  private:
    SettingsTarget& m_host;
};

}  // namespace

void RunStartupSettingsChoice(SettingsTarget& host, const StartupOverrides& overrides) {
    PortOverridden portOverridden(host);
    // With port 5 in the overrides and 3 in the file, the load asks the wrapper for 3, which does
    // nothing, and only 5 is opened below.
    SettingsTarget& target = overrides.port > 0 || !overrides.openPort ? portOverridden : host;
    const char* path = overrides.settingsPath.c_str();
    struct stat st;
    const bool standard = overrides.settingsPath == kStartupSettingsPath;
    if (::stat(path, &st) == 0) {
        // No box at start-up: values that could not be applied are left out, and a file that
        // cannot be read at all, or is no settings file, counts as missing.
        std::string problems;
        const bool loaded = LoadSettings(target, path, &problems) != 0;
        // errno is read straight after the load, before another call can change it. EINVAL has to
        // be told apart because that refusal fills `problems` too, though nothing was applied.
        const bool refused = !loaded && errno == EINVAL;
        // A file with one overlong label fails with EOVERFLOW and a reason, but its other values
        // are in force, so it counts as loaded.
        if (loaded || (!problems.empty() && !refused)) {
            if (overrides.port > 0) host.OpenPort(overrides.port);
            if (standard) {
                Trace(".\\orvane.cfg loaded\n");
            } else {
                Trace("%s loaded\n", path);
            }
            return;
        }
        const char* reason = refused ? "not a settings file" : std::strerror(errno);
        if (standard) {
            Trace(".\\orvane.cfg could not be read (%s); using the defaults\n", reason);
        } else {
            Trace("%s could not be read (%s); using the defaults\n", path, reason);
        }
    }
    // A null path applies the default labels and rate but opens no port, which is why the next
    // line does, with COM 1 unless the overrides name another.
    LoadSettings(target, nullptr);
    if (overrides.openPort) host.OpenPort(overrides.port > 0 ? overrides.port : 1);
}
