#include "platform/qt/read_only_field.h"

#include <QEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Read-outs show digits, a sign and a point; those are drawn from glyph images rendered once
// per field, font and colour, so a changing number needs no text layout at all.
constexpr char kCachedGlyphs[] = "0123456789.-";

}  // namespace

struct ReadOnlyField::GlyphSet {
    QPixmap glyph[sizeof kCachedGlyphs - 1];
    int advance[sizeof kCachedGlyphs - 1] = {};
    int height = 0;
};

namespace {

std::unique_ptr<ReadOnlyField::GlyphSet> RenderGlyphs(const QFont& font, const QColor& colour) {
    auto set = std::make_unique<ReadOnlyField::GlyphSet>();
    const QFontMetrics metrics(font);
    set->height = metrics.height();
    for (int i = 0; kCachedGlyphs[i] != 0; ++i) {
        const QChar c = QLatin1Char(kCachedGlyphs[i]);
        set->advance[i] = metrics.horizontalAdvance(c);
        QPixmap pixmap(set->advance[i], set->height);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setFont(font);
        painter.setPen(colour);
        painter.drawText(0, metrics.ascent(), QString(c));
        set->glyph[i] = pixmap;
    }
    return set;
}

int GlyphIndex(QChar c) {
    for (int i = 0; kCachedGlyphs[i] != 0; ++i) {
        if (c == QLatin1Char(kCachedGlyphs[i])) return i;
    }
    return -1;
}

}  // namespace

ReadOnlyField::~ReadOnlyField() = default;

ReadOnlyField::ReadOnlyField(Qt::Alignment alignment, bool border, QWidget* parent)
    : QFrame(parent), m_alignment(alignment) {
    setFrameStyle(border ? (QFrame::StyledPanel | QFrame::Sunken) : QFrame::NoFrame);
    setAttribute(Qt::WA_InputMethodEnabled, false);
}

void ReadOnlyField::setText(const QString& text) {
    if (text == m_text) return;
    m_text = text;
    m_cachedOnly = true;
    for (QChar c : m_text) m_cachedOnly = m_cachedOnly && GlyphIndex(c) >= 0;
    update(contentsRect());
}

void ReadOnlyField::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (frameShape() != QFrame::NoFrame) drawFrame(&painter);
    const QRect area = contentsRect().adjusted(1, 0, -1, 0);
    painter.setClipRect(area);
    const QColor colour = palette().color(QPalette::Text);
    if (!m_cachedOnly) {
        painter.setPen(colour);
        painter.drawText(area, static_cast<int>(m_alignment), m_text);
        return;
    }
    if (m_glyphs == nullptr) m_glyphs = RenderGlyphs(font(), colour);
    const GlyphSet& glyphs = *m_glyphs;
    int width = 0;
    for (QChar c : m_text) width += glyphs.advance[GlyphIndex(c)];
    int x = area.left();
    if (m_alignment & Qt::AlignHCenter) x = area.left() + (area.width() - width) / 2;
    if (m_alignment & Qt::AlignRight) x = area.right() + 1 - width;
    // A text wider than the field starts at its left edge, as a scrolled edit shows it.
    if (x < area.left()) x = area.left();
    const int y = area.top() + (area.height() - glyphs.height) / 2;
    for (QChar c : m_text) {
        const int i = GlyphIndex(c);
        painter.drawPixmap(x, y, glyphs.glyph[i]);
        x += glyphs.advance[i];
    }
}

// An edit control takes its own clicks; nothing reaches the window beneath.
void ReadOnlyField::mousePressEvent(QMouseEvent* event) {
    if (focusPolicy() & Qt::ClickFocus) setFocus(Qt::MouseFocusReason);
    event->accept();
}
void ReadOnlyField::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }

void ReadOnlyField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        m_glyphs = nullptr;
    QFrame::changeEvent(event);
}
