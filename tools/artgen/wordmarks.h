// The About window's word marks: 404 x 40 and 335 x 58, lettering on black in 16 colours.
#pragma once

#include <QImage>

namespace art {

QImage MakeWordmarkOpenTools();
QImage MakeWordmarkFieldCrew();

}  // namespace art
