#include <sys/ipc.h>
#include <sys/shm.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cmath>
#include <cstdlib>

#include "platform/qt/shared_image_surface.h"

namespace {

xcb_connection_t* QtConnection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

bool HasSharedMemory(xcb_connection_t* c) {
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_shm_id);
    if (extension == nullptr || !extension->present) return false;
    xcb_shm_query_version_reply_t* version =
        xcb_shm_query_version_reply(c, xcb_shm_query_version(c), nullptr);
    const bool known = version != nullptr;
    std::free(version);
    return known;
}

// The visual of `window` holds a QImage's 32-bit pixels as they lie in memory: 24 or 32 bits
// deep, red, green and blue in the bytes Qt's RGB32 keeps them in, on a server of this byte
// order.
bool TakesQtPixels(xcb_connection_t* c, xcb_window_t window, uint8_t& depth) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    bool fits = false;
    if (attributes != nullptr && geometry != nullptr &&
        (geometry->depth == 24 || geometry->depth == 32)) {
        depth = geometry->depth;
        for (auto screen = xcb_setup_roots_iterator(setup); screen.rem && !fits;
             xcb_screen_next(&screen)) {
            for (auto d = xcb_screen_allowed_depths_iterator(screen.data); d.rem && !fits;
                 xcb_depth_next(&d)) {
                for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
                    if (v.data->visual_id != attributes->visual) continue;
                    fits = v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR &&
                           v.data->red_mask == 0xFF0000 && v.data->green_mask == 0xFF00 &&
                           v.data->blue_mask == 0xFF;
                    break;
                }
            }
        }
    }
    std::free(attributes);
    std::free(geometry);
    return fits;
}

// One round trip: the server has carried out every request sent before it.
void Sync(xcb_connection_t* c) {
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

}  // namespace

// The memory shared with the server, the image's pixels, and a graphics context for the window.
struct SharedImageSurface::Segment {
    xcb_connection_t* connection = nullptr;
    xcb_window_t window = 0;
    uint8_t depth = 0;
    xcb_gcontext_t gc = 0;
    xcb_shm_seg_t seg = 0;
    uchar* data = nullptr;
    QSize size;  // in device pixels

    ~Segment() {
        Release();
        if (gc != 0) xcb_free_gc(connection, gc);
        xcb_flush(connection);
    }
    void Release() {
        if (seg != 0) xcb_shm_detach(connection, seg);
        if (data != nullptr) ::shmdt(data);
        seg = 0;
        data = nullptr;
        size = QSize();
    }
    // Memory for `pixels`, attached on both sides; false when the server or the system
    // refuses it.
    bool Make(QSize pixels) {
        Release();
        const std::size_t bytes = std::size_t(pixels.width()) * pixels.height() * 4;
        const int id = ::shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (id < 0) return false;
        void* at = ::shmat(id, nullptr, 0);
        bool attached = false;
        if (at != reinterpret_cast<void*>(-1)) {
            data = static_cast<uchar*>(at);
            seg = xcb_generate_id(connection);
            xcb_generic_error_t* error =
                xcb_request_check(connection, xcb_shm_attach_checked(connection, seg, id, 0));
            attached = error == nullptr;
            std::free(error);
            if (!attached) seg = 0;
        }
        // Gone once both sides let go of it, whatever becomes of this program.
        ::shmctl(id, IPC_RMID, nullptr);
        if (!attached) {
            Release();
            return false;
        }
        size = pixels;
        return true;
    }
};

SharedImageSurface::SharedImageSurface() = default;

SharedImageSurface::~SharedImageSurface() = default;

bool SharedImageSurface::Attach(QWidget& widget) {
    xcb_connection_t* c = QtConnection();
    if (c == nullptr || !HasSharedMemory(c)) return false;
    widget.setAttribute(Qt::WA_NativeWindow);
    auto segment = std::make_unique<Segment>();
    segment->connection = c;
    segment->window = static_cast<xcb_window_t>(widget.winId());
    if (!TakesQtPixels(c, segment->window, segment->depth)) {
        widget.setAttribute(Qt::WA_NativeWindow, false);
        return false;
    }
    segment->gc = xcb_generate_id(c);
    const uint32_t noExposures = 0;
    xcb_create_gc(c, segment->gc, segment->window, XCB_GC_GRAPHICS_EXPOSURES, &noExposures);
    // Qt neither draws into it nor clears it: the widget's own paint covers every pixel.
    widget.setAttribute(Qt::WA_PaintOnScreen);
    widget.setAttribute(Qt::WA_OpaquePaintEvent);
    widget.setAttribute(Qt::WA_NoSystemBackground);
    m_segment = std::move(segment);
    m_widget = &widget;
    return true;
}

QImage* SharedImageSurface::image() {
    if (m_widget == nullptr) return nullptr;
    const qreal ratio = m_widget->devicePixelRatioF();
    const QSize pixels(static_cast<int>(std::ceil(m_widget->width() * ratio)),
                       static_cast<int>(std::ceil(m_widget->height() * ratio)));
    if (pixels.isEmpty()) return nullptr;
    if (pixels != m_segment->size) {
        m_image = QImage();
        if (!m_segment->Make(pixels)) {
            Detach();
            return nullptr;
        }
        m_image = QImage(
            m_segment->data, pixels.width(), pixels.height(), pixels.width() * 4,
            m_segment->depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    }
    m_image.setDevicePixelRatio(ratio);
    return &m_image;
}

void SharedImageSurface::Detach() {
    m_segment.reset();
    m_widget->setAttribute(Qt::WA_PaintOnScreen, false);
    m_widget->setAttribute(Qt::WA_NoSystemBackground, false);
    m_widget->update();
    m_widget = nullptr;
}

void SharedImageSurface::Present(const QRegion& region) {
    if (m_widget == nullptr || m_segment->data == nullptr) return;
    Segment& s = *m_segment;
    const qreal ratio = m_image.devicePixelRatio();
    const QRect bounds(QPoint(0, 0), s.size);
    for (const QRect& rect : region) {
        const QRect pixels =
            QRectF(rect.x() * ratio, rect.y() * ratio, rect.width() * ratio, rect.height() * ratio)
                .toAlignedRect()
                .intersected(bounds);
        if (pixels.isEmpty()) continue;
        xcb_shm_put_image(s.connection, s.window, s.gc, static_cast<uint16_t>(s.size.width()),
                          static_cast<uint16_t>(s.size.height()), static_cast<int16_t>(pixels.x()),
                          static_cast<int16_t>(pixels.y()), static_cast<uint16_t>(pixels.width()),
                          static_cast<uint16_t>(pixels.height()), static_cast<int16_t>(pixels.x()),
                          static_cast<int16_t>(pixels.y()), s.depth, XCB_IMAGE_FORMAT_Z_PIXMAP, 0,
                          s.seg, 0);
    }
    // The next paint draws into the same memory: the server must be done reading it.
    Sync(s.connection);
}
