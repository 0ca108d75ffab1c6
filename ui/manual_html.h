// The manual page as HTML, for the Help window: the sections of man/orvane.1 (made from the
// same source as --help) turned from the man macros they use (.TH .SH .SS .PP .TP .B .I .BR
// .IR .RB .RI .nf .fi, the font escapes and the named characters) into headings, paragraphs,
// definition lists and preformatted blocks. Stateless.
#pragma once

#include <string>
#include <string_view>

std::string ManPageToHtml(std::string_view page);
