// The embedded pictures: exact LED lamps, the dashboard picture's geometry and colours.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSet>
#include <QString>
#include <vector>

namespace {

// Converting to ARGB32 gives each picture the same pixel layout whatever its PNG stores, so
// pixel() results compare directly with Rgb values. A resource that fails to load stays a null
// image of size 0 by 0 here, and it is left to the callers to notice.
QImage Load(int id) {
    QImage image(QStringLiteral(":/orvane/%1.png").arg(id));
    return image.convertToFormat(QImage::Format_ARGB32);
}

// qRgb sets alpha to 255, so comparing a pixel with one of these values also demands that the
// pixel is fully opaque.
QRgb Rgb(int r, int g, int b) { return qRgb(r, g, b); }

const QSet<QRgb> kSixteenColours = {
    Rgb(0, 0, 0),       Rgb(128, 0, 0),   Rgb(0, 128, 0),   Rgb(128, 128, 0),
    Rgb(0, 0, 128),     Rgb(128, 0, 128), Rgb(0, 128, 128), Rgb(192, 192, 192),
    Rgb(128, 128, 128), Rgb(255, 0, 0),   Rgb(0, 255, 0),   Rgb(255, 255, 0),
    Rgb(0, 0, 255),     Rgb(255, 0, 255), Rgb(0, 255, 255), Rgb(255, 255, 255),
};

// Colours outside the 16-colour palette; fully transparent pixels count as none.
std::vector<QRgb> ForeignColours(const QImage& image) {
    // A set keeps each offending colour once, however many pixels carry it; the order of the
    // returned list is unspecified.
    QSet<QRgb> foreign;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            if (qAlpha(pixel) == 0) continue;
            // Partial transparency is foreign even when the red, green and blue parts match: pure
            // red with alpha 128 is reported, while alpha 0 was skipped above.
            if (qAlpha(pixel) != 255 || !kSixteenColours.contains(pixel)) foreign.insert(pixel);
        }
    }
    return {foreign.begin(), foreign.end()};
}

// '.' black corner, 'r' rim, 'f' face.
const char* const kLamp[15] = {
    ".....rrrrr.....", "...rrfffffrr...", "..rfffffffffr..", ".rfffffffffffr.", ".rfffffffffffr.",
    "rfffffffffffffr", "rfffffffffffffr", "rfffffffffffffr", "rfffffffffffffr", "rfffffffffffffr",
    ".rfffffffffffr.", ".rfffffffffffr.", "..rfffffffffr..", "...rrfffffrr...", ".....rrrrr.....",
};

// The two colours that turn the shared kLamp stencil into one lamp. For 133 both are the same
// grey, so its rim cannot be told from its face.
struct LedCase {
    int id;
    QRgb face;
    QRgb rim;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LedCase; failures then name the bitmap.
void PrintTo(const LedCase& c, std::ostream* os) { *os << "bitmap_" << c.id; }

class LedBitmap : public testing::TestWithParam<LedCase> {};

TEST_P(LedBitmap, IsTheLampPixelForPixel) {
    const LedCase& c = GetParam();
    const QImage lamp = Load(c.id);
    // A fatal check, because the loops below read fixed coordinates up to 14 and need a picture of
    // that size.
    ASSERT_EQ(lamp.size(), QSize(15, 15));
    for (int y = 0; y < 15; ++y) {
        for (int x = 0; x < 15; ++x) {
            const char kind = kLamp[y][x];
            // The stencil is indexed row first. For 134, row 0 column 5 is 'r' and wants (0, 128,
            // 0), while row 2 column 3 is 'f' and wants (0, 255, 0).
            const QRgb want = kind == '.' ? Rgb(0, 0, 0) : kind == 'r' ? c.rim : c.face;
            EXPECT_EQ(lamp.pixel(x, y), want) << "LED " << c.id << " at (" << x << "," << y << ")";
        }
    }
}

// The last argument names each instance after its bitmap number, such as 134. Test names must be
// unique within the suite, so a number may be listed once.
INSTANTIATE_TEST_SUITE_P(AllColours, LedBitmap,
                         testing::Values(LedCase{133, Rgb(128, 128, 128), Rgb(128, 128, 128)},
                                         LedCase{134, Rgb(0, 255, 0), Rgb(0, 128, 0)},
                                         LedCase{135, Rgb(255, 0, 0), Rgb(128, 0, 0)},
                                         LedCase{139, Rgb(255, 255, 0), Rgb(128, 128, 0)}),
                         [](const auto& param) { return std::to_string(param.param.id); });

TEST(Pictures, HaveTheirSizesAndOnlySixteenColours) {
    const struct {
        int id;
        QSize size;
    } pictures[] = {{133, {15, 15}}, {134, {15, 15}},   {135, {15, 15}},  {139, {15, 15}},
                    {141, {32, 32}}, {142, {530, 527}}, {143, {404, 40}}, {144, {335, 58}}};
    for (const auto& picture : pictures) {
        const QImage image = Load(picture.id);
        // This has to come before the colour check: a null image has no pixels, so ForeignColours
        // would return an empty list and pass.
        ASSERT_FALSE(image.isNull()) << picture.id;
        EXPECT_EQ(image.size(), picture.size) << picture.id;
        EXPECT_TRUE(ForeignColours(image).empty()) << picture.id;
    }
}

TEST(Pictures, IconShowsRedLettering) {
    const QImage icon = Load(141);
    int red = 0;
    // The lettering is looked for in the bottom 12 rows, 20 to 31. Each comparison adds 0 or 1, so
    // more than 20 of these 384 pixels must be pure red.
    for (int y = 20; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) red += icon.pixel(x, y) == Rgb(255, 0, 0);
    }
    EXPECT_GT(red, 20);
}

TEST(Pictures, WordMarksAreLetteringOnBlack) {
    for (int id : {143, 144}) {
        const QImage mark = Load(id);
        int lit = 0;
        for (int y = 0; y < mark.height(); ++y) {
            for (int x = 0; x < mark.width(); ++x) lit += mark.pixel(x, y) != Rgb(0, 0, 0);
        }
        EXPECT_EQ(mark.pixel(0, 0), Rgb(0, 0, 0)) << id;
        EXPECT_GT(lit, 300) << id;
        // Together with the lower bound this tells lettering from an empty or a filled picture.
        // For 143 the limit is 404 * 40 / 2 = 8080 lit pixels, for 144 it is 9715.
        EXPECT_LT(lit, mark.width() * mark.height() / 2) << id;
    }
}

// The dashboard picture.

struct PanelCase {
    // Outer edge of the white outline; the right and bottom coordinates are themselves part of it.
    QRect frame;
    // Upper row of the two-pixel line that closes the title strip.
    int titleLine;
};

// Built from two corner points, both inclusive: 14 to 175 is 162 pixels wide. The next panel
// starts at 182, which leaves a gap of 6 black columns.
const PanelCase kPanels[] = {
    {QRect(QPoint(14, 45), QPoint(175, 258)), 89},
    {QRect(QPoint(182, 45), QPoint(343, 258)), 89},
    {QRect(QPoint(350, 45), QPoint(511, 460)), 89},
    {QRect(QPoint(14, 265), QPoint(175, 458)), 305},
    {QRect(QPoint(182, 265), QPoint(343, 458)), 305},
};

const QRect kBoxes[] = {
    QRect(QPoint(67, 466), QPoint(115, 492)),
    QRect(QPoint(223, 466), QPoint(303, 493)),
    QRect(QPoint(407, 466), QPoint(455, 493)),
};

// Tight bounds of the white caption ink, compared for equality, so a caption moved by one pixel
// fails.
const QRect kCaptions[] = {
    QRect(QPoint(52, 505), QPoint(129, 516)),
    QRect(QPoint(203, 505), QPoint(323, 516)),
    QRect(QPoint(393, 505), QPoint(468, 516)),
};

const QRect kTitle(QPoint(117, 4), QPoint(417, 26));

class Background : public testing::Test {
  protected:
    // A fatal failure here makes googletest skip the test body, so the tests can use fixed
    // coordinates without checking the size again.
    void SetUp() override {
        bg_ = Load(142);
        ASSERT_EQ(bg_.size(), QSize(530, 527));
    }
    QRgb At(int x, int y) const { return bg_.pixel(x, y); }
    QImage bg_;
};

const QRgb kWhite = Rgb(255, 255, 255);
const QRgb kBlack = Rgb(0, 0, 0);

TEST_F(Background, PanelOutlinesAreTwoPixelsWideWithCurvedCorners) {
    for (const PanelCase& p : kPanels) {
        const QRect& f = p.frame;
        const int midX = f.center().x();
        // Halfway between the title line and the bottom, so the side-edge probes stay clear of
        // both. The first panel gives (89 + 258) / 2 = 173.
        const int midY = (p.titleLine + f.bottom()) / 2;
        SCOPED_TRACE(testing::Message() << "panel at " << f.left() << "," << f.top());
        // Each straight edge: outside black, two white pixels, inside black.
        EXPECT_EQ(At(midX, f.top() - 1), kBlack);
        EXPECT_EQ(At(midX, f.top()), kWhite);
        EXPECT_EQ(At(midX, f.top() + 1), kWhite);
        EXPECT_EQ(At(midX, f.bottom()), kWhite);
        EXPECT_EQ(At(midX, f.bottom() - 1), kWhite);
        EXPECT_EQ(At(midX, f.bottom() - 2), kBlack);
        EXPECT_EQ(At(midX, f.bottom() + 1), kBlack);
        EXPECT_EQ(At(f.left() - 1, midY), kBlack);
        EXPECT_EQ(At(f.left(), midY), kWhite);
        EXPECT_EQ(At(f.left() + 1, midY), kWhite);
        EXPECT_EQ(At(f.left() + 2, midY), kBlack);
        EXPECT_EQ(At(f.right(), midY), kWhite);
        EXPECT_EQ(At(f.right() - 1, midY), kWhite);
        EXPECT_EQ(At(f.right() - 2, midY), kBlack);
        EXPECT_EQ(At(f.right() + 1, midY), kBlack);
        // Rounded: the corner points themselves stay black.
        for (const QPoint corner : {f.topLeft(), f.topRight(), f.bottomLeft(), f.bottomRight()})
            EXPECT_EQ(At(corner.x(), corner.y()), kBlack);
        // The title strip's closing line, across the whole panel.
        for (int x = f.left(); x <= f.right(); x += 8) {
            EXPECT_EQ(At(x, p.titleLine), kWhite) << x;
            EXPECT_EQ(At(x, p.titleLine + 1), kWhite) << x;
        }
        EXPECT_EQ(At(midX, p.titleLine + 2), kBlack);
    }
}

TEST_F(Background, PanelTitlesAreWhiteLetteringInTheStrip) {
    for (const PanelCase& p : kPanels) {
        // The strip without the outline and the closing line, so their white pixels are not
        // counted as lettering. For the first panel it runs from (16, 47) to (173, 88).
        const QRect strip(QPoint(p.frame.left() + 2, p.frame.top() + 2),
                          QPoint(p.frame.right() - 2, p.titleLine - 1));
        int white = 0;
        for (int y = strip.top(); y <= strip.bottom(); ++y) {
            for (int x = strip.left(); x <= strip.right(); ++x) {
                const QRgb pixel = At(x, y);
                EXPECT_TRUE(pixel == kWhite || pixel == kBlack) << x << "," << y;
                white += pixel == kWhite;
            }
        }
        EXPECT_GT(white, 200) << p.frame.left() << "," << p.frame.top();
    }
}

TEST_F(Background, ReadoutBoxesAreWhiteWithASunkenGreyEdge) {
    // Dark grey on the top and left with light grey on the bottom and right is what makes a box
    // look sunken; swapping them would make it look raised.
    const QRgb light = Rgb(192, 192, 192), shadow = Rgb(128, 128, 128);
    for (const QRect& box : kBoxes) {
        SCOPED_TRACE(testing::Message() << "box at " << box.left() << "," << box.top());
        EXPECT_EQ(At(box.center().x(), box.center().y()), kWhite);
        EXPECT_EQ(At(box.center().x(), box.top()), shadow);
        EXPECT_EQ(At(box.left(), box.center().y()), shadow);
        EXPECT_EQ(At(box.center().x(), box.bottom()), light);
        EXPECT_EQ(At(box.right(), box.center().y()), light);
        EXPECT_EQ(At(box.left() - 1, box.center().y()), kBlack);
        EXPECT_EQ(At(box.right() + 1, box.center().y()), kBlack);
        EXPECT_EQ(At(box.center().x(), box.top() - 1), kBlack);
        EXPECT_EQ(At(box.center().x(), box.bottom() + 1), kBlack);
    }
}

// The bounding box of the pixels of `color` inside `area`.
QRect InkWithin(const QImage& image, const QRect& area, QRgb color) {
    // Starts as a null rectangle, which a union ignores, so the first matching pixel sets the box
    // and later ones grow it. With no match the result stays null, which callers test with
    // isNull().
    QRect ink;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixel(x, y) == color) ink |= QRect(x, y, 1, 1);
        }
    }
    return ink;
}

TEST_F(Background, TitleAndCaptionsSitInTheirPixelBoxes) {
    // The search covers the whole picture, so this also proves that no pure red pixel lies outside
    // the title.
    EXPECT_EQ(InkWithin(bg_, bg_.rect(), Rgb(255, 0, 0)), kTitle);
    const QRect captionBand(QPoint(0, 494), QPoint(529, 526));
    for (const QRect& caption : kCaptions) {
        // Six extra pixels on each side expose ink that spills over, yet neighbours stay out: the
        // first column ends at 135 and the second starts at 197.
        const QRect column(QPoint(caption.left() - 6, captionBand.top()),
                           QPoint(caption.right() + 6, captionBand.bottom()));
        EXPECT_EQ(InkWithin(bg_, column, kWhite), caption);
    }
}

TEST_F(Background, EverythingElseIsBlack) {
    std::vector<QRect> drawn = {kTitle};
    for (const PanelCase& p : kPanels) drawn.push_back(p.frame);
    for (const QRect& r : kBoxes) drawn.push_back(r);
    for (const QRect& r : kCaptions) drawn.push_back(r);
    // Strays are counted and checked once, so a damaged picture gives one failure with a total
    // instead of one for each pixel.
    int stray = 0;
    for (int y = 0; y < bg_.height(); ++y) {
        for (int x = 0; x < bg_.width(); ++x) {
            bool inside = false;
            for (const QRect& r : drawn) inside = inside || r.contains(x, y);
            if (!inside && At(x, y) != kBlack) ++stray;
        }
    }
    EXPECT_EQ(stray, 0);
    // Inside a panel below its title line there is nothing but its outline.
    for (const PanelCase& p : kPanels) {
        const QRect interior(QPoint(p.frame.left() + 2, p.titleLine + 2),
                             QPoint(p.frame.right() - 2, p.frame.bottom() - 2));
        // The curved corners reach into the interior rectangle, so it is shrunk by 6 more pixels
        // on each side. The first panel is searched from (22, 97) to (167, 250).
        EXPECT_TRUE(InkWithin(bg_, interior.adjusted(6, 6, -6, -6), kWhite).isNull());
    }
}

}  // namespace
