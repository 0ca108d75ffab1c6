#include <algorithm>

#include "res/art/artwork.h"
#include "res/art/lettering.h"
#include "res/art/palette.h"

namespace art {

namespace {

constexpr int kOutline = 2;
constexpr int kCornerRadius = 8;

struct Panel {
    QRect frame;  // inclusive pixel rectangle of the outline's outer edge
    int titleLineTop;
    const char* titleTop;
    const char* titleBottom;
};

// Panels of the controls at 2 pixels per dialog unit: each encloses its group of controls.
const Panel kPanels[] = {
    {QRect(QPoint(14, 45), QPoint(175, 258)), 89, "ROBOT", "CONTROLLER"},
    {QRect(QPoint(182, 45), QPoint(343, 258)), 89, "ROBOT", "FEEDBACK"},
    {QRect(QPoint(350, 45), QPoint(511, 460)), 89, "ROBOT", "DIGITAL INPUT"},
    {QRect(QPoint(14, 265), QPoint(175, 458)), 305, "ROBOT", "ANALOG INPUT"},
    {QRect(QPoint(182, 265), QPoint(343, 458)), 305, "OPERATOR", "INTFC ANALOG"},
};

struct ReadoutBox {
    QRect frame;
    QRect caption;
    const char* text;
};

// The read-out boxes 1148, 1147 and 1146 lie over these.
const ReadoutBox kBoxes[] = {
    {QRect(QPoint(67, 466), QPoint(115, 492)), QRect(QPoint(52, 505), QPoint(129, 516)), "CHANNEL"},
    {QRect(QPoint(223, 466), QPoint(303, 493)), QRect(QPoint(203, 505), QPoint(323, 516)),
     "TEAM NUMBER"},
    {QRect(QPoint(407, 466), QPoint(455, 493)), QRect(QPoint(393, 505), QPoint(468, 516)),
     "VOLTAGE"},
};

const QRect kTitleBox(QPoint(117, 4), QPoint(417, 26));
constexpr int kTitleCapHeight = 12;

// Picture pixels to device pixels. Edges go to the nearest device pixel boundary and widths
// are whole device pixels, so every line of one width comes out equally thick.
struct Grid {
    qreal scale;
    int At(int picturePixel) const { return qRound(picturePixel * scale); }
    int Width(int picturePixels) const { return std::max(1, qRound(picturePixels * scale)); }
    // An inclusive picture rectangle as the inclusive device rectangle it covers.
    QRect Rect(const QRect& r) const {
        return QRect(QPoint(At(r.left()), At(r.top())),
                     QPoint(At(r.right() + 1) - 1, At(r.bottom() + 1) - 1));
    }
};

// Whether the centre of pixel (x, y) lies in `r` with its corners rounded to `radius`.
bool InRoundedRect(int x, int y, const QRect& r, qreal radius) {
    const qreal px = x + 0.5, py = y + 0.5;
    const qreal left = r.left(), top = r.top(), right = r.right() + 1, bottom = r.bottom() + 1;
    if (px < left || px > right || py < top || py > bottom) return false;
    const qreal cx = px < left + radius ? left + radius : px > right - radius ? right - radius : px;
    const qreal cy = py < top + radius ? top + radius : py > bottom - radius ? bottom - radius : py;
    const qreal dx = px - cx, dy = py - cy;
    return dx * dx + dy * dy <= radius * radius;
}

void DrawPanel(QImage& canvas, const Panel& panel, const Grid& grid) {
    const int outline = grid.Width(kOutline);
    const qreal radius = kCornerRadius * grid.scale;
    const QRect outer = grid.Rect(panel.frame);
    const QRect inner = outer.adjusted(outline, outline, -outline, -outline);
    const int titleLineTop = grid.At(panel.titleLineTop);
    for (int y = outer.top(); y <= outer.bottom(); ++y) {
        for (int x = outer.left(); x <= outer.right(); ++x) {
            const bool ring =
                InRoundedRect(x, y, outer, radius) && !InRoundedRect(x, y, inner, radius - outline);
            const bool titleLine = y >= titleLineTop && y < titleLineTop + outline;
            if (ring || titleLine) canvas.setPixel(x, y, kWhite);
        }
    }
    // Two title lines of equal cap height, spread over the strip above the title line; laid
    // out in picture pixels, then each line's box is put on the device grid.
    const QRect pictureInner = panel.frame.adjusted(kOutline, kOutline, -kOutline, -kOutline);
    const int stripTop = pictureInner.top();
    const int strip = panel.titleLineTop - stripTop;
    const int gap = (strip - 2 * kTitleCapHeight) / 3;
    const int left = pictureInner.left() + 4, right = pictureInner.right() - 4;
    const int firstTop = stripTop + gap;
    const int secondTop = firstTop + kTitleCapHeight + gap;
    DrawLettering(
        canvas,
        grid.Rect(QRect(QPoint(left, firstTop), QPoint(right, firstTop + kTitleCapHeight - 1))),
        QString::fromLatin1(panel.titleTop), kWhite);
    DrawLettering(
        canvas,
        grid.Rect(QRect(QPoint(left, secondTop), QPoint(right, secondTop + kTitleCapHeight - 1))),
        QString::fromLatin1(panel.titleBottom), kWhite);
}

// White, with a sunken edge one picture pixel wide: shadow along the top and left, light
// along the rest.
void DrawReadoutBox(QImage& canvas, const ReadoutBox& box, const Grid& grid) {
    const QRect r = grid.Rect(box.frame);
    const int edge = grid.Width(1);
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            QRgb color = kWhite;
            if (y < r.top() + edge || x < r.left() + edge) {
                color = kGrey;
            } else if (y > r.bottom() - edge || x > r.right() - edge) {
                color = kSilver;
            }
            canvas.setPixel(x, y, color);
        }
    }
    DrawLettering(canvas, grid.Rect(box.caption), QString::fromLatin1(box.text), kWhite,
                  Fit::Exact);
}

}  // namespace

QImage MakePicture(qreal scale) {
    const Grid grid{scale};
    QImage canvas = BlackCanvas(grid.At(kPictureWidth), grid.At(kPictureHeight));
    DrawLettering(canvas, grid.Rect(kTitleBox), QStringLiteral("Orvane"), kRed, Fit::Exact);
    for (const Panel& panel : kPanels) DrawPanel(canvas, panel, grid);
    for (const ReadoutBox& box : kBoxes) DrawReadoutBox(canvas, box, grid);
    return ToPalette(canvas);
}

}  // namespace art
