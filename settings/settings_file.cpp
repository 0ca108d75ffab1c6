#include "settings/settings_file.h"

#include <cerrno>
#include <iterator>
#include <string>
#include <vector>

#include "link/default_labels.h"
#include "res/resource_ids.h"
#include "settings/settings_store.h"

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

constexpr const char* kNotSettingsFile =
    "It is not a settings file: it holds none of the sections [Display], [Comm] and "
    "[VUV.labels].";

// A file without a single section of ours (random bytes, a capture, a text of another
// program's): applying it would put every label back to its default in silence.
bool HoldsNoSettings(const SettingsStore& store) {
    return store.fileFound() && !store.HasSection("Display") && !store.HasSection("Comm") &&
           !store.HasSection("VUV.labels");
}

// One reason of a failed load: a value longer than the label editor allows.
std::string TooLong(const std::string& what, const char* outcome) {
    return what + " longer than " + std::to_string(kMaxSettingChars) + " characters; " + outcome;
}

}  // namespace

int LabelKey(int label) { return kLabelKeyBase + label; }

int LoadSettings(SettingsTarget& target, const char* path, std::string* problems) {
    const bool haveFile = path != nullptr && *path != '\0';
    ErrorTally errors;
    SettingsStore store(haveFile ? path : "");
    // A file that cannot be read is no settings file: nothing is applied.
    if (haveFile && !store.ReadFile()) return 0;
    if (haveFile && HoldsNoSettings(store)) {
        if (problems != nullptr)
            *problems = std::string(kNotSettingsFile) + " Nothing was changed.";
        errno = EINVAL;
        return 0;
    }

    std::vector<std::string> reasons;
    // A failed read leaves these as they start: the default rate, and no port change.
    int skip = 8;
    int port = 0;
    if (!errors.Add(store.GetInt("Display", "SkipFrames", skip, "8"))) {
        reasons.push_back(
            TooLong("The value SkipFrames ([Display]) is", "the default display rate was used."));
    }
    if (!errors.Add(store.GetInt("Comm", "Port", port, "1"))) {
        reasons.push_back(TooLong("The value Port ([Comm]) is", "the port was left unchanged."));
    }

    static_assert(std::size(kDefaultLabels) == kLabelCount);
    std::vector<int> tooLong;
    std::string text;
    for (int label = 0; label < kLabelCount; ++label) {
        if (errors.Add(store.Get("VUV.labels", LabelKey(label), text, kDefaultLabels[label]))) {
            target.SetLabelText(label, text);
        } else {
            tooLong.push_back(LabelKey(label));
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

    target.SetSkipFrames(static_cast<unsigned>(skip));
    if (haveFile && port > 0) target.OpenPort(port);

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

int CheckSettingsFile(const char* path, std::string& why) {
    why.clear();
    SettingsStore store(path);
    if (!store.ReadFile()) return 0;
    if (!store.fileFound()) {
        errno = ENOENT;
        return 0;
    }
    if (HoldsNoSettings(store)) {
        why = kNotSettingsFile;
        errno = EINVAL;
        return 0;
    }
    return 1;
}

int SaveSettings(SettingsTarget& target, const char* path) {
    ErrorTally errors;
    SettingsStore store(path);
    errors.Add(store.SetInt("Display", "SkipFrames", target.SkipFrames()));
    errors.Add(store.SetInt("Comm", "Port", target.PortNumber()));
    for (int label = 0; label < kLabelCount; ++label) {
        const std::string text = target.LabelText(label);
        errors.Add(store.Set("VUV.labels", LabelKey(label), text.c_str()));
    }
    errors.Add(store.WriteFile());
    return errors.count() == 0 ? 1 : errors.Fail();
}
