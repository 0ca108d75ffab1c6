// A read-only single-line field: the look and keyboard behaviour of a read-only edit control
// (Tab stop, focus, clicks taken) at a fraction of a QLineEdit's cost per text change, which
// matters for read-outs that change dozens of times a second. Numbers are drawn from cached
// glyph images; other texts go through the usual text drawing. Window's thread only.
#pragma once

#include <QFrame>
#include <QString>

class ReadOnlyField : public QFrame {
  public:
    ReadOnlyField(Qt::Alignment alignment, bool border, QWidget* parent);

    void setText(const QString& text);
    QString text() const { return m_text; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    QString m_text;
    bool m_cachedOnly = true;  // every character has a cached glyph
    Qt::Alignment m_alignment;
};
