#include "platform/qt/read_only_field.h"

#include <QMouseEvent>

ReadOnlyField::ReadOnlyField(Qt::Alignment alignment, bool border, QWidget* parent)
    : QWidget(parent), m_alignment(alignment), m_border(border) {
    setAttribute(Qt::WA_InputMethodEnabled, false);
    // Qt then leaves the field out of every paint, and out of the region work that goes with
    // painting a child; the parent draws the field's place.
    setUpdatesEnabled(false);
}

bool ReadOnlyField::setText(const QString& text) {
    MutexLock lock(m_textMutex);
    if (text == m_text) return false;
    m_text = text;
    return true;
}

QString ReadOnlyField::text() const {
    MutexLock lock(m_textMutex);
    return m_text;
}

// An edit control takes its own clicks; nothing reaches the window beneath.
void ReadOnlyField::mousePressEvent(QMouseEvent* event) {
    if (focusPolicy() & Qt::ClickFocus) setFocus(Qt::MouseFocusReason);
    event->accept();
}
void ReadOnlyField::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
