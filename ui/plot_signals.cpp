#include "ui/plot_signals.h"

#include <algorithm>
#include <cmath>

#include "session/stream_model.h"

bool IsStepSignal(int id) { return id < kLedCount || id == kPlotTeam || id == kPlotChannel; }

double DerivedPlotValue(const uint8_t* p, int id) {
    if (id == kPlotTeam) return TeamNumber(p);
    if (id == kPlotChannel) return Channel(p);
    // The read-out's own rounding, so a plotted volt is the one the dashboard shows.
    char text[kVoltageTextSize];
    FormatVoltage(p[kBattery], text);
    int tenths = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c != '.') tenths = tenths * 10 + (*c - '0');
    }
    return tenths / 10.0;
}

std::string PlotValueText(const uint8_t* p, int id) {
    if (id == kPlotBattery) {
        char text[kVoltageTextSize];
        FormatVoltage(p[kBattery], text);
        return text;
    }
    return std::to_string(static_cast<int>(PlotValue(p, id)));
}

const char* FixedSignalName(int id) {
    switch (id) {
        case kPlotBattery:
            return "Battery Voltage (V)";
        case kPlotTeam:
            return "Team Number";
        case kPlotChannel:
            return "Channel";
        default:
            return "";
    }
}

const char* DefaultSignalName(int id) {
    return id >= 0 && id < kSignalCount ? kDefaultLabels[id] : FixedSignalName(id);
}

const char* CsvColumnName(int id) {
    switch (id) {
        case kPlotBattery:
            return "battery_volts";
        case kPlotTeam:
            return "team";
        case kPlotChannel:
            return "channel";
        default:
            return id >= 0 && id < kSignalCount ? kDefaultLabels[id] : "";
    }
}

int DashboardPosition(int id) {
    for (int position = 0; position < kPlotSignalCount; ++position) {
        if (kDashboardOrder[position] == id) return position;
    }
    return -1;
}

namespace {

// The share of light a colour gives off (relative luminance, sRGB roughly), 0..1.
double Luminance(double r, double g, double b) {
    const auto linear = [](double c) { return std::pow(c, 2.2); };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

}  // namespace

PlotRgb SignalColour(int id) {
    const int position = std::max(0, DashboardPosition(id));
    // The golden angle apart: neighbours in the order land far apart on the hue circle, and
    // no two of the 48 on the same hue. Saturation varies in threes for a second difference.
    constexpr double kGoldenShare = 0.381966011250105;
    constexpr double kSaturation[] = {0.85, 0.55, 0.7};
    const double hue = std::fmod(0.13 + position * kGoldenShare, 1.0) * 6;
    const double s = kSaturation[position % 3];
    const int sector = static_cast<int>(hue);
    const double f = hue - sector;
    const double p = 1 - s, q = 1 - s * f, t = 1 - s * (1 - f);
    double rgb[3];
    switch (sector) {
        case 0:
            rgb[0] = 1, rgb[1] = t, rgb[2] = p;
            break;
        case 1:
            rgb[0] = q, rgb[1] = 1, rgb[2] = p;
            break;
        case 2:
            rgb[0] = p, rgb[1] = 1, rgb[2] = t;
            break;
        case 3:
            rgb[0] = p, rgb[1] = q, rgb[2] = 1;
            break;
        case 4:
            rgb[0] = t, rgb[1] = p, rgb[2] = 1;
            break;
        default:
            rgb[0] = 1, rgb[1] = p, rgb[2] = q;
            break;
    }
    // Blues and purples are dim on black: they are lifted towards white until they read.
    constexpr double kMinLuminance = 0.3;
    while (Luminance(rgb[0], rgb[1], rgb[2]) < kMinLuminance) {
        for (double& c : rgb) c += (1 - c) * 0.05;
    }
    const auto byte = [](double c) { return static_cast<uint8_t>(std::lround(c * 255)); };
    return {byte(rgb[0]), byte(rgb[1]), byte(rgb[2])};
}

ValueAxis SignalFullRange(int id) {
    if (id < kLedCount) return {0, 1};
    if (id == kPlotBattery) {
        uint8_t packet[kPacketSize] = {};
        packet[kBattery] = 255;
        return {0, std::ceil(DerivedPlotValue(packet, kPlotBattery))};
    }
    if (id == kPlotTeam) return {0, 4095};
    if (id == kPlotChannel) return {0, 63};
    return {0, 255};
}

namespace {

// The next code point of `text` from `at`, which moves past it. A byte that does not start a
// well-formed sequence stands for itself, above every code point, so it matches only itself.
char32_t NextCodePoint(std::string_view text, std::size_t& at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    int length = lead < 0x80         ? 1
                 : (lead >> 5) == 6  ? 2
                 : (lead >> 4) == 14 ? 3
                 : (lead >> 3) == 30 ? 4
                                     : 0;
    char32_t cp = length == 1   ? lead
                  : length == 2 ? lead & 0x1F
                  : length == 3 ? lead & 0x0F
                                : lead & 0x07;
    for (int i = 1; i < length; ++i) {
        if (at + i >= text.size() || (byte(at + i) >> 6) != 2) {
            length = 0;
            break;
        }
        cp = cp << 6 | (byte(at + i) & 0x3F);
    }
    if (length == 0) {
        ++at;
        return 0x110000 + lead;
    }
    at += length;
    return cp;
}

char32_t FoldCase(char32_t c) {
    if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 32 : c;
    if (c == 0xB5) return 0x3BC;  // micro sign: Greek mu
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    if (c == 0x178) return 0xFF;
    if (c == 0x17F) return 's';  // long s
    const bool even = c % 2 == 0;
    if ((c >= 0x100 && c <= 0x12F) || (c >= 0x132 && c <= 0x137) || (c >= 0x14A && c <= 0x177) ||
        (c >= 0x460 && c <= 0x481) || (c >= 0x48A && c <= 0x4BF) || (c >= 0x4D0 && c <= 0x4FF)) {
        return even ? c + 1 : c;
    }
    if ((c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E) || (c >= 0x4C1 && c <= 0x4CE)) {
        return even ? c : c + 1;
    }
    if (c == 0x386) return 0x3AC;  // Greek capitals with tonos
    if (c >= 0x388 && c <= 0x38A) return c + 37;
    if (c == 0x38C) return 0x3CC;
    if (c == 0x38E || c == 0x38F) return c + 63;
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c == 0x3C2) return 0x3C3;  // final sigma
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c == 0x4C0) return 0x4CF;
    if (c == 0x1E9E) return 0xDF;  // capital sharp s
    return c;
}

std::u32string Folded(std::string_view text) {
    std::u32string folded;
    folded.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) folded += FoldCase(NextCodePoint(text, at));
    return folded;
}

}  // namespace

bool LabelMatches(std::string_view label, std::string_view query) {
    return query.empty() || Folded(label).find(Folded(query)) != std::u32string::npos;
}
