// A read-only single-line field: the text, place and keyboard behaviour of a read-only edit
// control (Tab stop, focus, clicks taken), drawn by the dialog that owns it rather than by
// itself. It never paints: a window whose fields change dozens of times a second then draws
// them with its other moving parts in one paint of its own (Dialog::OnPaint), instead of
// paying a widget paint per field. On the window's thread texts change through
// Dialog::SetDlgItemText, which tells the dialog where to repaint.
//
// Threads: the text may be set and read on any thread (a reader thread shows its values
// without waiting for the window's thread; whoever sets it there tells the window). All else
// is the window's thread's; the dialog owns the field.
#pragma once

#include <QString>
#include <QWidget>

#include "base/mutex.h"

class ReadOnlyField : public QWidget {
  public:
    ReadOnlyField(Qt::Alignment alignment, bool border, QWidget* parent);

    // Any thread. False when the text was already `text`.
    bool setText(const QString& text);
    QString text() const;
    Qt::Alignment alignment() const { return m_alignment; }
    bool hasBorder() const { return m_border; }
    // Where the text goes, in the parent's coordinates: the field less a one-pixel margin at
    // each side.
    QRect textArea() const { return geometry().adjusted(1, 0, -1, 0); }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    mutable Mutex m_textMutex;
    QString m_text GUARDED_BY(m_textMutex);  // written and read by any thread
    const Qt::Alignment m_alignment;
    const bool m_border;
};
