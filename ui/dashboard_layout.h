// Where everything lies on the dashboard picture at its own size: the 32 lamps, the 45 labels,
// the 16 read-outs and the instruction line, in picture pixels from the picture's top-left
// corner. The picture widget scales these with the picture. Constant data.
#pragma once

#include <QRect>
#include <QSize>

#include "link/default_labels.h"
#include "link/packet_map.h"

namespace layout {

// The part of the 530 x 527 picture the window shows at its starting size.
inline constexpr QSize kPictureSize{528, 522};

QRect Lamp(int led);         // 15 x 15
QRect Label(int label);      // 0..44: the label of lamp n, then of analog read-out k as 32 + k
QRect Readout(int readout);  // 0..15: the analog values, then voltage, team and channel
QRect Instruction();

// The instruction line's text (in English; the window translates it).
inline constexpr char kInstructionText[] =
    "Double-click labels to redefine -- \"orvane.cfg\" loaded at start if present.";

// The keyboard's order over labels and read-outs, panel by panel as on the picture: the
// labels of each lamp panel top to bottom, then the analog read-outs each before its labels,
// then voltage, team and channel. Entries are labels (0..44) and read-outs (100 + k).
inline constexpr int kReadoutStop = 100;
inline constexpr int kFocusStopCount = kLabelCount + kReadoutCount;
extern const int kFocusOrder[kFocusStopCount];
// The stop the keyboard starts at: analog read-out 1.
inline constexpr int kFirstFocus = kReadoutStop + 0;

}  // namespace layout
