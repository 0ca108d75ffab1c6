// Maps the font a dialog template names to a font this system has. Dialog units are fixed at
// 2 pixels, so the size is a pixel size chosen so that every template text fits its control.
#pragma once

#include <QFont>

QFont DialogFont(const char* templateFontName, int templatePoints);
