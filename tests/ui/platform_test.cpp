// The Qt window layer: template dialogs, the child-at-point rule, menu marks, boxes across
// threads and the file-dialog filter text.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "platform/qt/boxes.h"
#include "platform/qt/dialog.h"
#include "platform/qt/file_dialog.h"
#include "platform/qt/menu_bar.h"
#include "res/templates.h"
#include "tests/settings/settings_fakes.h"
#include "tests/ui/ui_test_support.h"

namespace {

// Each row gives kind, id, x, y, width, height, style and text, with places and sizes in dialog
// units. Rows 12 and 13 share one rectangle on purpose, and 11 and 15 lack WS_VISIBLE; the point
// lookups below depend on both, so moving a row changes their expected ids.
constexpr ControlTemplate kControls[] = {
    {ControlKind::Static, 10, 5, 5, 40, 9, WS_VISIBLE | SS_LEFT, "label"},
    {ControlKind::Static, 11, 5, 20, 8, 8, SS_BITMAP, "133"},  // hidden picture
    {ControlKind::Edit, 12, 5, 40, 30, 10, WS_VISIBLE | WS_DISABLED | ES_READONLY, "off"},
    {ControlKind::Static, 13, 5, 40, 30, 10, WS_VISIBLE | SS_LEFT, "under the disabled edit"},
    {ControlKind::Edit, 14, 50, 5, 30, 10, WS_VISIBLE | WS_TABSTOP | ES_READONLY | ES_CENTER, ""},
    {ControlKind::ListBox, 15, 50, 20, 30, 10, WS_DISABLED | LBS_NOTIFY, ""},
    {ControlKind::Button, 1, 90, 5, 30, 14, WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, "OK"},
    {ControlKind::Button, 2, 90, 20, 30, 14, WS_VISIBLE | WS_TABSTOP, "Cancel"},
};
// The closing 8 is the number of rows in kControls and must change with the table.
constexpr DialogTemplate kDialog = {900,
                                    "Test",
                                    0,
                                    0,
                                    130,
                                    60,
                                    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                    "MS Sans Serif",
                                    10,
                                    0,
                                    kControls,
                                    8};

// Expected pixels are the template's units doubled: the label at 5,5 sized 40 by 9 becomes 10,10
// sized 80 by 18.
TEST(TemplateDialog, ControlsSitAtTwoPixelsPerDialogUnitWithTheirStyles) {
    Dialog dialog(&kDialog);
    ASSERT_TRUE(dialog.Create());
    EXPECT_EQ(dialog.client()->size(), QSize(260, 120));
    EXPECT_EQ(dialog.windowTitle(), QString("Test"));
    EXPECT_EQ(dialog.ControlRect(10), QRect(10, 10, 80, 18));
    EXPECT_EQ(dialog.ControlRect(14), QRect(100, 10, 60, 20));
    // A picture control takes its picture's size at its template position.
    EXPECT_EQ(dialog.ControlRect(11), QRect(10, 40, 15, 15));
    // isHidden() tells of the control's own hidden state, so the check does not depend on whether
    // the dialog around it is on screen.
    EXPECT_TRUE(dialog.GetDlgItem(11)->isHidden());
    EXPECT_FALSE(dialog.GetDlgItem(12)->isEnabled());
    EXPECT_TRUE(dialog.GetDlgItem(15)->isHidden());
    EXPECT_EQ(qobject_cast<QLineEdit*>(dialog.GetDlgItem(14)), nullptr);  // read-only field
    // Being read-only does not take the field out of the Tab order: its WS_TABSTOP style still has
    // to give it keyboard focus.
    EXPECT_EQ(dialog.GetDlgItem(14)->focusPolicy(), Qt::StrongFocus);
    EXPECT_TRUE(qobject_cast<QPushButton*>(dialog.GetDlgItem(1))->isDefault());
    // Labels let the mouse through to the dialog.
    EXPECT_TRUE(dialog.GetDlgItem(10)->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(dialog.GetDlgItem(10)->palette().color(QPalette::WindowText), QColor(255, 255, 255));
    // The first Tab-stop control takes the focus.
    EXPECT_EQ(dialog.focusWidget(), dialog.GetDlgItem(14));
}

// Points are client pixels, twice the template's units. A disabled control is passed over and the
// search goes on beneath it, while a hidden one still counts as a hit under CWP_SKIPDISABLED.
TEST(TemplateDialog, ChildWindowFromPointSkipsDisabledButNotHiddenControls) {
    Dialog dialog(&kDialog);
    ASSERT_TRUE(dialog.Create());
    struct Case {
        QPoint point;
        int id;  // 0: the dialog itself
    };
    // The label covers x 10 to 89 and y 10 to 27, so 89,27 is its last pixel. The list covers
    // 110,45 but is skipped for being disabled, not for being hidden.
    const Case cases[] = {
        {{12, 12}, 10},   // label
        {{89, 27}, 10},   // inside the label's box, beyond its text
        {{17, 47}, 11},   // hidden picture
        {{20, 85}, 13},   // disabled edit skipped: the label beneath it
        {{110, 45}, 0},   // hidden and disabled list: the dialog
        {{255, 115}, 0},  // bare client area
    };
    for (const Case& c : cases) {
        QWidget* found = dialog.ChildWindowFromPointEx(c.point, CWP_SKIPDISABLED);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(dialog.GetDlgCtrlID(found), c.id) << c.point.x() << "," << c.point.y();
        // Id 0 alone does not prove which widget was found, so the pointer is compared with the
        // dialog too.
        if (c.id == 0) {
            EXPECT_EQ(found, &dialog);
        }
    }
    // The client area is 260 pixels wide, so x 300 lies outside it and gives null instead of the
    // dialog.
    EXPECT_EQ(dialog.ChildWindowFromPointEx({300, 5}, CWP_SKIPDISABLED), nullptr);
    // With nothing skipped, the disabled edit wins over the label on the same rectangle: of two
    // overlapping controls, the one earlier in the template is found.
    EXPECT_EQ(dialog.GetDlgCtrlID(dialog.ChildWindowFromPointEx({20, 85}, CWP_ALL)), 12);
    EXPECT_EQ(dialog.GetDlgCtrlID(dialog.ChildWindowFromPointEx({17, 47}, CWP_SKIPINVISIBLE)), 0);
}

TEST(TemplateDialog, DialogItemsByIdReadAndWriteTexts) {
    Dialog dialog(&kDialog);
    ASSERT_TRUE(dialog.Create());
    // The last argument selects signed reading. These 32 set bits would read as -1 if taken as
    // signed; below, -5 travels as 4294967291 and comes back as -5.
    dialog.SetDlgItemInt(14, 4294967295u, false);
    EXPECT_EQ(dialog.GetDlgItemText(14), "4294967295");
    dialog.SetDlgItemInt(14, static_cast<unsigned>(-5), true);
    EXPECT_EQ(dialog.GetDlgItemText(14), "-5");
    // Texts pass in and out as UTF-8 bytes. The escapes end properly because the letter n is not a
    // hex digit.
    dialog.SetDlgItemText(10, "r\xC3\xA9nam\xC3\xA9");
    EXPECT_EQ(dialog.GetDlgItemText(10), "r\xC3\xA9nam\xC3\xA9");
    // An unknown id is harmless: the write does nothing and the read gives an empty text.
    dialog.SetDlgItemText(999, "nobody");
    EXPECT_EQ(dialog.GetDlgItemText(999), "");
}

TEST(TemplateDialog, EnterEscapeAndCloseEndTheModalRun) {
    struct Case {
        const char* what;
        std::function<void(QDialog*)> act;
        int result;
    };
    const Case cases[] = {
        {"Enter", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Return); }, IDOK},
        {"Escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }, IDCANCEL},
        {"close box", [](QDialog* d) { d->close(); }, IDCANCEL},
        {"Cancel button",
         [](QDialog* d) {
             // Enter presses the focused button ahead of the default one, so the same key that
             // gave IDOK above now gives IDCANCEL.
             static_cast<Dialog*>(d)->GetDlgItem(2)->setFocus();
             QTest::keyClick(d, Qt::Key_Return);
         },
         IDCANCEL},
    };
    for (const Case& c : cases) {
        Dialog dialog(&kDialog);
        // The script must exist before DoModal, which blocks until the dialog ends; the script
        // acts from inside that run.
        DialogScript script(nullptr, c.act);
        EXPECT_EQ(dialog.DoModal(), c.result) << c.what;
        EXPECT_EQ(script.seen(), 1);
    }
}

TEST(TemplateMenu, RadioMarksFollowTheCallsOnlyNeverTheClicks) {
    std::vector<unsigned> commands;
    QWidget owner;
    TemplateMenuBar menu(
        FindMenuTemplate(IDR_MAINMENU), [&](unsigned id) { commands.push_back(id); }, &owner);
    ASSERT_NE(menu.Action(ID_DISPLAY_UPDATE5), nullptr);
    EXPECT_EQ(menu.Action(ID_DISPLAY_UPDATE5)->text(), QString("Update &5 Times/Sec"));

    // The arguments are the group's first id, its last id and the one to mark.
    EXPECT_TRUE(menu.MarkRadio(32783, 32784, 32784));
    EXPECT_FALSE(menu.IsMarked(32783));
    EXPECT_TRUE(menu.IsMarked(32784));
    // An item outside the group marks none.
    menu.MarkRadio(32783, 32784, 40);
    EXPECT_FALSE(menu.IsMarked(32783));
    EXPECT_FALSE(menu.IsMarked(32784));

    // A checkable QAction flips its own check when triggered, so the menu bar has to put the mark
    // back to what the last call set.
    menu.Action(32783)->trigger();  // unmarked stays unmarked
    EXPECT_FALSE(menu.IsMarked(32783));
    EXPECT_FALSE(menu.Action(32783)->isChecked());
    menu.MarkRadio(32775, 32778, 32776);
    menu.Action(32776)->trigger();  // marked stays marked
    EXPECT_TRUE(menu.Action(32776)->isChecked());
    // Both clicks were reported, in order, and the marking calls in between reported nothing.
    EXPECT_EQ(commands, (std::vector<unsigned>{32783, 32776}));

    EXPECT_TRUE(menu.SetChecked(32776, false));
    EXPECT_FALSE(menu.IsMarked(32776));
    EXPECT_TRUE(menu.SetChecked(32776, true));
    EXPECT_TRUE(menu.IsMarked(32776));
    // Ids that the menu does not hold are answered with false.
    EXPECT_FALSE(menu.SetChecked(12345, true));
    EXPECT_FALSE(menu.MarkRadio(40000, 40001, 40000));
}

// Presses `button` in the next message box that opens.
void AnswerNextBox(QMessageBox::StandardButton button, QString* text, QString* title) {
    // The timer lives on the heap because this function returns before the box opens. The two
    // pointers are captured by value, so the caller's strings must outlive the answer.
    QTimer* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [=] {
        // A modal box runs its own event loop, in which this timer still fires; until a message
        // box is the active modal widget, the poll just tries again.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        *text = box->text();
        *title = box->windowTitle();
        // The box must offer this button, since button() gives null for one it lacks. The texts
        // are read first, while the box is surely still there.
        box->button(button)->click();
        // Stopping keeps the poll from pressing a later box as well, and deleteLater is needed
        // because the timer is still inside its own signal.
        poll->stop();
        poll->deleteLater();
    });
    poll->start(10);
}

TEST(Boxes, TheWindowThreadWaitsForItsBoxAndAReaderNeverDoes) {
    QtBoxPresenter presenter;
    QString text;
    QString title;
    // Armed before the call, which does not return until the box is answered.
    AnswerNextBox(QMessageBox::Cancel, &text, &title);
    EXPECT_EQ(presenter.ShowMessageBox(nullptr, "Save?", "Orvane", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(text, QString("Save?"));
    EXPECT_EQ(title, QString("Orvane"));

    // Asked on another thread (an assertion on a reader), the box answers at once and shows
    // later on the window's thread.
    std::atomic<int> answer{-1};
    std::thread reader(
        [&] { answer = presenter.ShowMessageBox(nullptr, "Late", "Orvane", MB_OK); });
    // No events are processed on this thread during the join, so a reader that waited for its box
    // would hang here.
    reader.join();
    // 0 differs from both the initial -1 and IDOK: the call returned, but no button was pressed.
    EXPECT_EQ(answer.load(), 0);
    AnswerNextBox(QMessageBox::Ok, &text, &title);
    // The wait runs the event loop that lets the late box appear. The text still holds "Save?"
    // until then, so "Late" can only come from the new box.
    EXPECT_TRUE(QTest::qWaitFor([&] { return text == QString("Late"); }, 10000));
}

TEST(FileDialog, PlatformFiltersBecomeQtNameFilters) {
    // The pattern *.* turns into a bare *, because Qt would match *.* only against names
    // containing a dot. A label that already shows its pattern does not get it twice.
    EXPECT_EQ(QtNameFilters("Dashboard Settings (*.cfg)|*.cfg|All Files (*.*)|*.*||"),
              "Dashboard Settings (*.cfg);;All Files (*)");
    // A label without a pattern gains one in brackets, with the semicolons turned into spaces.
    EXPECT_EQ(QtNameFilters("Pictures|*.png;*.bmp||"), "Pictures (*.png *.bmp)");
    EXPECT_EQ(QtNameFilters(nullptr), "");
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
    // A new bare name gains the extension, while "new.cfg" keeps its own. The pipe picked as
    // "pipe" is refused under that very name, so what exists is checked before any extension is
    // added.
    const Case cases[] = {
        {dir.File("new"), "pcap", dir.File("new.pcap"), ""},
        {dir.File("new.cfg"), "pcap", dir.File("new.cfg"), ""},
        {dir.File("new"), nullptr, dir.File("new"), ""},
        {dir.File("plain"), "cfg", dir.File("plain"), ""},  // the existing file, as picked
        {"/dev/full", "pcap", "", "Cannot use /dev/full: it is a device, not a file."},
        {dir.File("pipe"), "pcap", "",
         "Cannot use " + dir.File("pipe") + ": it is a pipe, not a file."},
        {dir.File("pipe.pcap"), nullptr, "",
         "Cannot use " + dir.File("pipe.pcap") + ": it is a pipe, not a file."},
        {dir.path(), "cfg", "", "Cannot use " + dir.path() + ": it is a folder, not a file."},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so an accepted path must leave it empty and no earlier refusal can
        // show through.
        std::string refusal;
        EXPECT_EQ(ChosenFilePath(c.chosen, c.extension, refusal), c.path) << c.chosen;
        EXPECT_EQ(refusal, c.refusal) << c.chosen;
    }
}

}  // namespace
