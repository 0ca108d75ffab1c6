#include "tests/settings/settings_fakes.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "link/default_labels.h"
#include "settings/display_rate.h"
#include "settings/settings_file.h"

namespace {

// lstat keeps a symbolic link from being followed: the link goes, its target stays. Folders are
// emptied first, since rmdir fails on one with entries.
void RemoveTree(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) {
        ::chmod(path.c_str(), 0700);
        if (DIR* dir = ::opendir(path.c_str())) {
            while (dirent* e = ::readdir(dir)) {
                const std::string name = e->d_name;
                if (name != "." && name != "..") RemoveTree(path + "/" + name);
            }
            ::closedir(dir);
        }
        ::rmdir(path.c_str());
    } else {
        ::unlink(path.c_str());
    }
}

}  // namespace

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // mkdtemp replaces the six X's in place, so it needs a writable string.
    std::string pattern = std::string(base != nullptr && *base ? base : "/tmp") + "/orvane-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    m_path = pattern;
}

TempDir::~TempDir() { RemoveTree(m_path); }

std::vector<std::string> TempDir::Entries() const {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(m_path.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    // readdir promises no order; sorting lets tests compare with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFileText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// True also for a link whose target is missing, as lstat does not follow it.
bool FileExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::string TemplateLabel(int key) { return "template " + std::to_string(key); }

// Every label gets a text up front, because the accessors use at(), which throws for a missing
// key.
FakeTarget::FakeTarget() {
    for (int label = 0; label < kLabelCount; ++label)
        labels[LabelKey(label)] = TemplateLabel(LabelKey(label));
}

std::string FakeTarget::LabelText(int label) { return labels.at(LabelKey(label)); }

void FakeTarget::SetLabelText(int label, const std::string& text) {
    labels.at(LabelKey(label)) = text;
}

// Keeps the value as passed and, separately, the setting derived from it.
void FakeTarget::SetSkipFrames(unsigned value) {
    skipFramesCalls.push_back(value);
    skipFrames = DisplayRateSetting(value);
}

int FakeTarget::OpenPort(int n) {
    openPortCalls.push_back(n);
    port = n;
    return 1;
}
