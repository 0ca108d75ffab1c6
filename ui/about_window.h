// AboutWindow, the About window: the icon, name, build and ownership lines, and the "Credits"
// box with the two word marks centred in their frames. Everything comes from its template;
// OK, Enter, Escape and the close box end it. Made, run modally and destroyed by each
// Help > About...; window's thread only.
#pragma once

#include "platform/qt/dialog.h"

class AboutWindow : public Dialog {
  public:
    AboutWindow();
};
