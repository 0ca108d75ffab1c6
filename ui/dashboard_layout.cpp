#include "ui/dashboard_layout.h"

namespace layout {

namespace {

// Top-left corners; every lamp is 15 x 15, every label and analog read-out 18 high.
constexpr QPoint kLamps[kLedCount] = {
    {26, 234},  {26, 114},  {26, 94},   {26, 154},  {26, 134},  {26, 174},  {26, 194},  {26, 214},
    {194, 94},  {194, 114}, {194, 134}, {194, 154}, {194, 194}, {194, 174}, {194, 234}, {194, 214},
    {362, 94},  {362, 114}, {362, 134}, {362, 154}, {362, 182}, {362, 202}, {362, 222}, {362, 242},
    {362, 274}, {362, 294}, {362, 314}, {362, 334}, {362, 370}, {362, 390}, {362, 410}, {362, 430},
};
constexpr QPoint kAnalogs[kAnalogCount] = {
    {26, 310},  {26, 330},  {26, 350},  {26, 370},  {26, 390},  {26, 410},  {26, 430},
    {194, 360}, {194, 310}, {194, 430}, {194, 410}, {194, 380}, {194, 330},
};

// A label starts where its lamp's or read-out's column of labels does.
int LabelLeft(int label) {
    if (label < kLedCount) return label < 8 ? 46 : label < 16 ? 216 : 384;
    return label < kLedCount + kRobotAnalogCount ? 60 : 230;
}
int LabelWidth(int label) {
    if (label < kLedCount) return label < 8 ? 122 : 120;
    return label < kLedCount + kRobotAnalogCount ? 108 : 106;
}

}  // namespace

QRect Lamp(int led) {
    return led >= 0 && led < kLedCount ? QRect(kLamps[led], QSize(15, 15)) : QRect();
}

QRect Label(int label) {
    if (label < 0 || label >= kLabelCount) return {};
    const int y = label < kLedCount ? kLamps[label].y() : kAnalogs[label - kLedCount].y();
    return QRect(LabelLeft(label), y, LabelWidth(label), 18);
}

QRect Readout(int readout) {
    if (readout >= 0 && readout < kAnalogCount)
        return QRect(kAnalogs[readout], QSize(readout < kRobotAnalogCount ? 34 : 36, 18));
    switch (readout) {
        case kReadoutVoltage:
            return QRect(396, 466, 64, 30);
        case kReadoutTeam:
            return QRect(216, 466, 92, 30);
        case kReadoutChannel:
            return QRect(60, 466, 64, 30);
        default:
            return {};
    }
}

QRect Instruction() { return QRect(26, 26, 478, 16); }

const int kFocusOrder[kFocusStopCount] = {
    // ROBOT CONTROLLER, ROBOT FEEDBACK (each relay's Forward above its Reverse), ROBOT DIGITAL
    // INPUT.
    2,
    1,
    4,
    3,
    5,
    6,
    7,
    0,
    8,
    9,
    10,
    11,
    13,
    12,
    15,
    14,  //
    16,
    17,
    18,
    19,
    20,
    21,
    22,
    23,
    24,
    25,
    26,
    27,
    28,
    29,
    30,
    31,
    // ROBOT ANALOG INPUT: the read-outs, then their labels.
    100,
    101,
    102,
    103,
    104,
    105,
    106,
    32,
    33,
    34,
    35,
    36,
    37,
    38,
    // OPERATOR INTFC ANALOG, top to bottom.
    108,
    112,
    107,
    111,
    110,
    109,
    40,
    44,
    39,
    43,
    42,
    41,
    // Voltage, team number, channel.
    100 + kReadoutVoltage,
    100 + kReadoutTeam,
    100 + kReadoutChannel,
};

}  // namespace layout
