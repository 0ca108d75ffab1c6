// The pictures of the dashboard, each drawn from scratch in the 16-colour palette.
#pragma once

#include <QImage>

namespace artgen {

// A 15 x 15 LED lamp: a disc in `face`, with a rim in `rim` unless `rim` equals `face`.
QImage MakeLed(QRgb face, QRgb rim);

// The dashboard picture, 530 x 527: title, five panels and three read-out boxes.
QImage MakeBackground();

// The program icon, 32 x 32: a dial gauge above red lettering, transparent around it.
QImage MakeIcon();

// The About window's word marks: 404 x 40 and 335 x 58, lettering on black.
QImage MakeWordmarkOpenTools();
QImage MakeWordmarkFieldCrew();

}  // namespace artgen
