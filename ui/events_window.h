// EventsWindow, "Orvane Events" (View > Events): every marker and alarm of the recording that
// plays, in time order, each with its time on the recording's clock ("00:12.3", as the
// transport shows it): the start and end, damaged frames, sequence gaps, the device lost and
// back, bookmarks, the alarms of its marks file and those fired while it played. A click or
// Enter on an entry seeks there. Boxes above the list pick the kinds it shows (the Markers
// menu's groups), all at first. Empty while no recording plays.
//
// A modeless window owned by the main window, a view of the session's playback and alarms; it
// follows their signals. Window's thread only.
#pragma once

#include <QDialog>
#include <cstdint>
#include <string>
#include <vector>

class LinkSession;
class QCheckBox;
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
    // One box a group of kMarkerGroups (ui/marker_groups.h), in its order.
    const std::vector<QCheckBox*>& kindBoxes() const { return m_kindBoxes; }

  private:
    void ShowEvents();
    // The PlaybackMarkers kinds of the boxes checked.
    uint32_t ShownKinds() const;

    LinkSession& m_session;
    std::string m_shownPath;  // the recording the table shows
    QLabel* m_title = nullptr;
    std::vector<QCheckBox*> m_kindBoxes;
    QTableWidget* m_events = nullptr;
    QLabel* m_seekNote = nullptr;
};
