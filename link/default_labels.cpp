/*
 * Holds the fixed label table, lamps first and analog values after them, and turns a read-out
 * number into a name by indexing that table or, for read-outs it has no entry for, by a fixed
 * string.
 */
#include "link/default_labels.h"

// Position is meaning: the order must match the lamp order of LedColors, then kAnalogBytes. An
// entry left out shifts all later names and leaves a null pointer at the end.
const char* const kDefaultLabels[kLabelCount] = {
    "Tether Detect",   "No Data",       "Valid Rx",        "Basic Init Error", "Low Battery",
    "Basic Run Error", "Basic Run",     "Aux Fuse",        "PWM 1 Forward",    "PWM 1 Reverse",
    "PWM 2 Forward",   "PWM 2 Reverse", "Relay 1 Reverse", "Relay 1 Forward",  "Relay 2 Reverse",
    "Relay 2 Forward", "Switch 1",      "Switch 2",        "Switch 3",         "Switch 4",
    "Switch 5",        "Switch 6",      "Switch 7",        "Switch 8",         "Switch 9",
    "Switch 10",       "Switch 11",     "Switch 12",       "Switch 13",        "Switch 14",
    "Switch 15",       "Switch 16",     "Analog 1",        "Analog 2",         "Analog 3",
    "Analog 4",        "Analog 5",      "Analog 6",        "Analog 7",         "Port 2 Y-axis",
    "Port 1 Y-axis",   "Port 4 Y-axis", "Port 3 Y-axis",   "Port 2 Wheel",     "Port 1 Wheel",
};

const char* ReadoutName(int readout) {
    switch (readout) {
        case kReadoutVoltage:
            return "battery_volts";
        case kReadoutTeam:
            return "team";
        case kReadoutChannel:
            return "channel";
        default:
            // Analog names start after the 32 lamps, so read-out 7 gives entry 39, "Port 2
            // Y-axis"; the range check keeps other numbers from indexing lamp names or past the
            // table.
            return readout >= 0 && readout < kAnalogCount ? kDefaultLabels[kLedCount + readout]
                                                          : "";
    }
}
