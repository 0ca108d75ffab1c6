/*
 * Formats the battery byte from integer tenths, dropping a leading zero: raw 128 gives 83 tenths,
 * so "8.3".
 */
#include "link/voltage_text.h"

void FormatVoltage(uint8_t raw, char (&text)[kVoltageTextSize]) {
    const int tenths = VoltageTenths(raw);
    const char tens = static_cast<char>('0' + tenths / 100 % 10);
    char* p = text;
    if (tens != '0') *p++ = tens;
    *p++ = static_cast<char>('0' + tenths / 10 % 10);
    *p++ = '.';
    *p++ = static_cast<char>('0' + tenths % 10);
    *p = '\0';
}
