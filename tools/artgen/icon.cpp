#include <QPainter>
#include <cmath>

#include "artgen.h"
#include "lettering.h"
#include "palette.h"

namespace artgen {

namespace {

constexpr int kSize = 32;
// The dial's pivot; the scale is the upper half-circle around it.
constexpr double kCx = 16.0, kCy = 17.0, kRadius = 14.0;

bool InDisc(int x, int y, double radius) {
    const double dx = x + 0.5 - kCx, dy = y + 0.5 - kCy;
    return dx * dx + dy * dy <= radius * radius;
}

}  // namespace

QImage MakeIcon() {
    QImage canvas(kSize, kSize, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);

    // Face and scale, pixel by pixel so the arc comes out the same everywhere.
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            if (y + 0.5 > kCy || !InDisc(x, y, kRadius)) continue;
            canvas.setPixel(x, y, InDisc(x, y, kRadius - 2) ? kBlack : kWhite);
        }
    }
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing, false);
    // Ticks every 30 degrees, the last two in the red zone.
    for (int i = 0; i <= 6; ++i) {
        const double angle = M_PI * (1.0 - i / 6.0);
        const double c = std::cos(angle), s = std::sin(angle);
        painter.setPen(QPen(QColor(i >= 5 ? kRed : kSilver), 1));
        painter.drawLine(QPointF(kCx + c * 8.5, kCy - s * 8.5),
                         QPointF(kCx + c * 11.0, kCy - s * 11.0));
    }
    const double needle = M_PI * 0.3;
    painter.setPen(QPen(QColor(kYellow), 2));
    painter.drawLine(QPointF(kCx, kCy - 1),
                     QPointF(kCx + std::cos(needle) * 10.0, kCy - 1 - std::sin(needle) * 10.0));
    painter.end();
    for (int y = 15; y <= 17; ++y) {
        for (int x = 15; x <= 17; ++x) canvas.setPixel(x, y, kRed);
    }

    DrawLettering(canvas, QRect(QPoint(2, 21), QPoint(29, 30)), QStringLiteral("ORV"), kRed,
                  Fit::Exact);
    return ToPalette(canvas, true);
}

}  // namespace artgen
