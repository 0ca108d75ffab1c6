// Without the xcb-shm library: no widget is shown from shared memory.
#include "platform/qt/shared_image_surface.h"

struct SharedImageSurface::Segment {};

SharedImageSurface::SharedImageSurface() = default;

SharedImageSurface::~SharedImageSurface() = default;

bool SharedImageSurface::Attach(QWidget&) { return false; }

QImage* SharedImageSurface::image() { return nullptr; }

void SharedImageSurface::Detach() {}

void SharedImageSurface::Present(const QRegion&) {}
