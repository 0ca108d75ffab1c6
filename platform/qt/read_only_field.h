// A read-only single-line field: the text, place and keyboard behaviour of a read-only edit
// control (Tab stop, focus, clicks taken), drawn by the dialog that owns it rather than by
// itself. It never paints: a window whose fields change dozens of times a second then draws
// them with its other moving parts in one paint of its own (Dialog::OnPaint), instead of
// paying a widget paint per field. Texts change through Dialog::SetDlgItemText, which tells
// the dialog where to repaint. Window's thread only; the dialog owns it.
#pragma once

#include <QString>
#include <QWidget>

class ReadOnlyField : public QWidget {
  public:
    ReadOnlyField(Qt::Alignment alignment, bool border, QWidget* parent);

    // False when the text was already `text`.
    bool setText(const QString& text);
    const QString& text() const { return m_text; }
    Qt::Alignment alignment() const { return m_alignment; }
    bool hasBorder() const { return m_border; }
    // Where the text goes, in the parent's coordinates: the field less a one-pixel margin at
    // each side.
    QRect textArea() const { return geometry().adjusted(1, 0, -1, 0); }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    QString m_text;
    const Qt::Alignment m_alignment;
    const bool m_border;
};
