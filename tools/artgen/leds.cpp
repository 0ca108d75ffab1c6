#include "artgen.h"
#include "palette.h"

namespace artgen {

namespace {

constexpr int kSize = 15;
constexpr int kRowWidth[kSize] = {5, 9, 11, 13, 13, 15, 15, 15, 15, 15, 13, 13, 11, 9, 5};

// How many pixels at each end of a row belong to the rim; the first and last rows are all rim.
int RimEnds(int row) {
    if (row == 0 || row == kSize - 1) return kSize;
    if (row == 1 || row == kSize - 2) return 2;
    return 1;
}

}  // namespace

QImage MakeLed(QRgb face, QRgb rim) {
    QImage lamp = BlackCanvas(kSize, kSize);
    for (int y = 0; y < kSize; ++y) {
        const int first = (kSize - kRowWidth[y]) / 2;
        const int last = first + kRowWidth[y] - 1;
        for (int x = first; x <= last; ++x) {
            const bool onRim = x - first < RimEnds(y) || last - x < RimEnds(y);
            lamp.setPixel(x, y, onRim ? rim : face);
        }
    }
    return ToPalette(lamp);
}

}  // namespace artgen
