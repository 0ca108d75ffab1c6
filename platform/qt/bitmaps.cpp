/*
 * Both loaders decode into a local and assign `out` at the end, so a failed load leaves `out` null
 * rather than holding the caller's old picture; icons go through the pixmap loader.
 */
#include "platform/qt/bitmaps.h"

#include <QString>

namespace {

QString ResourcePath(int id) { return QStringLiteral(":/orvane/%1.png").arg(id); }

}  // namespace

bool LoadBitmapResource(int id, QPixmap& out) {
    QPixmap pixmap;
    if (!pixmap.load(ResourcePath(id))) {
        out = QPixmap();
        return false;
    }
    out = pixmap;
    return true;
}

bool LoadImageResource(int id, QImage& out) {
    QImage image;
    if (!image.load(ResourcePath(id))) {
        out = QImage();
        return false;
    }
    out = image;
    return true;
}

QIcon LoadIconResource(int id) {
    QPixmap pixmap;
    if (!LoadBitmapResource(id, pixmap)) return QIcon();
    return QIcon(pixmap);
}
