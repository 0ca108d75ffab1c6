// The window layer's boxes and file dialog: who waits for a box, what a chosen name names,
// and the question before a file is replaced.
#include "platform/qt/file_dialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "platform/qt/boxes.h"
#include "tests/settings/settings_fakes.h"
#include "tests/ui/ui_test_support.h"

namespace {

// Clicks the button of `role` in the next message box that opens.
void AnswerNextBox(QMessageBox::ButtonRole role, QString* text, QString* title) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [=] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        *text = box->text();
        *title = box->windowTitle();
        for (QAbstractButton* button : box->buttons()) {
            if (box->buttonRole(button) == role) button->click();
        }
        poll->stop();
        poll->deleteLater();
    });
    poll->start(10);
}

TEST(Boxes, TheWindowThreadWaitsForItsBoxAndAReaderNeverDoes) {
    QtBoxPresenter presenter;
    QString text;
    QString title;
    Box box;
    box.caption = "Orvane";
    box.text = "Save?";
    box.rejectText = "Cancel";
    AnswerNextBox(QMessageBox::RejectRole, &text, &title);
    EXPECT_EQ(presenter.ShowMessageBox(box), BoxAnswer::kReject);
    EXPECT_EQ(text, QString("Save?"));
    EXPECT_EQ(title, QString("Orvane"));

    // Asked on another thread (an assertion on a reader), the box answers at once and shows
    // later on the window's thread.
    std::atomic<BoxAnswer> answer{BoxAnswer::kAccept};
    box.text = "Late";
    std::thread reader([&] { answer = presenter.ShowMessageBox(box); });
    reader.join();
    EXPECT_EQ(answer.load(), BoxAnswer::kNone);
    AnswerNextBox(QMessageBox::AcceptRole, &text, &title);
    EXPECT_TRUE(QTest::qWaitFor([&] { return text == QString("Late"); }, 10000));
}

// A pick must name a regular file or a new one; the extension goes only on a new bare name.
TEST(FileDialog, ChosenNameNamesARegularFileOrANewOne) {
    TempDir dir;
    WriteFileText(dir.File("plain"), "x");
    ASSERT_EQ(::mkfifo(dir.File("pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir.File("pipe.pcap").c_str(), 0600), 0);
    struct Case {
        std::string chosen;
        const char* extension;
        std::string path;     // "" when refused
        std::string refusal;  // the box's text, when refused
    };
    const Case cases[] = {
        {dir.File("new"), "pcap", dir.File("new.pcap"), ""},
        {dir.File("new.cfg"), "pcap", dir.File("new.cfg"), ""},
        {dir.File("new"), "", dir.File("new"), ""},
        {dir.File("plain"), "cfg", dir.File("plain"), ""},  // the existing file, as picked
        {"/dev/full", "pcap", "", "Cannot use /dev/full: it is a device, not a file."},
        {dir.File("pipe"), "pcap", "",
         "Cannot use " + dir.File("pipe") + ": it is a pipe, not a file."},
        {dir.File("pipe.pcap"), "", "",
         "Cannot use " + dir.File("pipe.pcap") + ": it is a pipe, not a file."},
        {dir.path(), "cfg", "", "Cannot use " + dir.path() + ": it is a folder, not a file."},
    };
    for (const Case& c : cases) {
        std::string refusal;
        EXPECT_EQ(ChosenFilePath(c.chosen, c.extension, refusal), c.path) << c.chosen;
        EXPECT_EQ(refusal, c.refusal) << c.chosen;
    }
}

TEST(FileDialog, AnExistingFileIsReplacedOnlyWhenTheUserAgrees) {
    TempDir dir;
    WriteFileText(dir.File("match.pcap"), "x");
    ScriptedBoxes boxes(BoxAnswer::kReject);
    EXPECT_TRUE(ReplaceConfirmed(dir.File("new.pcap")));
    EXPECT_TRUE(boxes.Shown().empty());
    EXPECT_FALSE(ReplaceConfirmed(dir.File("match.pcap")));
    ASSERT_EQ(boxes.Texts().size(), 1u);
    EXPECT_EQ(boxes.Texts()[0],
              dir.File("match.pcap") + " already exists.\nDo you want to replace it?");
    EXPECT_TRUE(boxes.Shown()[0].rejectIsDefault);
    boxes.SetDefaultAnswer(BoxAnswer::kAccept);
    EXPECT_TRUE(ReplaceConfirmed(dir.File("match.pcap")));
}

TEST(FileDialog, TheDialogStartsInItsFolderWithItsTitleAndTheOfferedName) {
    TempDir dir;
    QString shownTitle, shownFolder;
    QStringList offered;
    DialogScript script(nullptr, [&](QDialog* dialog) {
        auto* files = qobject_cast<QFileDialog*>(dialog);
        ASSERT_NE(files, nullptr);
        shownTitle = files->windowTitle();
        shownFolder = files->directory().absolutePath();
        offered = files->selectedFiles();
        files->reject();
    });
    QtFileDialogRunner runner;
    FileDialogOptions options;
    options.save = true;
    options.title = "Record Stream into the recordings folder";
    options.folder = QString::fromStdString(dir.path());
    std::string path = "orvane-1.pcap";
    EXPECT_FALSE(runner.Run(options, path));
    EXPECT_EQ(path, "orvane-1.pcap");
    EXPECT_EQ(shownTitle, options.title);
    EXPECT_EQ(shownFolder, options.folder);
    EXPECT_EQ(offered, QStringList{QString::fromStdString(dir.File("orvane-1.pcap"))});
}

}  // namespace
