// EventsWindow, "Orvane Events" (View > Events): every marker and alarm of the recording that
// plays, in time order, each with its time on the recording's clock ("00:12.3", as the
// transport shows it): the start and end, damaged frames, sequence gaps, the device lost and
// back, bookmarks, the alarms of its marks file and those fired while it played. A click or
// Enter on an entry seeks there. Empty while no recording plays.
//
// A modeless window owned by the main window, a view of the session's playback and alarms; it
// follows their signals. Window's thread only.
#pragma once

#include <QDialog>
#include <string>

class LinkSession;
class QLabel;
class QTableWidget;

class EventsWindow : public QDialog {
    Q_OBJECT

  public:
    EventsWindow(LinkSession& session, QWidget* parent);

    // Shows the window, or raises it.
    void Open();

    // The widgets, for the tests.
    QTableWidget* eventsTable() const { return m_events; }
    QLabel* seekNote() const { return m_seekNote; }

  private:
    void ShowEvents();

    LinkSession& m_session;
    std::string m_shownPath;  // the recording the table shows
    QLabel* m_title = nullptr;
    QTableWidget* m_events = nullptr;
    QLabel* m_seekNote = nullptr;
};
