// The product note: the text of the product-information window. Constant data.
#pragma once

#include <QString>
#include <string>

// Five blocks of CRLF-terminated lines, each ending with an empty line, then a null entry.
extern const char* const kProductNote[6];

// The blocks joined in order (the length is checked through the assertion reporter).
std::string JoinBlurbText();

// The note in the user's language, with plain line breaks.
QString ProductNoteText();
