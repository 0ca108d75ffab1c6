// The dashboard on a dense screen (run with QT_SCALE_FACTOR=2): lamps and digits are drawn
// for the screen's own pixels, so their edges are one device pixel wide instead of the two of
// a picture enlarged from its pixels.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <limits>

#include "link/dash_link.h"
#include "res/art/artwork.h"
#include "res/art/palette.h"
#include "tests/ui/ui_test_support.h"
#include "ui/dashboard_window.h"

namespace {

constexpr int kWaitMs = 5000;
constexpr qreal kRatio = 2;

// The runs of pixels in `row` from `from` to `to` (exclusive) that are neither `background`
// nor `ink`: the ramps at the edges of what is drawn in `ink`.
std::vector<int> RampWidths(const QImage& image, int row, int from, int to, QRgb background,
                            QRgb ink) {
    std::vector<int> ramps;
    int run = 0;
    for (int x = from; x < to; ++x) {
        const QRgb pixel = image.pixel(x, row) & 0xFFFFFF;
        if (pixel != background && pixel != ink) {
            ++run;
            continue;
        }
        if (run > 0) ramps.push_back(run);
        run = 0;
    }
    if (run > 0) ramps.push_back(run);
    return ramps;
}

class DenseScreenTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dash.session.SetStaleAfterNs(std::numeric_limits<int64_t>::max());
        dlg.Start();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        ASSERT_EQ(dlg.picture()->devicePixelRatioF(), kRatio) << "run with QT_SCALE_FACTOR=2";
        // Every lamp lit, and analog input 1 reading 111: three strokes of a "1".
        TestFrame frame;
        frame.status = frame.feedback = frame.switches1 = frame.switches2 = 0xFF;
        frame.analog = 111;
        const std::vector<uint8_t> packet = TestPacket(frame, 0);
        dash.session.link().RxProcessPacket(packet.data(), kPacketSize);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return dlg.picture()->readoutText(0).toStdString() == "111"; }, kWaitMs));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return !dash.session.IsStale(dash.session.Now()); }, kWaitMs));
        shot = dlg.picture()->grab().toImage();
        ASSERT_EQ(shot.width(), qRound(dlg.picture()->width() * kRatio));
    }

    TestDashboard dash;
    DashboardWindow& dlg = dash.window;
    QImage shot;  // device pixels
};

TEST_F(DenseScreenTest, ALampsRimIsOneDevicePixelWide) {
    int n = 0;
    while (n < kLedCount && LedColors[n][1] != 1) ++n;  // a lamp lit green: lime with a green rim
    ASSERT_LT(n, kLedCount);
    const QRect lamp = art::LampDeviceRect(dlg.picture()->lampRect(n).topLeft(), kRatio);
    const int row = lamp.center().y();
    // From the lamp's left edge to its centre: rim, then face.
    std::vector<QRgb> seen;
    int rimPixels = 0;
    for (int x = lamp.left(); x <= lamp.center().x(); ++x) {
        const QRgb pixel = shot.pixel(x, row) & 0xFFFFFF;
        if (seen.empty() || seen.back() != pixel) seen.push_back(pixel);
        if (pixel == (art::kGreen & 0xFFFFFF)) ++rimPixels;
    }
    EXPECT_EQ(rimPixels, 1);
    EXPECT_EQ(seen, (std::vector<QRgb>{art::kGreen & 0xFFFFFF, art::kLime & 0xFFFFFF}));
}

TEST_F(DenseScreenTest, ADigitsStrokeHasEdgesOneDevicePixelWide) {
    const QRect field = dlg.picture()->readoutRect(0);
    const int left = qRound(field.left() * kRatio), right = qRound((field.right() + 1) * kRatio);
    const int row = qRound((field.top() + field.height() / 2.0) * kRatio);
    const QRgb black = 0, white = 0xFFFFFF;
    int strokes = 0;
    for (int x = left; x < right; ++x) {
        if ((shot.pixel(x, row) & 0xFFFFFF) == white &&
            (shot.pixel(x - 1, row) & 0xFFFFFF) != white)
            ++strokes;
    }
    EXPECT_EQ(strokes, 3) << "three fully inked strokes of \"111\" across the middle row";
    const std::vector<int> ramps = RampWidths(shot, row, left, right, black, white);
    for (int width : ramps) EXPECT_LE(width, 1);
}

}  // namespace
