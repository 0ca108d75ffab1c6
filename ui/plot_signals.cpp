#include "ui/plot_signals.h"

#include "link/dash_packet.h"
#include "link/default_labels.h"
#include "link/voltage_text.h"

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
