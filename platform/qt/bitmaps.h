// The program's bitmaps and icon, loaded from its Qt resources (":/orvane/<ID>.png").
// Window's thread only (QPixmap).
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

// True with `out` set when resource `id` exists and decodes; `out` is left empty otherwise.
bool LoadBitmapResource(int id, QPixmap& out);
// The same as a QImage, which any thread may draw with.
bool LoadImageResource(int id, QImage& out);
// The icon of resource `id`; a null icon when it is missing.
QIcon LoadIconResource(int id);
