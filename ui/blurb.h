// The product note of the product-information window and the window-free part of that
// window: the joined text and its "Don't show on start-up" check box against the preference.
// Constant data; the functions run on the window's thread.
#pragma once

#include <string>

// Five blocks of CRLF-terminated lines, each ending with an empty line, then a null entry.
extern const char* const _blurbText[6];

// The blocks joined in order (the length is checked through the assertion reporter).
std::string JoinBlurbText();

// Whether the check box starts checked: the preference reads as 2 or more.
bool WelcomeDontShowAtInit();

// The check box was clicked and is now `checked`: stores 2, or 1 when unchecked.
void WelcomeDontShowClicked(bool checked);
