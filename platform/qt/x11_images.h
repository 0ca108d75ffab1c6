// How the window system's pictures reach an X server: Qt's choice of X11 shared-memory images
// is turned off for this program, before the QApplication is made, unless the user has made
// the choice (QT_XCB_NO_MITSHM in the environment). Without X11 (Wayland) it changes nothing.
//
// The dashboard paints a few small places up to 40 times a second. With a shared-memory image
// Qt waits for the X server's answer before each paint (it must not draw into pixels the
// server may still be reading): a round trip that costs the window's thread and Qt's X event
// thread a wake each, every paint. Sending those few kilobytes with the request costs less.
// A large picture new at every paint (a plot following the stream) goes through shared
// memory of its own instead (shared_image_surface.h).
//
// Main thread, before any QGuiApplication exists.
#pragma once

void PreferCopiedX11Images();
