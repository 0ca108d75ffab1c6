// Large paints from X11 shared memory, on a real X server (the test runs under xvfb-run, with
// Qt's own shared-memory images off as the program has them): a plot's picture reaches its
// window through the memory it shares with the server, pixel for pixel the picture drawn the
// usual way (as Export PNG... takes it), through a resize, and following the stream.
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>

#include "link/dash_packet.h"
#include "link/default_labels.h"
#include "link/packet_history.h"
#include "tests/ui/ui_test_support.h"
#include "ui/plot_signals.h"
#include "ui/plot_view.h"
#include "ui/plot_window.h"

namespace {

constexpr int kWaitMs = 10000;
constexpr int64_t kPacketNs = 13'541'667;

// What the X server shows in `widget`'s window, read back from the server.
QImage OnScreen(QWidget& widget) {
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr) return {};
    xcb_connection_t* c = x11->connection();
    const auto window = static_cast<xcb_window_t>(widget.winId());
    const QSize size = widget.size() * widget.devicePixelRatio();
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0,
                                          static_cast<uint16_t>(size.width()),
                                          static_cast<uint16_t>(size.height()), ~0u),
                            nullptr);
    if (reply == nullptr) return {};
    const QImage image(xcb_get_image_data(reply), size.width(), size.height(), size.width() * 4,
                       QImage::Format_RGB32);
    const QImage copy = image.copy();
    std::free(reply);
    return copy;
}

QImage Drawn(PlotView& view) { return view.Picture().convertToFormat(QImage::Format_RGB32); }

class SharedMemoryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        window = std::make_unique<PlotWindow>(
            history, [](int label) { return std::string(kDefaultLabels[label]); }, nullptr);
        window->SetClock([this] { return now; });
        PlotChoices choices;
        choices.signalIds = {kLedCount + 0, kLedCount + 1, 2};
        choices.windowSeconds = 10;
        window->SetChoices(choices);
        Push(8 * 74);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void Push(int count) {
        for (int i = 0; i < count; ++i, ++m_sequence) {
            uint8_t p[kPacketSize] = {};
            p[0] = static_cast<uint8_t>(m_sequence * 7);
            p[1] = static_cast<uint8_t>(255 - m_sequence * 3);
            p[kStatusBits] = m_sequence % 20 < 10 ? 0x04 : 0;
            p[kSequence] = static_cast<uint8_t>(m_sequence);
            SealPacket(p);
            history.Push(p, now);
            now += kPacketNs;
        }
        window->Refresh();
    }
    // The window shows what the view draws, once its paced paint has gone out.
    bool ShowsWhatItDraws() {
        PlotView& view = *window->view();
        return QTest::qWaitFor([&] { return OnScreen(view) == Drawn(view); }, kWaitMs);
    }

    PacketHistory history;
    int64_t now = 100'000'000'000;
    std::unique_ptr<PlotWindow> window;

  private:
    int m_sequence = 0;
};

TEST_F(SharedMemoryTest, ThePlotReachesItsWindowThroughSharedMemoryPixelForPixel) {
    PlotView& view = *window->view();
    ASSERT_TRUE(view.sharedMemory()) << "no shared memory with the X server";
    EXPECT_EQ(view.paintEngine(), nullptr);
    // The rest of the plot's window stays in the window's own picture.
    EXPECT_EQ(window->signalList()->internalWinId(), 0u);
    EXPECT_EQ(window->searchField()->internalWinId(), 0u);
    EXPECT_TRUE(ShowsWhatItDraws());
    // Wider and taller: new memory of the new size.
    window->resize(window->width() + 160, window->height() + 120);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return OnScreen(view).size() == Drawn(view).size(); }, kWaitMs));
    EXPECT_TRUE(ShowsWhatItDraws());
    // Following the stream: two more seconds of it.
    Push(2 * 74);
    EXPECT_TRUE(ShowsWhatItDraws());
}

}  // namespace
