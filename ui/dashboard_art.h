// The dashboard's picture and LED lamps for the scale being painted: device pixels per picture
// pixel, the window's enlargement times the screen's pixel ratio. At a scale of 1 they are
// the bitmaps the window loaded; at any other scale they are drawn for it from the artwork's
// geometry (res/art) when that scale is first painted, so outlines, lettering and lamp edges
// land on the screen's own pixels. A bitmap that failed to load stays missing at every scale.
// Without the lettering font the loaded picture serves at every scale (Qt enlarges it).
// Window's thread only; the picture widget owns it.
#pragma once

#include <QPixmap>
#include <QPoint>
#include <vector>

#include "link/packet_map.h"

class QPainter;

class DashboardArt {
  public:
    // The loaded bitmaps, null where loading failed; what was drawn for other scales goes.
    void SetBitmaps(const QPixmap& picture, const QPixmap (&lamps)[kLedColorCount]);

    // The scale of the next draws and the device's pixel ratio; the picture for them is drawn
    // now unless it exists.
    void UseScale(qreal scale, qreal dpr);
    // The picture for the current scale (null when bitmap 142 is missing), with the device's
    // pixel ratio: drawn at a point it covers the picture enlarged by scale / dpr.
    const QPixmap& picture() const { return m_picture; }
    // Draws lamp colour `color` (a LedColor) whose top-left corner lies at `place` on the
    // picture, the picture's own top-left corner being at device pixel `origin`; `dimmed`,
    // with every colour channel at most half of its live value. Draws nothing when that
    // colour's bitmap is missing.
    void DrawLamp(QPainter& painter, int color, QPoint place, QPoint origin, bool dimmed = false);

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
    qreal m_scale = 1;
    qreal m_dpr = 1;
    QPixmap m_picture;
    std::vector<Lamp> m_lamps;  // drawn for m_scale, one per colour, look and phase met so far
};
