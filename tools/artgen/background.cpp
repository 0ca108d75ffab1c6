/*
 * Paints the dashboard picture onto a black canvas, pixel by pixel for the shapes and through
 * DrawLettering for the text. The layout sits in tables of rectangles in canvas pixels, and
 * MakeBackground walks them: the title first, then the panels, then the read-out boxes. Later
 * drawing covers earlier drawing, and the conversion to the palette comes last. Rectangles are
 * built from two corner points that both belong to them, so the arithmetic adds or takes off 1
 * where it needs an edge or a height.
 */
#include "artgen.h"
#include "lettering.h"
#include "palette.h"

namespace artgen {

namespace {

constexpr int kWidth = 530;
constexpr int kHeight = 527;
constexpr int kOutline = 2;
constexpr int kCornerRadius = 8;

struct Panel {
    QRect frame;  // inclusive pixel rectangle of the outline's outer edge
    // Canvas row, not an offset in the panel: 89 gives a line on rows 89 and 90.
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

// Whether the centre of pixel (x, y) lies in `r` with its corners rounded to `radius`.
bool InRoundedRect(int x, int y, const QRect& r, int radius) {
    const double px = x + 0.5, py = y + 0.5;
    // right() and bottom() name the last pixel inside, so its far edge lies one further on.
    const double left = r.left(), top = r.top(), right = r.right() + 1, bottom = r.bottom() + 1;
    if (px < left || px > right || py < top || py > bottom) return false;
    // The nearest point of the rectangle shrunk by the radius; along the straight sides the
    // distance is zero in one direction. With radius 8 and a corner at 0,0, pixel (0,0) gives 2 x
    // 7.5² = 112.5, over 64 and outside, while (2,2) gives 60.5 and is inside.
    const double cx = px < left + radius    ? left + radius
                      : px > right - radius ? right - radius
                                            : px;
    const double cy = py < top + radius      ? top + radius
                      : py > bottom - radius ? bottom - radius
                                             : py;
    const double dx = px - cx, dy = py - cy;
    return dx * dx + dy * dy <= double(radius) * radius;
}

void DrawPanel(QImage& canvas, const Panel& panel) {
    const QRect& outer = panel.frame;
    const QRect inner = outer.adjusted(kOutline, kOutline, -kOutline, -kOutline);
    for (int y = outer.top(); y <= outer.bottom(); ++y) {
        for (int x = outer.left(); x <= outer.right(); ++x) {
            // The inner radius is smaller by the outline's width, 6 against 8, so both arcs share
            // a centre and the ring keeps its thickness around the corners.
            const bool ring = InRoundedRect(x, y, outer, kCornerRadius) &&
                              !InRoundedRect(x, y, inner, kCornerRadius - kOutline);
            const bool titleLine = y >= panel.titleLineTop && y < panel.titleLineTop + kOutline;
            if (ring || titleLine) canvas.setPixel(x, y, kWhite);
        }
    }
    // Two title lines of equal cap height, spread over the strip above the title line.
    const int stripTop = inner.top();
    const int strip = panel.titleLineTop - stripTop;
    // Equal gaps above, between and below the two lines. For a panel at row 45 with its line at
    // 89, the strip is 42 rows, the gap (42 - 24) / 3 = 6 and the lines start at rows 53 and 71. A
    // remainder goes to the bottom gap.
    const int gap = (strip - 2 * kTitleCapHeight) / 3;
    const int left = inner.left() + 4, right = inner.right() - 4;
    const int firstTop = stripTop + gap;
    const int secondTop = firstTop + kTitleCapHeight + gap;
    DrawLettering(canvas,
                  QRect(QPoint(left, firstTop), QPoint(right, firstTop + kTitleCapHeight - 1)),
                  QString::fromLatin1(panel.titleTop), kWhite);
    DrawLettering(canvas,
                  QRect(QPoint(left, secondTop), QPoint(right, secondTop + kTitleCapHeight - 1)),
                  QString::fromLatin1(panel.titleBottom), kWhite);
}

// White, with a one-pixel sunken edge: shadow along the top and left, light along the rest.
void DrawReadoutBox(QImage& canvas, const ReadoutBox& box) {
    const QRect& r = box.frame;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        for (int x = r.left(); x <= r.right(); ++x) {
            QRgb color = kWhite;
            // Tested first, so the top right and bottom left corners take the shadow colour.
            if (y == r.top() || x == r.left()) {
                color = kGrey;
            } else if (y == r.bottom() || x == r.right()) {
                color = kSilver;
            }
            canvas.setPixel(x, y, color);
        }
    }
    DrawLettering(canvas, box.caption, QString::fromLatin1(box.text), kWhite, Fit::Exact);
}

}  // namespace

QImage MakeBackground() {
    QImage canvas = BlackCanvas(kWidth, kHeight);
    DrawLettering(canvas, kTitleBox, QStringLiteral("Orvane"), kRed, Fit::Exact);
    for (const Panel& panel : kPanels) DrawPanel(canvas, panel);
    for (const ReadoutBox& box : kBoxes) DrawReadoutBox(canvas, box);
    return ToPalette(canvas);
}

}  // namespace artgen
