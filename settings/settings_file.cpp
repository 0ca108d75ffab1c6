#include "settings/settings_file.h"

#include <cerrno>
#include <iterator>
#include <string>
#include <vector>

#include "base/diag.h"
#include "link/dash_link.h"
#include "link/default_labels.h"
#include "settings/mycfgstore.h"

namespace {

// Counts failures and keeps the errno of the first, so the box the user sees names the
// failure that happened rather than whatever a later call left behind.
class ErrorTally {
  public:
    // Returns `ok`.
    int Add(int ok) {
        if (!ok && m_count++ == 0) m_firstErrno = errno;
        return ok;
    }
    int count() const { return m_count; }
    int Fail() const {
        errno = m_firstErrno;
        return 0;
    }

  private:
    int m_count = 0;
    int m_firstErrno = 0;
};

// One reason of a failed load: a value longer than the label editor allows.
std::string TooLong(const std::string& what, const char* outcome) {
    return what + " longer than " + std::to_string(kCfgMaxValueChars) + " characters; " + outcome;
}

int RunSettingsDialog(SettingsCommandHost& host, bool save, std::string& path) {
    const FileDialogRequest request{
        save,
        save ? 0u : (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST),
        kSettingsFilter,
        kSettingsDefaultExtension,
        kSettingsInitialName,
    };
    path = kSettingsInitialName;
    const int nResp = host.RunFileDialog(request, path);
    Trace("nResp = %d, path=[%s]\n", nResp, path.c_str());
    return nResp;
}

}  // namespace

int LoadSettings(SettingsTarget& host, const char* path, std::string* problems) {
    const bool haveFile = path != nullptr && *path != '\0';
    ErrorTally errors;
    MyCfgStore store(haveFile ? path : "");
    // A file that cannot be read is no settings file: nothing is applied.
    if (haveFile && !store.CfgReadFile()) return 0;

    std::vector<std::string> reasons;
    // A failed read leaves these as they start: the default rate, and no port change.
    int skip = 8;
    int port = 0;
    if (!errors.Add(store.CfgGetInt("Display", "SkipFrames", &skip, "8"))) {
        reasons.push_back(
            TooLong("The value SkipFrames ([Display]) is", "the default display rate was used."));
    }
    if (!errors.Add(store.CfgGetInt("Comm", "Port", &port, "1"))) {
        reasons.push_back(TooLong("The value Port ([Comm]) is", "the port was left unchanged."));
    }

    ORV_ASSERT_AS(std::size(_defaultLabels) == NLABELS, "elemof(_defaultLabels) == NLABELS");
    std::vector<int> tooLong;
    std::string text;
    for (int id = IDC_LABEL0; id < IDC_LABEL0 + NLABELS; ++id) {
        if (errors.Add(store.CfgGetStr("VUV.labels", id, text, _defaultLabels[id - IDC_LABEL0]))) {
            host.SetDlgItemText(id, text.c_str());
        } else {
            tooLong.push_back(id);
        }
    }
    if (tooLong.size() == 1) {
        reasons.push_back(TooLong("The label " + std::to_string(tooLong[0]) + " ([VUV.labels]) is",
                                  "it was left unchanged."));
    } else if (tooLong.size() > 1) {
        reasons.push_back(TooLong("The label " + std::to_string(tooLong[0]) +
                                      " ([VUV.labels]) and " + std::to_string(tooLong.size() - 1) +
                                      " more labels are",
                                  "they were left unchanged."));
    }

    host.SetSkipFrames(static_cast<unsigned>(skip));
    if (haveFile && port > 0) host.CommInit(port);

    if (!haveFile || errors.count() == 0) return 1;
    if (problems != nullptr) {
        problems->clear();
        for (const std::string& reason : reasons) {
            if (!problems->empty()) *problems += '\n';
            *problems += reason;
        }
    }
    return errors.Fail();
}

int SaveSettings(SettingsTarget& host, const char* path) {
    ErrorTally errors;
    MyCfgStore store(path);
    errors.Add(store.CfgSetInt("Display", "SkipFrames", g_skipFrames.load()));
    errors.Add(store.CfgSetInt("Comm", "Port", host.CommPortNumber()));
    for (int id = IDC_LABEL0; id < IDC_LABEL0 + NLABELS; ++id) {
        const std::string text = host.GetDlgItemText(id);
        errors.Add(store.CfgSetStr("VUV.labels", id, text.c_str()));
    }
    errors.Add(store.CfgWriteFile());
    return errors.count() == 0 ? 1 : errors.Fail();
}

void OnLoadSettings(SettingsCommandHost& host) {
    std::string path;
    if (RunSettingsDialog(host, false, path) != IDOK) return;
    std::string problems;
    if (LoadSettings(host, path.c_str(), &problems)) return;
    const int error = errno;
    if (problems.empty()) {
        ErrorBox(error, nullptr, MB_OK, g_appName, "Failed loading from \"%s\"", path.c_str());
    } else {
        MsgBox(nullptr, MB_OK, g_appName, "Failed loading from \"%s\" -\n\n%s", path.c_str(),
               problems.c_str());
    }
}

void OnSaveSettings(SettingsCommandHost& host) {
    std::string path;
    if (RunSettingsDialog(host, true, path) != IDOK) return;
    if (SaveSettings(host, path.c_str())) {
        host.SetLabelsModified(0);
    } else {
        const int error = errno;
        ErrorBox(error, nullptr, MB_OK, g_appName, "Failed saving to \"%s\"", path.c_str());
    }
}

void OnRestoreDefaults(SettingsTarget& host) { LoadSettings(host, nullptr); }
