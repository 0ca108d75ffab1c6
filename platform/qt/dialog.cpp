/*
 * Builds a dialog from a template and runs it with Win32-style calls on top of Qt widgets. Build
 * makes the frame, the optional menu bar, a fixed-size client area and the controls; Create and
 * DoModal run it once, followed by OnInitDialog, which by default fills the controls through a
 * DataExchange pass. Lookups, focus search, hit tests and painting walk m_controls in template
 * order. Enter, Escape and the close box lead to button clicks or to OnOK and OnCancel, which by
 * default finish through EndDialog.
 */
#include "platform/qt/dialog.h"

#include <qdrawutil.h>

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/diag.h"
#include "base/message_box.h"
#include "platform/qt/data_exchange.h"
#include "platform/qt/dialog_font.h"
#include "platform/qt/field_text.h"
#include "platform/qt/menu_bar.h"
#include "platform/qt/read_only_field.h"

// The client area: forwards painting and the double-clicks that no control took.
class Dialog::Client : public QWidget {
  public:
    // With this attribute Qt fills the area with the window colour before paintEvent, so OnPaint
    // starts on a cleared background.
    explicit Client(Dialog* owner) : QWidget(owner), m_owner(owner) { setAutoFillBackground(true); }

  protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        m_owner->OnPaint(painter, event->region());
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        unsigned flags = MK_LBUTTON;
        if (event->modifiers() & Qt::ShiftModifier) flags |= MK_SHIFT;
        if (event->modifiers() & Qt::ControlModifier) flags |= MK_CONTROL;
        // The position is relative to the client area, the same space that ControlRect and
        // ChildWindowFromPointEx use.
        m_owner->OnLButtonDblClk(flags, event->position().toPoint());
    }

  private:
    Dialog* m_owner;
};

Dialog::Dialog(const DialogTemplate* dialogTemplate, QWidget* parent)
    : QDialog(parent), m_template(dialogTemplate) {}

Dialog::~Dialog() = default;

QWidget* Dialog::client() const { return m_client; }

// One dialog unit is two pixels in both directions: (7, 10, 50, 14) becomes (14, 20, 100, 28).
QRect Dialog::DialogUnitsToPixels(int x, int y, int cx, int cy) {
    return QRect(x * 2, y * 2, cx * 2, cy * 2);
}

bool Dialog::Build() {
    if (m_built) return true;
    if (m_template == nullptr) {
        Trace("Dialog: no template\n");
        return false;
    }
    // Set after the template check, so a dialog without a template stays unbuilt and a later call
    // fails again instead of reporting success.
    m_built = true;
    const DialogTemplate& t = *m_template;

    // CustomizeWindowHint drops the default title bar hints, leaving just the buttons that the
    // template's style bits add below.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (t.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (t.style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
    setWindowFlags(flags);
    setWindowTitle(QString::fromUtf8(t.caption != nullptr ? t.caption : ""));
    setFont(DialogFont(t.fontName, t.fontPoint));
    setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The window is held at the layout's size hint, the client's fixed size plus any menu bar, so
    // the user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    if (t.menu != nullptr) {
        m_menuBar = new TemplateMenuBar(
            t.menu, [this](unsigned id) { OnCommand(id); }, this);
        m_menuBar->setFont(QApplication::font());
        layout->setMenuBar(m_menuBar);
    }
    m_client = new Client(this);
    const QRect size = DialogUnitsToPixels(0, 0, t.cx, t.cy);
    m_client->setFixedSize(size.size());
    layout->addWidget(m_client);

    for (int i = 0; i < t.controlCount; ++i) {
        const ControlTemplate& control = t.controls[i];
        QWidget* widget = BuildControl(control);
        // The style is kept because FocusFirstTabStop later reads WS_TABSTOP from it.
        m_controls.push_back({control.id, control.style, widget});
    }
    // Later siblings paint over earlier ones in Qt; the template's first control is the top.
    for (auto it = m_controls.rbegin(); it != m_controls.rend(); ++it) it->widget->raise();
    return true;
}

bool Dialog::Create() {
    if (m_built) return true;
    if (!Build()) return false;
    // When OnInitDialog returns false, the focus stays where it was put.
    if (OnInitDialog()) FocusFirstTabStop();
    if (m_template->style & WS_VISIBLE) show();
    return true;
}

int Dialog::DoModal() {
    // A dialog that is already built skips OnInitDialog, so a second run shows the controls as
    // they were left.
    if (!m_built) {
        if (parentWidget() == nullptr) {
            QWidget* owner = QApplication::activeModalWidget();
            if (owner == nullptr) owner = QApplication::activeWindow();
            // The flags are passed along because setParent with a parent alone resets them, which
            // would turn the dialog into a plain child widget.
            if (owner != nullptr && owner != this) setParent(owner, windowFlags());
        }
        if (!Build()) return -1;
        if (OnInitDialog()) FocusFirstTabStop();
    }
    return exec();
}

// Uses done because accept and reject are overridden to call OnOK and OnCancel, which come back
// here: calling either would recurse without end.
void Dialog::EndDialog(int result) { done(result); }

void Dialog::FocusFirstTabStop() {
    for (const Control& c : m_controls) {
        // isHidden is true for controls hidden explicitly. Testing isVisible would reject all of
        // them here, as the dialog itself is usually not shown yet.
        if ((c.style & WS_TABSTOP) && !c.widget->isHidden() && c.widget->isEnabled()) {
            GotoDlgCtrl(c.widget);
            return;
        }
    }
}

QWidget* Dialog::GetDlgItem(int id) const {
    for (const Control& c : m_controls) {
        if (c.id == id) return c.widget;
    }
    return nullptr;
}

// Returns 0 for a widget that is not one of the template's controls, null included.
int Dialog::GetDlgCtrlID(const QWidget* control) const {
    for (const Control& c : m_controls) {
        if (c.widget == control) return c.id;
    }
    return 0;
}

QRect Dialog::ControlRect(int id) const {
    QWidget* widget = GetDlgItem(id);
    return widget != nullptr ? widget->geometry() : QRect();
}

void Dialog::SetDlgItemText(int id, const char* text) {
    QWidget* widget = GetDlgItem(id);
    const QString value = QString::fromUtf8(text != nullptr ? text : "");
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(value);
    } else if (auto* field = dynamic_cast<ReadOnlyField*>(widget)) {
        // The client area draws the text of these fields, so a change must reach
        // OnFieldTextChanged, whose default repaints the field's rectangle.
        if (field->setText(value)) OnFieldTextChanged(id, *field);
    } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        line->setText(value);
    } else if (auto* multi = qobject_cast<QPlainTextEdit*>(widget)) {
        QString plain = value;
        // The edit holds bare \n line ends and GetDlgItemText puts the \r back, so "a\r\nb" reads
        // back unchanged.
        multi->setPlainText(plain.replace(QLatin1String("\r\n"), QLatin1String("\n")));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(value);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        group->setTitle(value);
    }
}

// The same bits are read in two ways: 0xFFFFFFFF shows as -1 when signed and as 4294967295 when
// not.
void Dialog::SetDlgItemInt(int id, unsigned value, bool isSigned) {
    const std::string text =
        isSigned ? std::to_string(static_cast<int>(value)) : std::to_string(value);
    SetDlgItemText(id, text.c_str());
}

std::string Dialog::GetDlgItemText(int id) const {
    QWidget* widget = GetDlgItem(id);
    QString value;
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        value = label->text();
    } else if (auto* field = dynamic_cast<ReadOnlyField*>(widget)) {
        value = field->text();
    } else if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        value = line->text();
    } else if (auto* multi = qobject_cast<QPlainTextEdit*>(widget)) {
        value = multi->toPlainText().replace(QLatin1String("\n"), QLatin1String("\r\n"));
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        value = button->text();
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        value = group->title();
    }
    return value.toStdString();
}

void Dialog::GotoDlgCtrl(QWidget* control) {
    if (control == nullptr) return;
    control->setFocus(Qt::TabFocusReason);
    // The whole text is selected, so typing replaces it.
    if (auto* line = qobject_cast<QLineEdit*>(control)) line->selectAll();
}

// The first match in template order is also the topmost control, since Build stacks them that way.
// A point on bare client area gives the dialog itself, and a point outside gives null.
QWidget* Dialog::ChildWindowFromPointEx(QPoint point, unsigned flags) const {
    if (m_client == nullptr || !m_client->rect().contains(point)) return nullptr;
    for (const Control& c : m_controls) {
        if ((flags & CWP_SKIPDISABLED) && !c.widget->isEnabled()) continue;
        if ((flags & CWP_SKIPINVISIBLE) && c.widget->isHidden()) continue;
        if (c.widget->geometry().contains(point)) return c.widget;
    }
    return const_cast<Dialog*>(this);
}

// False copies members to controls, true copies them back and validates. The result is false once
// a check in DoDataExchange has failed.
bool Dialog::UpdateData(bool saveAndValidate) {
    DataExchange exchange(*this, saveAndValidate);
    DoDataExchange(exchange);
    return !exchange.failed();
}

bool Dialog::OnInitDialog() {
    UpdateData(false);
    return true;
}

void Dialog::DoDataExchange(DataExchange&) {}

void Dialog::OnOK() {
    // A failed check leaves the dialog open; MaxChars has by then told the user and moved the
    // focus to the control at fault.
    if (!UpdateData(true)) return;
    EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

void Dialog::OnCommand(unsigned) {}

void Dialog::OnListDoubleClick(int) {}

void Dialog::OnPaint(QPainter& painter, const QRegion& dirty) {
    for (const Control& c : m_controls) {
        auto* field = dynamic_cast<ReadOnlyField*>(c.widget);
        // Fields outside the dirty region are skipped, so updating one field does not redraw the
        // others.
        if (field == nullptr || field->isHidden() || !dirty.intersects(field->geometry())) continue;
        // Made at the first field painted, with the text colour the palette has at that moment,
        // and reused afterwards.
        if (m_fieldText == nullptr)
            m_fieldText = std::make_unique<FieldTextPainter>(palette().color(QPalette::WindowText));
        if (field->hasBorder()) qDrawShadePanel(&painter, field->geometry(), palette(), true, 1);
        m_fieldText->Draw(painter, *field);
    }
}

void Dialog::OnFieldTextChanged(int, const ReadOnlyField& field) {
    // Text may be set before Build has made the client area; there is nothing to repaint then.
    if (m_client != nullptr) m_client->update(field.geometry());
}

void Dialog::OnLButtonDblClk(unsigned, QPoint) {}

QPushButton* Dialog::DefaultButton() const {
    for (const Control& c : m_controls) {
        auto* button = qobject_cast<QPushButton*>(c.widget);
        if (button != nullptr && button->isDefault() && !button->isHidden() && button->isEnabled())
            return button;
    }
    return nullptr;
}

void Dialog::keyPressEvent(QKeyEvent* event) {
    // The Enter key of the number pad carries KeypadModifier, so that one is masked out; with
    // Shift, Ctrl or Alt held the key goes to QDialog.
    if (event->modifiers() & ~(Qt::KeypadModifier)) {
        QDialog::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            auto* focused = qobject_cast<QPushButton*>(focusWidget());
            // A focused button wins over the default one. With neither usable, Enter acts as OK,
            // validation included.
            if (focused != nullptr && focused->isEnabled()) {
                focused->click();
            } else if (QPushButton* button = DefaultButton()) {
                button->click();
            } else {
                OnOK();
            }
            return;
        }
        case Qt::Key_Escape:
            OnCancel();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

// QDialog's own accept and reject (and so its close box) go through the window's handlers.
void Dialog::accept() { OnOK(); }
// An OnCancel override that does not call EndDialog keeps the dialog open, even against the close
// box.
void Dialog::reject() { OnCancel(); }
