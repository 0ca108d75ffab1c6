#include "app/man_sections.h"

#include "platform/command_line.h"

// The sections are roff written by hand, as raw strings, so the page source reads as the page
// does; a test renders the committed page with groff's warnings on. The menu names are those
// of res/menu.cpp.

const char kDashboardManExamples[] =
    "Watch the simulator on the dashboard, with no hardware: the simulator writes the stream\n"
    "into a pseudo-terminal and makes COM1 lead to it, and the dashboard opens COM1 at start.\n"
    "Ending the simulator (kill %1) removes the link again.\n"
    "  orvane-tool simulate --pty --as COM1 &\n"
    "  orvane\n"
    "\n"
    "Record a minute of what the operator interface on COM1 sends into a capture file, with\n"
    "no window (File > Record Stream... does the same from the dashboard). A port is open in\n"
    "one program at a time, so the dashboard is closed first.\n"
    "  orvane-tool record --port COM1 --out match.pcap --duration 60\n"
    "\n"
    "Replay the capture into the dashboard at its recorded pace, through the same path as\n"
    "live data:\n"
    "  orvane-tool replay match.pcap --pty --as COM1 &\n"
    "  orvane\n"
    "\n"
    "Or play it in the dashboard, with a transport bar to pause, step, seek and mark it:\n"
    "  orvane match.pcap\n"
    "\n"
    "Decode the capture to CSV, one row per accepted packet with its time and every signal:\n"
    "  orvane-tool decode --csv match.pcap > match.csv\n"
    "\n"
    "Write the match's report, one page for a browser or the printer, every event with its\n"
    "time in the recording:\n"
    "  orvane-tool report match.pcap -o match.html\n"
    "\n"
    "Watch the robot on another laptop's COM1 from anywhere its MQTT broker is reached: that\n"
    "laptop publishes its stream (or shares it from its dashboard, File > Share Stream...),\n"
    "named by the team number, and this dashboard follows it in place of a port.\n"
    "  orvane-tool publish --port COM1 --broker mqtt://broker.local &\n"
    "  orvane --remote mqtt://broker.local/1234\n"
    "\n"
    "Every robot an event's broker carries in one window, worst first; a double-click on one\n"
    "opens its dashboard. Or once, one JSON object per robot, for a script: the exit status is\n"
    "1 when one of them has a critical alarm.\n"
    "  orvane --robots mqtt://broker.local\n"
    "  orvane-tool robots --broker mqtt://broker.local --once --json";

std::string DashboardManWindowsAndKeys() {
    return R"roff(.SH WINDOWS
.TP
.B Dashboard
The main window: the dashboard picture with its 32 lamps and 16 read\-outs, and a status
line under it with the port and the device it leads to, the link's state, the accepted
frames per second and the damaged frames of the last minute. The lamps follow every
accepted packet, the read\-outs one in nine (Display > Update 5 Times/Sec) or every one
(Update 40 Times/Sec). When no packet has been accepted for a second, lit lamps are drawn
dimmed and the read\-outs grey. A port whose device goes away is opened again by itself
when the device comes back. The window may be made any size, or View > Full Screen (F11):
the picture grows with it, its proportions kept, and the window keeps its size for the next
start. The title names the source (\fIOrvane V1.0.010 \(em COM1 \(pc team 1234\fR, a
recording's name, or \fIremote NAME @ HOST\fR). The menus are File (Load Settings..., Save
Settings..., Restore Defaults, Profiles..., Share Stream..., Record Stream..., Keep Every
Session, Open Recording..., Recent Recordings, Export Range..., Match Report..., Back to Live,
Exit), CommPort (Comm 1 to Comm 4, Choose Device..., Remote Stream...), Display (the two
rates, Link Health..., Plot..., Alarms..., Robots...), View (Full Screen, Events) and Help (Orvane
Help, Product/Upgrade Info..., About...). File > Match Report... writes the match report of
the recording playing, else of the one the window made last (as \fBorvane\-tool report\fR
does, with the window's labels and alarm rules), and asks before it replaces a file.
.TP
.B Link Health
Display > Link Health...: the eleven link counters, the packet log with its level (2 logs
nothing, 1 damaged frames, 0 every frame; back to 2 when the window closes), the frames per
second, the rates of CRC errors and sequence gaps, the age of the last good packet, and
Reset counters.
.TP
.B Choose Device
CommPort > Choose Device...: the serial devices present (from udev, with vendor, model and
serial number; the list follows hot\-plug), or any device path under Other path..., made
the COM port chosen under Open as and opened. Its link in the config folder leads to the
device's stable name in \fI/dev/serial/by\-id\fR where it has one.
.TP
.B Remote Stream
CommPort > Remote Stream...: a broker's URL (mqtt:// or mqtts://, with a user name but
never a password, which goes in its own field), the robots the broker holds a status for,
listed live and marked when their publisher has gone, and the name to watch. The dashboard
then shows that robot's stream in place of a port, as \fB\-\-remote\fR does: no COM port
is marked, the status line reads \fBremote\fR \fINAME\fR \fB@\fR \fIHOST:PORT\fR and the
state (receiving with the frames per second and the delay, no data, reconnecting or refused
with the reason), and the values look stale while the broker or the publisher is away.
Choosing a COM port goes back to the port. The URL and the name are remembered.
.TP
.B Orvane Robots
Display > Robots... or \fB\-\-robots\fR \fIURL\fR: every robot the broker holds a status for (and any whose
reads it carries), one row each, worst first (a critical alarm, a warning, offline or
silent, ok): name, team, channel, online or offline and for how long, battery and its trend
over the last five minutes, frames per second, lost or damaged frames a minute, the time
since the last read and the worst active alarm with its message. Rows with a critical alarm
are red, with a warning amber; the filter field keeps the rows whose name, team, link or
alarm holds its text. Each robot's reads go through a link of its own and the alarm rules
of its profile (the default rules without one); a critical alarm sends a desktop
notification naming the robot, which the same alarm of the same robot replaces when it fires
again. A double\-click or Enter opens a dashboard on that robot in a window of its own,
whose title names it (\fIremote NAME @ HOST\fR).
.TP
.B Profiles
A profile, \fI~/.config/orvane/profiles/NAME.ini\fR, holds a robot's labels, display
rate, port, plots, alarm rules and brokers, and the team numbers and remote names it is for;
it is a settings file with sections of its own, so File > Load Settings... takes it as it
is. The Profiles window (File > Profiles...) makes, copies, renames, deletes and exports them as settings files.
A dashboard puts its robot's profile in force as its packets' team (or the remote name it
watches) shows it; when the robot changes, or labels were edited and not saved, it asks first.
.TP
.B Share Stream
File > Share Stream...: publishes every read the dashboard receives to a broker under a
name (by default the team number of the packets), for other dashboards to watch; the item
then reads Stop Sharing and carries a check mark, and the status line ends in
\fBsharing as\fR \fINAME\fR (or \fBsharing: reconnecting\fR while the broker is away). The URL
and a name other than the team number are remembered; the password never is.
.TP
.B Plot
Display > Plot... opens a plot window; any number may be open. It draws the ticked signals
over the last 5 s to 10 min, from every accepted packet of the last 65536, in stacked lanes
or on one shared axis, with an automatic or a fixed Y range. Pause freezes the picture,
pointing at it reads the values of that moment, and Export PNG... and Export CSV... save
it. The plots open at the end are opened again at the next start.
.TP
.B Alarms
Display > Alarms...: the alarm rules of \fI~/.config/orvane/alarms.ini\fR (Add..., Edit...,
Remove, and each switched on or off; saved at once), the active alarms with Acknowledge and
Acknowledge All, the log of alarm events, a beep for critical alarms and Record on alarm,
which writes the N seconds before an alarm and until N seconds after the last one cleared
into \fI~/.local/share/orvane/recordings/alarm\-YYYY\-MM\-DD\-HHMMSS.pcap\fR. Active alarms
colour the status line (amber, or red for a critical one) and are listed in a strip under
the picture; a critical one also sends a desktop notification. Plots draw the rules'
levels and may trigger on a level or an alarm.
.TP
.B Record Stream
File > Record Stream... (Ctrl+R) asks for a capture file (offering
\fIorvane\-YYYY\-MM\-DD\-HHMMSS.pcap\fR in the recordings folder) and records every read of
the port from then on, also across a change of port; the item then reads Stop Recording
(Ctrl+R again), carries a check mark, and the status line ends with "\(bu REC \fIname
hh:mm:ss\fR". File > Keep Every Session (or \fB\-\-record\-all\fR for one run) records
each port session into the recordings folder as \fICOMn\-YYYY\-MM\-DD\-HHMMSS.pcap\fR and
removes the oldest of those past 2 GB (the preference \fBKeepSessionsLimitMB\fR).
.TP
.B Playback
File > Open Recording..., a capture dropped on the window, or a capture named on the
command line plays in the dashboard in place of the port or remote stream (which closes
until Back to Live opens it again). The status line reads
.I "playing FILE \(pc 00:12.3 of 02:31.0 \(pc 1\(mu"
and a transport bar under it steps, plays and pauses, sets the speed (0.1\(mu, 0.25\(mu,
0.5\(mu, 1\(mu, 2\(mu, 4\(mu, 8\(mu, 16\(mu or as fast as possible) and loop, and holds a
slider with the capture's time: markers show the damaged frames, the sequence gaps, where
the device was lost and came back, the start and end, the bookmarks and the alarms of
\fIFILE.pcap.marks\fR. Dragging on the slider (or I and O) picks a range for File > Export
Range..., which writes it as a capture or as the CSV of \fBorvane\-tool decode \-\-csv\fR.
Lamps, read\-outs, the stale look, Link Health and the plots all follow the position, on
the recording's own clock. View > Events lists every marker and alarm of the recording with
its time; a click (or Enter) on one of them, on an entry of the Alarms window's log or Link
Health's log, or on a marker listed under the Markers button's choices, goes to that moment.
An entry from outside the recording (the live stream, another recording) goes nowhere, and
the line under the list says so. File > Recent Recordings lists the last ten recordings made or
played, newest first; choosing one plays it.
.TP
.B Label editor
Opened by a double\-click on a label, with the label's text selected so that typing
replaces it (up to 128 characters). OK renames the label, Cancel keeps it; edited labels
are offered for saving when the program ends.
.TP
.B Welcome
Help > Product/Upgrade Info..., and at start\-up unless its box Don't show on start\-up was
ticked: what is new in this version and what is planned.
.TP
.B About
Help > About...: the program's name, its build and the credits.
.SH KEYS
.TP
.B Escape
In the dashboard, ends the program, as File > Exit (Ctrl+Q) and the window's close box do:
while a recording, a kept session, sharing or a playback runs, a box first asks whether to
stop it and quit (Enter keeps it running); when labels were edited, a box asks whether to
save them (OK opens Save Settings..., Cancel discards them); then the port is closed. In the
label editor, keeps the old label.
.TP
.BR F2 ", " Enter
On the label that has the keyboard focus, opens the label editor to rename it.
.TP
.BR Ctrl+O ", " Ctrl+S ", " Ctrl+R ", " F1 ", " F11
Open Recording..., Save Settings..., Record Stream... (and Stop Recording), Orvane Help,
Full Screen.
.TP
.B Double\-click
On a label of the dashboard, opens the label editor to rename it.
.TP
.BR Tab ", " Shift+Tab
Move the focus over the read\-outs and labels of the dashboard, panel by panel, and between
the controls of a dialog.
.TP
.B Enter
Ends nothing in the dashboard, so a stray key never ends it. In a dialog, presses its
default button (OK, Dismiss).
.TP
.B Space
While a recording plays in the dashboard: play or pause.
.TP
.BR Left ", " Right
One frame back or on (to the read that brought the packet before or after the one shown).
.TP
.BR Shift+Left ", " Shift+Right
Ten seconds back or on.
.TP
.BR Ctrl+Left ", " Ctrl+Right ", " [ ", " ]
The previous or next marker of the kinds the Markers button shows.
.TP
.BR Home ", " End
The recording's start or end.
.TP
.B M
A bookmark at the position, with an optional name, kept in \fIFILE.pcap.marks\fR.
.TP
.BR I ", " O
The start or the end of the range to export.
)roff";
}

std::string DashboardManReference() {
    std::string page = R"roff(.SH ENVIRONMENT
.TP
.B XDG_CONFIG_HOME
The folder in which the config folder \fIorvane\fR lies; used only when it is an absolute
path.
.TP
.B HOME
Without \fBXDG_CONFIG_HOME\fR, the config folder is \fI$HOME/.config/orvane\fR (and without
\fBHOME\fR, the same under the home directory of the user's password entry).
.TP
.B ORVANE_TRACE
1 writes the trace to standard error, as \fB\-\-trace\fR does; Qt's own messages go there too.
.TP
.BR DISPLAY ", " WAYLAND_DISPLAY
The X server or the Wayland compositor to draw on; Qt picks one of them. Without either,
and without \fBQT_QPA_PLATFORM\fR, the program says that it cannot open the display and
ends with status 1. \fB\-\-help\fR and \fB\-\-version\fR need neither.
.TP
.B ORVANE_MQTT_PASSWORD
The broker password of \fB\-\-remote\fR and of a broker URL with a user name given in a
window with its password field left empty, when \fB\-\-password\-file\fR names none. It is
taken out of the environment at start, so no program the dashboard starts inherits it, and is
never printed, logged or stored.
.TP
.B QT_QPA_PLATFORM
The Qt platform to draw on, in place of Qt's choice: \fBwayland\fR, \fBxcb\fR (X11 and
XWayland), or \fBoffscreen\fR, which runs the dashboard with no display at all.
.SH FILES
.TP
.I ./orvane.cfg
The settings file applied at start when the command line names no other: INI text with
the display rate (\fB[Display] SkipFrames\fR), the port (\fB[Comm] Port\fR) and the labels
(\fB[VUV.labels] 1201\fR to \fB1245\fR). A missing or unreadable file gives the defaults
and COM1.
.TP
.I *.cfg
Settings files of the same form, written by File > Save Settings... (also when the box at
exit saves edited labels) and read by File > Load Settings... or \fB\-\-settings\fR.
Saving changes only those keys and keeps every other line; it replaces the file in one
step, so a failed save leaves the old file whole.
.TP
.I $XDG_CONFIG_HOME/orvane/
The config folder (\fI~/.config/orvane\fR when \fBXDG_CONFIG_HOME\fR is not set), made
with mode 0700 when something is first written into it.
.TP
.I $XDG_CONFIG_HOME/orvane/orvane.conf
The preferences, INI text as Qt keeps it: \fBDontShowWelcomeVersion\fR (2 or more keeps
the welcome window from opening at start), \fBPlots\fR (the plot windows to open again),
\fBRemoteBroker\fR, \fBRemoteName\fR, \fBShareBroker\fR and \fBShareName\fR (the brokers
and names last watched and shared), \fBKeepEverySession\fR, \fBKeepSessionsLimitMB\fR,
\fB[RecentRecordings]\fR (File > Recent Recordings) and \fBWindowGeometry\fR. On the first
start without it, the values of an older \fIregistry.reg\fR beside it are taken over once;
that file is left as it was.
.TP
.I $XDG_CONFIG_HOME/orvane/ports/COMn
A symbolic link to the device that is COM\fIn\fR, written by Choose Device and by
\fBorvane\-tool simulate \-\-pty \-\-as COM\fR\fIn\fR; without it, COM\fIn\fR is
\fI/dev/ttyS<n\-1>\fR.
.TP
.I $XDG_DATA_HOME/orvane/recordings/
The recordings folder (by default \fI~/.local/share/orvane/recordings/\fR, mode 0700):
\fIorvane\-YYYY\-MM\-DD\-HHMMSS.pcap\fR as File > Record Stream... offers it,
\fICOMn\-\fR... for kept sessions and \fIalarm\-\fR... for recordings on alarm. Captures: pcap
files of link type 147 with one record per read of the port, which
\fBorvane\-tool replay\fR plays back and \fBorvane\-tool decode\fR reads.
.TP
.I FILE.pcap.marks
The marks of a capture, beside it: UTF\-8 text, the first line \fB# Orvane marks 1\fR, then
one mark a line, \fI<unix time in ns> <kind> <text>\fR, the kind \fBbookmark\fR,
\fBwarning\fR or \fBcritical\fR; an alarm that fires while a capture is being recorded is
added to its marks. Written whole in one step; the capture is never changed.
.SH EXAMPLES
)roff";
    page += ManParagraphs(kDashboardManExamples);
    page += ".SH SEE ALSO\n.BR orvane\\-tool (1)\n";
    return page;
}
