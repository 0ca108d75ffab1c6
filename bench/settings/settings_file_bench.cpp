// Load and save times of a settings file that holds, besides the 47 settings, a large amount
// of other text: in a section of its own, and among the labels. Prints, per layout, the file's
// size and the best and median wall-clock time of LoadSettings and SaveSettings.
//
//   bench_settings_file [--mb N] [--rounds N] [--folder DIR]
//
// The file is made in a fresh folder under DIR (default $TMPDIR or /tmp) and removed at the
// end. With --mb 0 the file holds only the settings: run under strace -f -c to count the
// calls one load and one save make.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "link/default_labels.h"
#include "settings/settings_file.h"

namespace {

using Clock = std::chrono::steady_clock;

class BenchHost : public SettingsTarget {
  public:
    std::string LabelText(int label) override { return m_labels[label]; }
    void SetLabelText(int label, const std::string& text) override { m_labels[label] = text; }
    void SetSkipFrames(unsigned) override {}
    int SkipFrames() override { return 8; }
    int OpenPort(int) override { return 1; }
    int PortNumber() override { return 0; }
    bool LabelsModified() override { return false; }
    void SetLabelsModified(bool) override {}

  private:
    std::map<int, std::string> m_labels;
};

// The settings, and `extraBytes` of other keys in [Notes] or among the labels.
std::string SettingsText(std::size_t extraBytes, bool amongLabels) {
    std::string extra;
    extra.reserve(extraBytes + 64);
    for (unsigned n = 0; extra.size() < extraBytes; ++n) {
        char line[96];
        std::snprintf(line, sizeof line, "note%07u=a line of text that is not a setting\r\n", n);
        extra += line;
    }
    std::string text = "[Display]\r\nSkipFrames=8\r\n[Comm]\r\nPort=0\r\n[VUV.labels]\r\n";
    if (amongLabels) text += extra;
    for (int k = 0; k < kLabelCount; ++k) {
        text += std::to_string(LabelKey(k)) + "=" + kDefaultLabels[k] + "\r\n";
    }
    if (!amongLabels) text += "[Notes]\r\n" + extra;
    return text;
}

double Milliseconds(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

struct Times {
    double best;
    double median;
};

template <typename Run>
Times Measure(int rounds, Run run) {
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const Clock::time_point start = Clock::now();
        if (!run()) {
            std::fprintf(stderr, "bench_settings_file: a load or save failed\n");
            std::exit(1);
        }
        ms.push_back(Milliseconds(Clock::now() - start));
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
    double megabytes = 50;
    int rounds = 5;
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = tmp != nullptr && *tmp ? tmp : "/tmp";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 < argc && arg == "--mb") {
            megabytes = std::atof(argv[++i]);
        } else if (i + 1 < argc && arg == "--rounds") {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (i + 1 < argc && arg == "--folder") {
            folder = argv[++i];
        } else {
            std::fprintf(stderr,
                         "usage: bench_settings_file [--mb N] [--rounds N] [--folder DIR]\n");
            return 2;
        }
    }
    std::string dir = folder + "/orvane-bench-XXXXXX";
    if (::mkdtemp(dir.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    const std::string path = dir + "/orvane.cfg";
    const auto extra = static_cast<std::size_t>(megabytes * 1024 * 1024);

    for (const bool amongLabels : {false, true}) {
        if (megabytes == 0 && amongLabels) break;
        std::ofstream(path, std::ios::binary | std::ios::trunc) << SettingsText(extra, amongLabels);
        BenchHost host;
        const Times load = Measure(rounds, [&] { return LoadSettings(host, path.c_str()) == 1; });
        const Times save = Measure(rounds, [&] { return SaveSettings(host, path.c_str()) == 1; });
        std::printf(
            "%-26s %7.1f MB  load best %8.1f ms median %8.1f ms  save best %8.1f ms "
            "median %8.1f ms\n",
            amongLabels ? "other keys among labels:" : "other keys in [Notes]:",
            static_cast<double>(std::filesystem::file_size(path)) / (1024 * 1024), load.best,
            load.median, save.best, save.median);
    }
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return 0;
}
