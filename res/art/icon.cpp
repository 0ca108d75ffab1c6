/*
 * Draws the program icon, a dial with ticks, a needle and lettering, in two ways from one set of
 * grid constants. MakeIcon sends the grid's own size, 32, to MakePixelIcon, which sets hard pixels
 * and reduces them to the palette. Other sizes and the SVG fill the outlines from IconShapes in
 * list order, so later shapes cover earlier ones. Changing a constant moves both versions, but a
 * changed drawing step has to be made in both.
 */
#include <QFont>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <cmath>
#include <vector>

#include "res/art/artwork.h"
#include "res/art/lettering.h"
#include "res/art/palette.h"

namespace art {

namespace {

// The drawing is laid out on a 32 x 32 grid. The dial's pivot; the scale is the upper
// half-circle around it.
constexpr int kGrid = 32;
// Radii from 12 to 14 form the white ring and everything inside is black. The disc spans columns 2
// to 29, the same as the lettering box.
constexpr double kCx = 16.0, kCy = 17.0, kRadius = 14.0, kScaleWidth = 2.0;
constexpr double kTickFrom = 8.5, kTickTo = 11.0;
// 54 degrees, which puts the needle between the last silver tick at 60 and the first red one at
// 30.
constexpr double kNeedleAngle = M_PI * 0.3, kNeedleLength = 10.0;
const QRect kPivot(15, 15, 3, 3);
const QRect kLetteringBox(QPoint(2, 21), QPoint(29, 30));  // inclusive
const char kLettering[] = "ORV";

// Ticks every 30 degrees, the last two in the red zone.
constexpr int kTicks = 7;
QRgb TickColour(int i) { return i >= 5 ? kRed : kSilver; }
QPointF OnDial(double angle, double radius) {
    return {kCx + std::cos(angle) * radius, kCy - std::sin(angle) * radius};
}
double TickAngle(int i) { return M_PI * (1.0 - i / double(kTicks - 1)); }
QPointF NeedleTip() {
    return {kCx + std::cos(kNeedleAngle) * kNeedleLength,
            kCy - 1 - std::sin(kNeedleAngle) * kNeedleLength};
}

// Tests the pixel's centre, hence the 0.5, and compares squares to avoid a root; a centre on the
// circle counts as inside.
bool InDisc(int x, int y, double radius) {
    const double dx = x + 0.5 - kCx, dy = y + 0.5 - kCy;
    return dx * dx + dy * dy <= radius * radius;
}

// The 16-colour original, pixel by pixel so the arc comes out the same everywhere.
QImage MakePixelIcon() {
    QImage canvas(kGrid, kGrid, QImage::Format_ARGB32);
    canvas.fill(Qt::transparent);
    for (int y = 0; y < kGrid; ++y) {
        for (int x = 0; x < kGrid; ++x) {
            // Row 16 has its centre at 16.5 and is kept; row 17, at 17.5, is below the dial's flat
            // edge and stays transparent.
            if (y + 0.5 > kCy || !InDisc(x, y, kRadius)) continue;
            canvas.setPixel(x, y, InDisc(x, y, kRadius - kScaleWidth) ? kBlack : kWhite);
        }
    }
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < kTicks; ++i) {
        painter.setPen(QPen(QColor(TickColour(i)), 1));
        painter.drawLine(OnDial(TickAngle(i), kTickFrom), OnDial(TickAngle(i), kTickTo));
    }
    painter.setPen(QPen(QColor(kYellow), 2));
    painter.drawLine(QPointF(kCx, kCy - 1), NeedleTip());
    painter.end();
    // Written after the needle so that it covers the needle's foot, and only once the painter has
    // let go of the image.
    for (int y = kPivot.top(); y <= kPivot.bottom(); ++y) {
        for (int x = kPivot.left(); x <= kPivot.right(); ++x) canvas.setPixel(x, y, kRed);
    }
    DrawLettering(canvas, kLetteringBox, QString::fromLatin1(kLettering), kRed, Fit::Exact);
    // Has to come last: afterwards a pixel holds a table index, while DrawLettering and setPixel
    // above write 32-bit colours.
    return ToPalette(canvas, true);
}

// The same drawing as filled outlines on the 32-unit grid, for smooth rendering and SVG.
struct Shape {
    QPainterPath path;
    QRgb colour;
};

// The arc starts at the left end and runs clockwise over the top, a negative sweep in Qt; closing
// the path adds the flat base.
QPainterPath UpperHalfDisc(double radius) {
    QPainterPath path;
    path.moveTo(kCx - radius, kCy);
    path.arcTo(QRectF(kCx - radius, kCy - radius, 2 * radius, 2 * radius), 180, -180);
    path.closeSubpath();
    return path;
}

QPainterPath Stroke(QPointF from, QPointF to, double width) {
    QPainterPath line;
    line.moveTo(from);
    line.lineTo(to);
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    // Square caps add half the width at each end, as a QPen does by default. A tick from 8.5 to 11
    // thus covers 8 to 11.5, just short of the white ring at 12.
    stroker.setCapStyle(Qt::SquareCap);
    return stroker.createStroke(line);
}

// The lettering's outline stretched so its ink covers the box, as the pixel icon's does.
QPainterPath LetteringOutline() {
    QFont font(QString::fromLatin1(kLetteringFamily));
    font.setWeight(QFont::Bold);
    font.setPixelSize(100);
    QPainterPath text;
    text.addText(0, 0, font, QString::fromLatin1(kLettering));
    const QRectF ink = text.boundingRect();
    const QRectF box(kLetteringBox.left(), kLetteringBox.top(), kLetteringBox.width(),
                     kLetteringBox.height());
    QTransform fit;
    // The call made last acts on a point first: the ink is moved to the origin, then scaled, then
    // moved to the box.
    fit.translate(box.left(), box.top());
    fit.scale(box.width() / ink.width(), box.height() / ink.height());
    fit.translate(-ink.left(), -ink.top());
    return fit.map(text);
}

std::vector<Shape> IconShapes() {
    std::vector<Shape> shapes;
    shapes.push_back({UpperHalfDisc(kRadius), kWhite});
    shapes.push_back({UpperHalfDisc(kRadius - kScaleWidth), kBlack});
    for (int i = 0; i < kTicks; ++i) {
        shapes.push_back({Stroke(OnDial(TickAngle(i), kTickFrom), OnDial(TickAngle(i), kTickTo), 1),
                          TickColour(i)});
    }
    shapes.push_back({Stroke(QPointF(kCx, kCy - 1), NeedleTip(), 2), kYellow});
    QPainterPath pivot;
    pivot.addRect(kPivot);
    shapes.push_back({pivot, kRed});
    shapes.push_back({LetteringOutline(), kRed});
    return shapes;
}

QByteArray SvgPathData(const QPainterPath& path) {
    QByteArray d;
    auto number = [](double v) { return QByteArray::number(v, 'f', 3); };
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        if (e.isMoveTo()) {
            d += 'M';
        } else if (e.isLineTo()) {
            d += 'L';
        } else if (e.isCurveTo()) {
            d += 'C';
        } else {
            d += ' ';  // the curve's second and third points
        }
        d += number(e.x) + ' ' + number(e.y);
    }
    return d + 'Z';
}

QByteArray SvgColour(QRgb colour) {
    // The mask drops alpha and the padding keeps six digits: black becomes 0, then 000000.
    return "#" + QByteArray::number(colour & 0xFFFFFF, 16).rightJustified(6, '0');
}

}  // namespace

QImage MakeIcon(int size) {
    if (size == kGrid) return MakePixelIcon();
    QImage canvas(size, size, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / double(kGrid), size / double(kGrid));
    painter.setPen(Qt::NoPen);
    for (const Shape& shape : IconShapes()) painter.fillPath(shape.path, QColor(shape.colour));
    painter.end();
    return canvas.convertToFormat(QImage::Format_ARGB32);
}

QByteArray MakeIconSvg() {
    QByteArray svg =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" "
        "viewBox=\"0 0 32 32\">\n";
    // SVG paints elements in document order, so the list's stacking carries over.
    for (const Shape& shape : IconShapes()) {
        svg += "  <path fill=\"" + SvgColour(shape.colour) + "\" fill-rule=\"nonzero\" d=\"" +
               SvgPathData(shape.path.simplified()) + "\"/>\n";
    }
    return svg + "</svg>\n";
}

}  // namespace art
