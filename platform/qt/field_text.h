// Draws the texts of read-outs in one colour, for the window that paints them with its face.
// Digits, point and minus sign are drawn from glyph images rendered at the painter's device
// pixel ratio, once per font and ratio, so a changing number costs a few image copies and no
// text layout, and stays sharp on a dense screen; any other text is laid out as usual.
// Window's thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <memory>

class QPainter;
class QRect;
class QString;

class FieldTextPainter {
  public:
    explicit FieldTextPainter(const QColor& ink);
    ~FieldTextPainter();

    // Draws `text` in `font` inside `area`, as `alignment` says; a text wider than the area
    // starts at the area's left edge and is cut off at its right, as a scrolled edit shows it.
    void Draw(QPainter& painter, const QString& text, const QRect& area, Qt::Alignment alignment,
              const QFont& font);

  private:
    struct Glyphs;
    const Glyphs& GlyphsFor(const QFont& font, qreal dpr);

    QColor m_ink;
    std::unique_ptr<Glyphs> m_glyphs;  // for the last font and ratio drawn with
};
