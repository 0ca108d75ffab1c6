// A read-only single-line field: the look and keyboard behaviour of a read-only edit control
// (Tab stop, focus, clicks taken) at a fraction of a QLineEdit's cost per text change, which
// matters for read-outs that change dozens of times a second. Numbers are drawn from cached
// glyph images; other texts go through the usual text drawing. Window's thread only.
#pragma once

#include <QFrame>
#include <QString>
#include <memory>

class ReadOnlyField : public QFrame {
  public:
    struct GlyphSet;

    ReadOnlyField(Qt::Alignment alignment, bool border, QWidget* parent);
    ~ReadOnlyField() override;

    void setText(const QString& text);
    QString text() const { return m_text; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QString m_text;
    bool m_cachedOnly = true;            // every character has a cached glyph
    std::unique_ptr<GlyphSet> m_glyphs;  // for the current font and text colour
    Qt::Alignment m_alignment;
};
