// The dashboard's picture and LED lamps for the device pixel ratio being painted. At a ratio
// of 1 they are the bitmaps the window loaded; at any other ratio they are drawn for it from
// the artwork's geometry (res/art) when that ratio is first painted, so outlines, lettering
// and lamp edges land on the screen's own pixels. A bitmap that failed to load stays missing
// at every ratio. Without the lettering font the loaded picture serves at every ratio (Qt
// enlarges it). Window's thread only; the main window owns it.
#pragma once

#include <QPixmap>
#include <QRect>
#include <vector>

#include "session/stream_model.h"

class QPainter;

class DashboardArt {
  public:
    // The loaded bitmaps, null where loading failed; what was drawn for other ratios goes.
    void SetBitmaps(const QPixmap& picture, const QPixmap (&lamps)[kLedColorCount]);

    // The ratio of the next draws; the picture for it is drawn now unless it exists.
    void UseRatio(qreal dpr);
    // The picture for the current ratio (null when bitmap 142 is missing).
    const QPixmap& picture() const { return m_picture; }
    // Draws lamp colour `color` (a LedColor) at `place`, a lamp's rectangle in client
    // pixels; `dimmed`, with every colour channel at most half of its live value. Draws
    // nothing when that colour's bitmap is missing.
    void DrawLamp(QPainter& painter, int color, const QRect& place, bool dimmed = false);

  private:
    struct Lamp {
        int color;
        bool dimmed;
        int phaseX, phaseY;  // where the lamp falls between device pixels, in 1/1024 pixel
        QPixmap pixmap;
    };

    QPixmap m_loadedPicture;
    QPixmap m_loadedLamps[kLedColorCount];
    QPixmap m_dimmedLamps[kLedColorCount];  // the loaded lamps dimmed; made on first use
    qreal m_dpr = 1;
    QPixmap m_picture;
    std::vector<Lamp> m_lamps;  // drawn for m_dpr, one per colour, look and phase met so far
};
