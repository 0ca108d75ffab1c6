#include "platform/qt/field_text.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

namespace {

// Read-outs show digits, a sign and a point.
constexpr char kCachedGlyphs[] = "0123456789.-";
// The array ends in a zero byte that is no glyph: 13 bytes give 12 glyphs.
constexpr int kGlyphCount = sizeof kCachedGlyphs - 1;

int GlyphIndex(QChar c) {
    for (int i = 0; i < kGlyphCount; ++i) {
        if (c == QLatin1Char(kCachedGlyphs[i])) return i;
    }
    return -1;
}

// `font` at `dpr` times its size: glyphs measured and rendered in device pixels.
QFont DeviceFont(const QFont& font, qreal dpr) {
    QFont device(font);
    // A font sized in points reports a pixel size of -1, so its point size is scaled instead. A
    // 13-pixel font at ratio 1.5 gives 19.5, rounded to 20.
    if (font.pixelSize() > 0) {
        device.setPixelSize(std::max(1, qRound(font.pixelSize() * dpr)));
    } else {
        device.setPointSizeF(font.pointSizeF() * dpr);
    }
    return device;
}

}  // namespace

struct FieldTextPainter::Glyphs {
    QFont font;
    qreal dpr = 1;
    QPixmap glyph[kGlyphCount];     // each with the device pixel ratio it was rendered for
    int advance[kGlyphCount] = {};  // device pixels
    int height = 0;                 // device pixels
};

FieldTextPainter::FieldTextPainter(const QColor& ink) : m_ink(ink) {}

FieldTextPainter::~FieldTextPainter() = default;

const FieldTextPainter::Glyphs& FieldTextPainter::GlyphsFor(const QFont& font, qreal dpr) {
    if (m_glyphs != nullptr && m_glyphs->dpr == dpr && m_glyphs->font == font) return *m_glyphs;
    auto set = std::make_unique<Glyphs>();
    set->font = font;
    set->dpr = dpr;
    const QFont device = DeviceFont(font, dpr);
    const QFontMetrics metrics(device);
    set->height = metrics.height();
    for (int i = 0; i < kGlyphCount; ++i) {
        const QChar c = QLatin1Char(kCachedGlyphs[i]);
        set->advance[i] = metrics.horizontalAdvance(c);
        // The width is at least 1 because a QPainter cannot draw on an empty image.
        QImage image(std::max(1, set->advance[i]), set->height,
                     QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setFont(device);
        painter.setPen(m_ink);
        painter.drawText(0, metrics.ascent(), QString(c));
        painter.end();
        set->glyph[i] = QPixmap::fromImage(image);
        // The ratio makes Qt draw the image at its size divided by dpr, so one image pixel covers
        // one device pixel.
        set->glyph[i].setDevicePixelRatio(dpr);
    }
    m_glyphs = std::move(set);
    return *m_glyphs;
}

void FieldTextPainter::Draw(QPainter& painter, const QString& text, const QRect& area,
                            Qt::Alignment alignment, const QFont& font) {
    if (text.isEmpty()) return;
    bool cached = true;
    for (QChar c : text) cached = cached && GlyphIndex(c) >= 0;
    if (!cached) {
        painter.setPen(m_ink);
        painter.setFont(font);
        painter.drawText(area, static_cast<int>(alignment), text);
        return;
    }

    const qreal dpr = painter.device()->devicePixelRatio();
    const Glyphs& glyphs = GlyphsFor(font, dpr);
    // Laid out on the device's pixels, so every glyph lands on whole pixels.
    const int left = qRound(area.left() * dpr), right = qRound((area.right() + 1) * dpr);
    const int top = qRound(area.top() * dpr), bottom = qRound((area.bottom() + 1) * dpr);
    int width = 0;
    for (QChar c : text) width += glyphs.advance[GlyphIndex(c)];
    int x = left;
    if (alignment & Qt::AlignHCenter) x = left + (right - left - width) / 2;
    if (alignment & Qt::AlignRight) x = right - width;
    x = std::max(x, left);
    const int y = top + (bottom - top - glyphs.height) / 2;
    const bool cut = x + width > right;
    if (cut) {
        painter.save();
        painter.setClipRect(area, Qt::IntersectClip);
    }
    for (QChar c : text) {
        const int i = GlyphIndex(c);
        painter.drawPixmap(QPointF(x / dpr, y / dpr), glyphs.glyph[i]);
        x += glyphs.advance[i];
    }
    if (cut) painter.restore();
}
