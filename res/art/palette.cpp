/*
 * Builds the fixed colour table and reduces a finished 32-bit drawing to 8-bit indexes into it.
 * ToPalette asks Nearest about every pixel it does not treat as clear. It belongs at the end of a
 * drawing, because afterwards a pixel holds an index and not a colour. Nothing is kept between
 * calls.
 */
#include "res/art/palette.h"

namespace art {

QVector<QRgb> Palette16() {
    return {kBlack, kMaroon, kGreen, kOlive,  kNavy, kPurple,  kTeal, kSilver,
            kGrey,  kRed,    kLime,  kYellow, kBlue, kFuchsia, kAqua, kWhite};
}

QImage BlackCanvas(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kBlack);
    return image;
}

namespace {

// Least squared distance over red, green and blue; a tie keeps the lower index. A grey of 200 is
// 192 from kSilver and 9075 from kWhite, so it gives index 7.
int Nearest(const QVector<QRgb>& table, QRgb pixel) {
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < table.size(); ++i) {
        const int dr = qRed(pixel) - qRed(table[i]);
        const int dg = qGreen(pixel) - qGreen(table[i]);
        const int db = qBlue(pixel) - qBlue(table[i]);
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

}  // namespace

QImage ToPalette(const QImage& image, bool transparent) {
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    QVector<QRgb> table = Palette16();
    const QVector<QRgb> opaque = Palette16();
    const int clearIndex = table.size();
    if (transparent) table.append(qRgba(0, 0, 0, 0));

    QImage out(source.size(), QImage::Format_Indexed8);
    out.setColorTable(table);
    // Fixed resolution so the written files do not depend on the screen they were made on.
    out.setDotsPerMeterX(2835);
    out.setDotsPerMeterY(2835);
    for (int y = 0; y < source.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        uchar* line = out.scanLine(y);
        for (int x = 0; x < source.width(); ++x) {
            // Only alpha 0 counts as clear; a pixel with alpha 1 is already matched by its colour.
            if (transparent && qAlpha(in[x]) == 0) {
                line[x] = static_cast<uchar>(clearIndex);
            } else {
                line[x] = static_cast<uchar>(Nearest(opaque, in[x] | 0xFF000000u));
            }
        }
    }
    return out;
}

}  // namespace art
