#include "tests/settings/settings_fakes.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "link/dash_link.h"
#include "link/default_labels.h"

namespace {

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

bool FileExists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

std::string TemplateLabel(int id) { return "template " + std::to_string(id); }

FakeHost::FakeHost() {
    for (int id = IDC_LABEL0; id < IDC_LABEL0 + NLABELS; ++id) labels[id] = TemplateLabel(id);
}

std::string FakeHost::GetDlgItemText(int id) { return labels.at(id); }

void FakeHost::SetDlgItemText(int id, const char* text) { labels.at(id) = text; }

void FakeHost::SetSkipFrames(unsigned value) {
    skipFramesCalls.push_back(value);
    g_skipFrames.store(SkipFramesSetting(value));
}

int FakeHost::CommInit(int n) {
    commInitCalls.push_back(n);
    port = n;
    return 1;
}

int FakeHost::RunFileDialog(const FileDialogRequest& request, std::string& path) {
    dialogRequests.push_back(request);
    dialogInitialPaths.push_back(path);
    if (dialogAnswers.empty()) return IDCANCEL;
    const DialogAnswer answer = dialogAnswers.front();
    dialogAnswers.pop_front();
    if (answer.nResp == IDOK) path = answer.path;
    return answer.nResp;
}
