#include "tools/artgen/wordmarks.h"

#include "res/art/lettering.h"
#include "res/art/palette.h"

namespace art {

QImage MakeWordmarkOpenTools() {
    QImage canvas = BlackCanvas(404, 40);
    DrawLettering(canvas, QRect(QPoint(40, 6), QPoint(363, 33)), QStringLiteral("OPEN TOOLS"),
                  kYellow, Fit::Exact);
    return ToPalette(canvas);
}

QImage MakeWordmarkFieldCrew() {
    QImage canvas = BlackCanvas(335, 58);
    // A bar under the name makes the second mark read differently from the first.
    for (int y = 48; y <= 51; ++y) {
        for (int x = 12; x <= 322; ++x) canvas.setPixel(x, y, kLime);
    }
    DrawLettering(canvas, QRect(QPoint(12, 6), QPoint(322, 41)), QStringLiteral("FIELD CREW"),
                  kAqua, Fit::FillWidth);
    return ToPalette(canvas);
}

}  // namespace art
