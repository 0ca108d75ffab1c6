// The File menu's settings commands and the exit prompt: their file dialogs, their boxes and
// what they change, against a fake settings target.
#include "ui/settings_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>

#include "link/default_labels.h"
#include "settings/settings_file.h"
#include "settings/settings_store.h"
#include "tests/settings/settings_fakes.h"
#include "tests/support/unprivileged.h"
#include "tests/ui/ui_test_support.h"

namespace {

std::string ErrorText(int error) { return std::strerror(error); }

class SettingsCommandsTest : public ::testing::Test {
  protected:
    std::string Cfg() const { return dir.File("orvane.cfg"); }

    TempDir dir;
    FakeTarget target;
    ScriptedFileDialogs files;
    TraceCapture trace;
};

TEST_F(SettingsCommandsTest, LoadAsksForAnExistingFile) {
    WriteFileText(Cfg(), "[Comm]\nPort=0\n[VUV.labels]\n1201=Loaded\n");
    files.answers.push_back({true, Cfg()});
    ScriptedBoxes boxes(kNoBox);
    OnLoadSettings(target, files, "orvane.cfg");
    ASSERT_EQ(files.requests.size(), 1u);
    const FileDialogOptions& r = files.requests[0];
    EXPECT_FALSE(r.save);
    EXPECT_TRUE(r.fileMustExist);
    EXPECT_EQ(r.filter, "Dashboard Settings (*.cfg);;All Files (*)");
    EXPECT_EQ(r.defaultExtension, "cfg");
    EXPECT_EQ(files.initialPaths[0], "orvane.cfg");
    EXPECT_EQ(target.labels[1201], "Loaded");
    EXPECT_TRUE(boxes.Shown().empty());
}

struct TooLongCase {
    const char* name;
    std::string before;  // sections before [VUV.labels]
    std::string labels;  // its lines
    std::string reason;  // what the box says under its first line
};

void PrintTo(const TooLongCase& c, std::ostream* os) { *os << c.name; }

class TooLongTable : public SettingsCommandsTest,
                     public ::testing::WithParamInterface<TooLongCase> {};

TEST_P(TooLongTable, LoadNamesTheLabelsLeftUnchanged) {
    WriteFileText(Cfg(),
                  GetParam().before + "[VUV.labels]\n" + GetParam().labels + "1202=Applied\n");
    files.answers.push_back({true, Cfg()});
    ScriptedBoxes boxes(kNoBox, {BoxAnswer::kAccept});
    OnLoadSettings(target, files, "orvane.cfg");
    ASSERT_EQ(boxes.Shown().size(), 1u);
    EXPECT_EQ(boxes.Shown()[0].text,
              "Failed loading from \"" + Cfg() + "\" -\n\n" + GetParam().reason);
    EXPECT_EQ(boxes.Shown()[0].caption, "Orvane");
    EXPECT_TRUE(boxes.Shown()[0].rejectText.empty());
    EXPECT_EQ(target.labels[1202], "Applied");
}

const std::string k129(kMaxSettingChars + 1, 'x');

INSTANTIATE_TEST_SUITE_P(
    Values, TooLongTable,
    ::testing::Values(
        TooLongCase{"OneLabel", "", "1205=" + k129 + "\n",
                    "The label 1205 ([VUV.labels]) is longer than 128 characters; it was left "
                    "unchanged."},
        TooLongCase{"ThreeLabels", "", "1201=" + k129 + "\n1203=" + k129 + "\n1245=" + k129 + "\n",
                    "The label 1201 ([VUV.labels]) and 2 more labels are longer than 128 "
                    "characters; they were left unchanged."},
        TooLongCase{"RateAndPort",
                    "[Display]\nSkipFrames=" + k129 + "\n[Comm]\nPort=" + k129 + "\n",
                    "1244=" + k129 + "\n",
                    "The value SkipFrames ([Display]) is longer than 128 characters; the default "
                    "display rate was used.\nThe value Port ([Comm]) is longer than 128 "
                    "characters; the port was left unchanged.\nThe label 1244 ([VUV.labels]) is "
                    "longer than 128 characters; it was left unchanged."}),
    [](const auto& p) { return std::string(p.param.name); });

// What stands at the settings file's path instead of a readable file: the load fails whole,
// with the system's words for why, and changes nothing.
TEST_F(SettingsCommandsTest, AnUnreadableFileFailsTheLoadAndChangesNothing) {
    struct Case {
        const char* name;
        void (*make)(const std::string& path);
        int error;
        bool asUser;  // root would read it: met as a user without privileges meets it
    } cases[] = {
        {"folder", [](const std::string& p) { ::mkdir(p.c_str(), 0755); }, EISDIR, false},
        {"fifo", [](const std::string& p) { ::mkfifo(p.c_str(), 0666); }, EINVAL, false},
        {"no read permission",
         [](const std::string& p) {
             WriteFileText(p, "[Comm]\nPort=3\n");
             ::chmod(p.c_str(), 0);
         },
         EACCES, true},
    };
    // Whoever runs the check must reach the file: the folder is opened to everyone.
    ::chmod(dir.path().c_str(), 0755);
    for (const Case& c : cases) {
        ::unlink(Cfg().c_str());
        ::rmdir(Cfg().c_str());
        c.make(Cfg());
        const auto check = [&]() -> std::string {
            FakeTarget fresh;
            fresh.port = 2;
            fresh.labels[1201] = "Mine";
            ScriptedFileDialogs dialogs;
            dialogs.answers.push_back({true, Cfg()});
            ScriptedBoxes boxes(kNoBox, {BoxAnswer::kAccept});
            OnLoadSettings(fresh, dialogs, "orvane.cfg");
            const std::string expected =
                "Failed loading from \"" + Cfg() + "\" -\n\n" + ErrorText(c.error) + ".";
            if (boxes.Texts() != std::vector<std::string>{expected}) {
                return "boxes: " + (boxes.Texts().empty() ? "none" : boxes.Texts()[0]);
            }
            if (fresh.labels[1201] != "Mine" || fresh.labels[1202] != TemplateLabel(1202) ||
                !fresh.skipFramesCalls.empty() || !fresh.openPortCalls.empty()) {
                return "something was applied";
            }
            return "";
        };
        EXPECT_EQ(c.asUser ? RunUnprivileged(check) : check(), "") << c.name;
    }
}

TEST_F(SettingsCommandsTest, AFileThatIsNoSettingsFileIsRefusedWithABox) {
    WriteFileText(Cfg(),
                  std::string("\xD4\xC3\xB2\xA1\x02\x00\x04\x00", 8) + std::string(64, '\0'));
    target.labels[1201] = "Mine";
    files.answers.push_back({true, Cfg()});
    ScriptedBoxes boxes(kNoBox, {BoxAnswer::kAccept});
    OnLoadSettings(target, files, "orvane.cfg");
    EXPECT_EQ(boxes.Texts(),
              std::vector<std::string>{"Failed loading from \"" + Cfg() +
                                       "\" -\n\nIt is not a settings file: it holds none of the "
                                       "sections [Display], [Comm] and [VUV.labels]. Nothing was "
                                       "changed."});
    EXPECT_EQ(target.labels[1201], "Mine");
    EXPECT_TRUE(target.skipFramesCalls.empty());
}

TEST_F(SettingsCommandsTest, CancelledDialogsChangeNothing) {
    target.labelsModified = true;
    ScriptedBoxes boxes(kNoBox);
    OnLoadSettings(target, files, "orvane.cfg");
    OnSaveSettings(target, files, "orvane.cfg");
    EXPECT_EQ(files.requests.size(), 2u);
    EXPECT_TRUE(target.labelsModified);
    EXPECT_TRUE(target.skipFramesCalls.empty());
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_EQ(dir.Entries(), std::vector<std::string>{});
}

TEST_F(SettingsCommandsTest, SaveClearsTheFlagOnlyOnSuccess) {
    target.labelsModified = true;
    ScriptedBoxes boxes(kNoBox, {BoxAnswer::kAccept});
    const std::string bad = dir.File("missing/x.cfg");
    files.answers.push_back({true, bad});
    OnSaveSettings(target, files, "orvane.cfg");
    EXPECT_EQ(boxes.Texts(), std::vector<std::string>{"Failed saving to \"" + bad + "\" -\n\n" +
                                                      ErrorText(ENOENT) + "."});
    EXPECT_TRUE(target.labelsModified);

    files.answers.push_back({true, Cfg()});
    OnSaveSettings(target, files, "orvane.cfg");
    ASSERT_EQ(files.requests.size(), 2u);
    EXPECT_TRUE(files.requests[1].save);
    EXPECT_FALSE(files.requests[1].fileMustExist);
    EXPECT_FALSE(target.labelsModified);
    EXPECT_EQ(boxes.Shown().size(), 1u);
    EXPECT_TRUE(FileExists(Cfg()));
}

TEST_F(SettingsCommandsTest, RestoreDefaultsKeepsPortAndFlag) {
    target.port = 2;
    target.labelsModified = true;
    target.skipFrames = 0;
    OnRestoreDefaults(target);
    for (int k = 0; k < kLabelCount; ++k) EXPECT_EQ(target.labels[LabelKey(k)], kDefaultLabels[k]);
    EXPECT_EQ(target.skipFrames, 8);
    EXPECT_EQ(target.port, 2);
    EXPECT_TRUE(target.openPortCalls.empty());
    EXPECT_TRUE(target.labelsModified);
}

TEST_F(SettingsCommandsTest, ExitWithoutEditsAsksNothing) {
    ScriptedBoxes boxes(kNoBox);
    RunExitPrompt(target, files, "orvane.cfg");
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_TRUE(files.requests.empty());
}

TEST_F(SettingsCommandsTest, ExitPromptOutcomes) {
    struct Case {
        const char* name;
        BoxAnswer boxAnswer;
        std::deque<ScriptedFileDialogs::Answer> dialog;
        bool saved;
        bool flagAfter;
    };
    const std::string cfg = dir.File("saved.cfg");
    for (const Case& c :
         {Case{"Cancel", BoxAnswer::kReject, {}, false, true},
          Case{"BoxFailed", BoxAnswer::kNone, {}, false, true},
          Case{"OkThenCancelDialog", BoxAnswer::kAccept, {{false, ""}}, false, true},
          Case{"OkThenSave", BoxAnswer::kAccept, {{true, cfg}}, true, false}}) {
        FakeTarget edited;
        edited.labelsModified = true;
        edited.labels[1201] = "Edited";
        ScriptedFileDialogs dialogs;
        dialogs.answers = c.dialog;
        ScriptedBoxes boxes(kNoBox, {c.boxAnswer});
        RunExitPrompt(edited, dialogs, "orvane.cfg");
        ASSERT_EQ(boxes.Shown().size(), 1u) << c.name;
        EXPECT_EQ(boxes.Shown()[0].text,
                  "Save modified labels before exiting? (Cancel discards changes)");
        EXPECT_EQ(boxes.Shown()[0].caption, "Orvane");
        EXPECT_EQ(boxes.Shown()[0].acceptText, "OK");
        EXPECT_EQ(boxes.Shown()[0].rejectText, "Cancel");
        EXPECT_EQ(dialogs.requests.size(), c.boxAnswer == BoxAnswer::kAccept ? 1u : 0u) << c.name;
        EXPECT_EQ(FileExists(cfg), c.saved) << c.name;
        EXPECT_EQ(edited.labelsModified, c.flagAfter) << c.name;
    }
    EXPECT_NE(ReadFileText(cfg).find("1201=Edited\r\n"), std::string::npos);
}

}  // namespace
