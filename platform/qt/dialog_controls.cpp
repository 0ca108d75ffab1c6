// Dialog::BuildControl: one template control as a Qt widget of the client area.
#include <QAbstractItemView>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include "base/diag.h"
#include "base/message_box.h"
#include "platform/qt/bitmaps.h"
#include "platform/qt/dialog.h"
#include "platform/qt/read_only_field.h"

namespace {

// The type is a number in the low five bits, not a set of flags, so it is compared whole after
// masking: SS_BITMAP with SS_CENTERIMAGE is 0x20E, which masks to 0xE.
constexpr uint32_t kStaticTypeMask = 0x1F;
// The low four bits hold one number. BS_AUTOCHECKBOX (3) contains the bit of BS_DEFPUSHBUTTON (1),
// so a plain bit test would take a check box for a default button.
constexpr uint32_t kButtonTypeMask = 0xF;

// A read-only multi-line edit paints like static text: the dialog's own background and text
// colour.
void UseDialogColors(QWidget* widget) {
    QPalette palette = widget->palette();
    // Setting a role without naming a colour group sets it for the active, inactive and disabled
    // groups alike, so the field keeps the dialog's colours in each state.
    palette.setColor(QPalette::Base, palette.color(QPalette::Window));
    palette.setColor(QPalette::Text, palette.color(QPalette::WindowText));
    widget->setPalette(palette);
    // It covers its whole box, so a change of its text repaints nothing beneath it.
    widget->setAutoFillBackground(true);
}

// A scroll style only permits the bar: Qt shows it once the content overflows. Without the bit the
// bar stays hidden even then.
Qt::ScrollBarPolicy ScrollPolicy(uint32_t style, uint32_t bit) {
    return (style & bit) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
}

// A type other than bitmap or icon is treated as text, and one other than SS_CENTER is aligned
// left.
QWidget* BuildStatic(const ControlTemplate& c, QWidget* parent, const QRect& rect) {
    auto* label = new QLabel(parent);
    label->setGeometry(rect);
    const uint32_t type = c.style & kStaticTypeMask;
    if (type == SS_BITMAP || type == SS_ICON) {
        QPixmap pixmap;
        // The text of a picture control is its resource ID, so "133" loads picture 133. With a
        // null text or a failed load the label stays empty at its template rectangle.
        if (c.text != nullptr && LoadBitmapResource(std::atoi(c.text), pixmap)) {
            label->setPixmap(pixmap);
            if (c.style & SS_CENTERIMAGE) {
                // Centring needs the template's rectangle kept, so the label is not resized on
                // this path.
                label->setAlignment(Qt::AlignCenter);
            } else {
                // A picture control takes the size of its picture.
                label->resize(pixmap.deviceIndependentSize().toSize());
            }
        }
    } else {
        // Qt's default is to guess the format, and a text that looks like markup would then be
        // rendered as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setText(QString::fromUtf8(c.text != nullptr ? c.text : ""));
        label->setWordWrap(true);
        Qt::Alignment align = Qt::AlignTop;
        align |= type == SS_CENTER ? Qt::AlignHCenter : Qt::AlignLeft;
        label->setAlignment(align);
    }
    // Without the notify style a static lets mouse input through to the dialog.
    if (!(c.style & SS_NOTIFY)) label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// The multi-line test comes first, so a read-only edit becomes a ReadOnlyField only when it has a
// single line. The three kinds share the focus policy and geometry set at the end.
QWidget* BuildEdit(const ControlTemplate& c, QWidget* parent, const QRect& rect) {
    const bool readOnly = (c.style & ES_READONLY) != 0;
    QWidget* widget;
    if (c.style & ES_MULTILINE) {
        auto* edit = new QPlainTextEdit(parent);
        edit->setReadOnly(readOnly);
        edit->setLineWrapMode((c.style & ES_AUTOHSCROLL) ? QPlainTextEdit::NoWrap
                                                         : QPlainTextEdit::WidgetWidth);
        edit->setVerticalScrollBarPolicy(ScrollPolicy(c.style, WS_VSCROLL));
        edit->setHorizontalScrollBarPolicy(ScrollPolicy(c.style, WS_HSCROLL));
        if (!(c.style & WS_BORDER)) edit->setFrameShape(QFrame::NoFrame);
        edit->setPlainText(QString::fromUtf8(c.text != nullptr ? c.text : ""));
        if (readOnly) UseDialogColors(edit);
        widget = edit;
    } else if (readOnly) {
        // Drawn by its dialog, which uses its own colours.
        auto* field = new ReadOnlyField(
            ((c.style & ES_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter,
            (c.style & WS_BORDER) != 0, parent);
        field->setText(QString::fromUtf8(c.text != nullptr ? c.text : ""));
        widget = field;
    } else {
        auto* edit = new QLineEdit(parent);
        edit->setFrame((c.style & WS_BORDER) != 0);
        edit->setAlignment(((c.style & ES_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft) |
                           Qt::AlignVCenter);
        edit->setTextMargins(0, 0, 0, 0);
        if (c.style & ES_NUMBER) {
            // An empty text passes the pattern, so the field can be cleared. The validator limits
            // what is typed, not what setText stores. The edit is its parent and deletes it.
            edit->setValidator(new QRegularExpressionValidator(
                QRegularExpression(QStringLiteral("[0-9]*")), edit));
        }
        edit->setText(QString::fromUtf8(c.text != nullptr ? c.text : ""));
        widget = edit;
    }
    // Without WS_TABSTOP the control drops out of the Tab order, but a click still focuses it so
    // that its text can be selected or edited.
    widget->setFocusPolicy((c.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
    widget->setGeometry(rect);
    return widget;
}

}  // namespace

// The widget becomes a child of the client area, which therefore deletes it and gives its
// coordinates their origin. At 2 pixels per unit, x 10 and cx 50 become 20 and 100. Visibility and
// enabling are applied last, alike for each kind.
QWidget* Dialog::BuildControl(const ControlTemplate& c) {
    QWidget* parent = client();
    const QRect rect = DialogUnitsToPixels(c.x, c.y, c.cx, c.cy);
    QWidget* widget = nullptr;
    switch (c.kind) {
        case ControlKind::Static:
            widget = BuildStatic(c, parent, rect);
            break;
        case ControlKind::Edit:
            widget = BuildEdit(c, parent, rect);
            break;
        case ControlKind::ListBox: {
            auto* list = new QListWidget(parent);
            list->setSelectionMode((c.style & LBS_NOSEL) ? QAbstractItemView::NoSelection
                                                         : QAbstractItemView::SingleSelection);
            list->setVerticalScrollBarPolicy(ScrollPolicy(c.style, WS_VSCROLL));
            list->setHorizontalScrollBarPolicy(ScrollPolicy(c.style, WS_HSCROLL));
            if (!(c.style & WS_BORDER)) list->setFrameShape(QFrame::NoFrame);
            if (c.style & LBS_NOTIFY) {
                // The ID is copied into the handler, which runs long after this call has returned,
                // so it needs nothing from the parameter.
                const int id = c.id;
                connect(list, &QAbstractItemView::doubleClicked, this,
                        [this, id] { OnListDoubleClick(id); });
            }
            list->setFocusPolicy((c.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus);
            list->setGeometry(rect);
            widget = list;
            break;
        }
        case ControlKind::Button: {
            const QString text = QString::fromUtf8(c.text != nullptr ? c.text : "");
            const uint32_t type = c.style & kButtonTypeMask;
            if (type == BS_GROUPBOX) {
                auto* group = new QGroupBox(text, parent);
                if (c.style & BS_CENTER) group->setAlignment(Qt::AlignHCenter);
                // The controls inside the frame are its siblings, not its children. A group box
                // stacked above them would otherwise take their clicks.
                group->setAttribute(Qt::WA_TransparentForMouseEvents);
                widget = group;
            } else if (type == BS_AUTOCHECKBOX) {
                auto* check = new QCheckBox(text, parent);
                const int id = c.id;
                // Qt toggles the box before it emits clicked, so OnCommand already sees the new
                // state. Checking the box from code emits no clicked and thus runs no command.
                connect(check, &QAbstractButton::clicked, this,
                        [this, id] { OnCommand(static_cast<unsigned>(id)); });
                widget = check;
            } else {
                auto* button = new QPushButton(text, parent);
                // Buttons in a QDialog are auto-default unless told otherwise, and the focused one
                // would then take over the Enter key from the button the template marks as
                // default.
                button->setAutoDefault(false);
                button->setDefault(type == BS_DEFPUSHBUTTON);
                ConnectButton(button, c.id);
                widget = button;
            }
            // Unlike edits and lists, a button without WS_TABSTOP does not take the focus on a
            // click either, so the focus stays where the user was working.
            widget->setFocusPolicy((c.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::NoFocus);
            widget->setGeometry(rect);
            break;
        }
    }
    // An explicit hide outlasts the showing of the parent. Visible controls need no call, since
    // they appear together with the dialog.
    if (!(c.style & WS_VISIBLE)) widget->setVisible(false);
    if (c.style & WS_DISABLED) widget->setEnabled(false);
    return widget;
}

// The handlers are virtual and are looked up at the click, so a derived window's override runs.
// With the dialog as context object, the connection ends when the dialog is destroyed.
void Dialog::ConnectButton(QPushButton* button, int id) {
    connect(button, &QAbstractButton::clicked, this, [this, id] {
        if (id == IDOK) {
            OnOK();
        } else if (id == IDCANCEL) {
            OnCancel();
        } else {
            OnCommand(static_cast<unsigned>(id));
        }
    });
}
