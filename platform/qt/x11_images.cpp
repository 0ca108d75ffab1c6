#include "platform/qt/x11_images.h"

#include <stdlib.h>

void PreferCopiedX11Images() {
    // Qt's xcb platform reads the variable once, as it connects to the display.
    ::setenv("QT_XCB_NO_MITSHM", "1", 0);
}
