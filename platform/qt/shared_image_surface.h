// A widget's picture shown from memory the X server shares: for a large picture that changes
// as a whole many times a second (a plot following the stream). Drawn the usual way, its
// pixels would cross the X socket at every paint, as the program turns Qt's own shared-memory
// images off for the dashboard's many small paints (x11_images.h); drawn into image() and
// shown with Present(), the X server reads them where they are.
//
// Only on Qt's xcb platform with the X server's MIT-SHM extension (a server on this machine);
// elsewhere (offscreen, Wayland, a server that refuses the memory) Attach() is false and the
// widget paints as any other. shared_image_surface_xcb.cpp is the one for X; a build without
// the xcb-shm library gets shared_image_surface_none.cpp, which never attaches.
//
// An attached widget has a window of its own and paints on screen (Qt::WA_PaintOnScreen): its
// paintEngine() returns null, and its paintEvent draws into image() and calls Present(), but
// for a paint Qt redirects (QWidget::grab), which goes the usual way. Window's thread only;
// made and ended with its widget, while the QGuiApplication lives.
#pragma once

#include <QImage>
#include <QRegion>
#include <memory>

class QWidget;

class SharedImageSurface {
  public:
    SharedImageSurface();
    ~SharedImageSurface();
    SharedImageSurface(const SharedImageSurface&) = delete;
    SharedImageSurface& operator=(const SharedImageSurface&) = delete;

    // Sets `widget` up to be shown from shared memory; false, with nothing changed, where that
    // cannot be. Before the widget is shown.
    bool Attach(QWidget& widget);
    bool attached() const { return m_widget != nullptr; }

    // The picture to draw: the widget's size in device pixels, its device pixel ratio set;
    // made again when the widget's size changed. Its content is the last paint's. Null when
    // no memory could be had: then the surface has let the widget go, to paint as any other.
    QImage* image();
    // Shows `region` (widget coordinates) of image() on the widget's window, and returns once
    // the X server has read it, so the next paint may draw into the image again.
    void Present(const QRegion& region);

  private:
    struct Segment;
    void Detach();

    QWidget* m_widget = nullptr;
    std::unique_ptr<Segment> m_segment;
    QImage m_image;
};
