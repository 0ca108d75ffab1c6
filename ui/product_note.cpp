#include "ui/product_note.h"

#include <QCoreApplication>
#include <cstring>

#include "base/diag.h"

// Kept with CRLF line ends, as the note always was; the window shows plain line breaks.
const char* const kProductNote[6] = {
    QT_TRANSLATE_NOOP("ProductNote",
                      "Welcome to Orvane, the live dashboard for the operator interface.\r\n"
                      "\r\n"
                      "Questions, comments and suggestions are always welcome: please\r\n"
                      "send them through the project's issue tracker. Support notes,\r\n"
                      "fixes and new versions are announced in the release notes of\r\n"
                      "each published version.\r\n"
                      "\r\n"),

    QT_TRANSLATE_NOOP("ProductNote",
                      "WHAT IS NEW IN THIS VERSION\r\n"
                      "\r\n"
                      "  * Link health: Display > Link Health... shows the link's\r\n"
                      "    counters, the packet log, the frame rate, the rates of\r\n"
                      "    damaged and lost frames, and the age of the last good packet.\r\n"
                      "  * Stale data looks stale: when no packet arrives for a second\r\n"
                      "    the lamps dim and the read-outs turn grey, and the status\r\n"
                      "    line under the picture says what the link is doing.\r\n"
                      "  * Reconnect: an adapter that is pulled and plugged back, or a\r\n"
                      "    simulator that is restarted, is picked up again by itself,\r\n"
                      "    no clicking.\r\n"
                      "  * Ports by their Linux names: CommPort > Choose Device... lists\r\n"
                      "    the serial devices present and makes one of them a COM port.\r\n"
                      "\r\n"),

    QT_TRANSLATE_NOOP("ProductNote",
                      "ALSO NEW, AND WHAT IS STILL PLANNED\r\n"
                      "\r\n"
                      "  * Recording: File > Record Stream... keeps what the robot sent,\r\n"
                      "    with a time stamp on every read, in a pcap capture file.\r\n"
                      "  * Replay: orvane-tool replay plays a capture back into the\r\n"
                      "    dashboard at its own pace, faster or slower, or in a loop.\r\n"
                      "  * Plots: Display > Plot... draws any of the signals over time,\r\n"
                      "    at the full packet rate, and exports them as PNG or CSV.\r\n"
                      "  * Still planned: triggers that hold a plot when a channel\r\n"
                      "    crosses a level or a switch changes, and markers to measure.\r\n"
                      "  * Still planned: operator-interface emulation, to drive the\r\n"
                      "    robot controller from a game pad or a keyboard for tests\r\n"
                      "    when no operator interface is to be had.\r\n"
                      "\r\n"),

    QT_TRANSLATE_NOOP("ProductNote",
                      "AND STILL MORE\r\n"
                      "\r\n"
                      "  * Battery monitoring: track the battery voltage over a whole\r\n"
                      "    session, warn when it falls below a set level, and keep a\r\n"
                      "    log that shows how each battery holds up under a load.\r\n"
                      "  * Warnings when the damaged or lost frames of the link rise\r\n"
                      "    above a rate that you set, with a sound, if you want it, so\r\n"
                      "    that a weak radio link is spotted well before a match.\r\n"
                      "  * Team and channel filters that can be chosen from the menu,\r\n"
                      "    so that only the packets of one robot or one radio channel\r\n"
                      "    reach the dashboard when robots share a room.\r\n"
                      "  * Saved window layouts for each of your robots.\r\n"
                      "\r\n"),

    QT_TRANSLATE_NOOP("ProductNote",
                      "A CLOSING WORD\r\n"
                      "\r\n"
                      "  * Printing of the dashboard and of recorded sessions.\r\n"
                      "  * orvane-tool already decodes recordings for scripts and test\r\n"
                      "    rigs and exports them as CSV; next it checks them\r\n"
                      "    against the limits a team sets for its robot.\r\n"
                      "\r\n"
                      "Orvane is written and maintained by volunteers in their spare\r\n"
                      "time. It is free software under the MIT licence: use it, share\r\n"
                      "it and change it, in the hope that it makes testing and tuning a\r\n"
                      "robot a little quicker and a little less mysterious. If it helps\r\n"
                      "you, or if it gets in your way, please say so in the issue\r\n"
                      "tracker: every report makes the next version better.\r\n"
                      "\r\n"
                      "Thank you for trying Orvane, and the best of luck with your robots!\r\n"
                      "\r\n"),
    nullptr,
};

// Measures first and appends second, so the string gets its room once instead of growing block by
// block. With two blocks of 3 and 4 characters, n goes 1, 4, 8 and the joined text has 7
// characters.
std::string JoinBlurbText() {
    // Starts at 1 for the terminating zero, which std::strlen does not count; the check at the end
    // relies on this extra one.
    std::size_t n = 1;
    // Ends at the null entry, not at a count, so a block placed after it would be neither measured
    // nor joined.
    for (const char* const* block = kProductNote; *block != nullptr; ++block) {
        n += std::strlen(*block);
    }
    std::string text;
    // std::string keeps its terminator outside the reserved count, so this asks for one character
    // more than the text fills.
    text.reserve(n);
    for (const char* const* block = kProductNote; *block != nullptr; ++block) text += *block;
    // Holds only while both loops walk the same blocks and add nothing else: a separator put in by
    // the second loop alone would make the lengths differ.
    ORV_ASSERT(text.size() + 1 == n);
    return text;
}

QString ProductNoteText() {
    QString text;
    for (const char* const* block = kProductNote; *block != nullptr; ++block)
        text += QCoreApplication::translate("ProductNote", *block);
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}
