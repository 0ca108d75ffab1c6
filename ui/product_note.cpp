#include "ui/product_note.h"

#include <cstring>

#include "base/diag.h"

// The multi-line edit control breaks lines only at "\r\n".
const char* const _blurbText[6] = {
    "Welcome to Orvane, the live dashboard for the operator interface.\r\n"
    "\r\n"
    "Questions, comments and suggestions are always welcome: please\r\n"
    "send them through the project's issue tracker. Support notes,\r\n"
    "fixes and new versions are announced in the release notes of\r\n"
    "each published version.\r\n"
    "\r\n",

    "MORE TOOLS ARE ON THE WAY\r\n"
    "\r\n"
    "Orvane is the first of a small family of tools for people who\r\n"
    "build and test robots with this control system. The tools to\r\n"
    "come will share its serial link and settings files.\r\n"
    "\r\n"
    "Planned for the next release:\r\n"
    "\r\n"
    "  * Capture: record the received data stream to a file, with a\r\n"
    "    time stamp on every packet, while the dashboard keeps running.\r\n"
    "  * Playback: replay a recorded stream into the dashboard at its\r\n"
    "    original pace, faster or slower, or a packet at a time so\r\n"
    "    that a test run can be studied after the fact.\r\n"
    "  * Export: write a recording as comma-separated text: a row\r\n"
    "    per packet and a column per signal, ready for a spreadsheet.\r\n"
    "\r\n",

    "FURTHER PLANNED FEATURES\r\n"
    "\r\n"
    "  * Graphing: plot any chosen analog or digital channels over\r\n"
    "    time in a scrolling chart, with triggers that hold the chart\r\n"
    "    when a channel crosses a level or a switch changes, and\r\n"
    "    with markers that can be placed and measured.\r\n"
    "  * Radio link monitoring: show the received packet rate, the\r\n"
    "    count of lost and damaged packets and the gaps between good\r\n"
    "    packets, so that a weak or noisy radio channel is easy to see\r\n"
    "    before it causes trouble on the field.\r\n"
    "  * Operator-interface emulation: drive the robot controller from\r\n"
    "    a computer with a game pad or keyboard, for bench tests when\r\n"
    "    no operator interface is at hand, and to try out new robot\r\n"
    "    software.\r\n"
    "\r\n",

    "AND STILL MORE\r\n"
    "\r\n"
    "  * Battery monitoring: track the battery voltage over a whole\r\n"
    "    session, warn when it falls below a set level, and keep a\r\n"
    "    log that shows how each battery holds up under a load.\r\n"
    "  * Link error monitoring: count framing, overrun and parity\r\n"
    "    errors of the serial line and checksum failures of the data\r\n"
    "    stream, with a warning when they rise above a set rate.\r\n"
    "  * Team and channel filters that can be chosen from the menu,\r\n"
    "    so that only the packets of one robot or one radio channel\r\n"
    "    reach the dashboard when robots share a room.\r\n"
    "  * Saved window layouts for each of your robots.\r\n"
    "\r\n",

    "A CLOSING WORD\r\n"
    "\r\n"
    "  * Printing of the dashboard and of recorded sessions.\r\n"
    "  * Command-line tools that decode recordings for scripts and\r\n"
    "    automatic test rigs, and that can check a recording against\r\n"
    "    the limits a team sets for its robot.\r\n"
    "\r\n"
    "Orvane is written and maintained by volunteers in their spare\r\n"
    "time. It is offered freely, in the hope that it makes testing and\r\n"
    "tuning a robot a little quicker and a little less mysterious.\r\n"
    "If it helps you, or if it gets in your way, please say so in\r\n"
    "the issue tracker: every report makes the next version better.\r\n"
    "\r\n"
    "Thank you for trying Orvane, and the best of luck with your robots!\r\n"
    "\r\n",
    nullptr,
};

std::string JoinBlurbText() {
    std::size_t n = 1;
    for (const char* const* block = _blurbText; *block != nullptr; ++block) {
        n += std::strlen(*block);
    }
    std::string text;
    text.reserve(n);
    for (const char* const* block = _blurbText; *block != nullptr; ++block) text += *block;
    ORV_ASSERT(text.size() + 1 == n);
    return text;
}
