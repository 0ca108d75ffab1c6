/*
 * Passes the template's font name and point size to TemplateFont.
 */
#include "platform/ui/dialog_font.h"

#include "res/fonts.h"

QFont DialogFont(const char* templateFontName, int templatePoints) {
    return TemplateFont(templateFontName, templatePoints);
}
