#include "res/art/lettering.h"

#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QPainter>
#include <algorithm>

namespace art {

namespace {

QFont LetteringFont(int pixelSize, qreal spacing, int stretch) {
    QFont font(kLetteringFamily);
    font.setWeight(QFont::Bold);
    font.setPixelSize(pixelSize);
    font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
    font.setStretch(stretch);
    // Antialiasing would add colours outside the palette; no merging keeps the one family.
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoFontMerging));
    font.setHintingPreference(QFont::PreferFullHinting);
    return font;
}

// The text drawn in white on transparent, cropped to its ink.
QImage Ink(const QString& text, int pixelSize, qreal spacing, int stretch = 100) {
    const QFont font = LetteringFont(pixelSize, spacing, stretch);
    const QFontMetrics metrics(font);
    const int pad = pixelSize;
    QImage scratch(metrics.horizontalAdvance(text) + 2 * pad, metrics.height() + 2 * pad,
                   QImage::Format_ARGB32);
    scratch.fill(Qt::transparent);
    {
        QPainter painter(&scratch);
        painter.setFont(font);
        painter.setPen(QColor(Qt::white));
        painter.drawText(pad, pad + metrics.ascent(), text);
    }
    const int width = scratch.width(), height = scratch.height();
    int left = width, top = height, right = -1, bottom = -1;
    for (int y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(scratch.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (qAlpha(line[x]) < 128) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0) return {};
    return scratch.copy(QRect(QPoint(left, top), QPoint(right, bottom)));
}

bool Fits(const QImage& ink, const QRect& box) {
    return !ink.isNull() && ink.width() <= box.width() && ink.height() <= box.height();
}

}  // namespace

bool LetteringFontAvailable() {
    return QFontDatabase::families().contains(QString::fromLatin1(kLetteringFamily)) &&
           QFontDatabase::styles(QString::fromLatin1(kLetteringFamily))
               .contains(QStringLiteral("Bold"));
}

QRect DrawLettering(QImage& canvas, const QRect& box, const QString& text, QRgb color, Fit fit) {
    int size = 4 * box.height();
    // Sizes whose outline is far taller than the box cannot fit; rendering them would only
    // cost time, which matters when a picture is drawn for a dense screen at start-up.
    while (size > 4 && QFontMetrics(LetteringFont(size, 0, 100)).tightBoundingRect(text).height() >
                           box.height() * 5 / 4 + 2)
        --size;
    QImage ink = Ink(text, size, 0);
    while (size > 4 && !Fits(ink, box)) ink = Ink(text, --size, 0);
    if (fit == Fit::FillWidth) {
        for (qreal spacing = 0.5; spacing < box.width(); spacing += 0.5) {
            QImage wider = Ink(text, size, spacing);
            if (!Fits(wider, box)) break;
            ink = wider;
        }
    }
    if (fit == Fit::Exact && !ink.isNull()) {
        // A synthetic stretch renders unhinted, which thins small lettering; use it only
        // where the text must become much wider, and leave small gaps to the final snap.
        if (ink.width() * 10 < box.width() * 9) {
            int low = 100, high = 400;  // widest stretch whose ink still fits
            while (low < high) {
                const int mid = (low + high + 1) / 2;
                if (Fits(Ink(text, size, 0, mid), box)) {
                    low = mid;
                } else {
                    high = mid - 1;
                }
            }
            ink = Ink(text, size, 0, low);
        }
        // The last pixel or two: nearest-neighbour keeps the edges hard and the colours exact.
        ink = ink.scaled(box.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    if (ink.isNull()) return {};

    const int x0 = box.left() + (box.width() - ink.width()) / 2;
    const int y0 = box.top() + (box.height() - ink.height()) / 2;
    for (int y = 0; y < ink.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(ink.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(canvas.scanLine(y0 + y));
        for (int x = 0; x < ink.width(); ++x) {
            if (qAlpha(in[x]) >= 128) out[x0 + x] = color;
        }
    }
    return QRect(x0, y0, ink.width(), ink.height());
}

}  // namespace art
