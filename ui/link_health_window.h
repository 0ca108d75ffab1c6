// LinkHealthWindow, "Orvane Link Health" (Display > Link Health...): the link's eleven
// counters, each with a tooltip that says what it counts; frames per second, the CRC-error and
// sequence-gap rates and the time since the last accepted packet; while a remote stream is
// watched, its messages, gaps, malformed messages and delay; the link's event log with
// local times (selectable, Ctrl+C copies the selection; a click or Enter on a line seeks the
// recording that plays to its moment); the packet log's level; and "Reset
// counters". A view of the session: it reads the counters on a 4 Hz timer of its own while it
// is shown, and shows the session's log model as it grows.
//
// A modeless window owned by the main window; the session outlives it. While it is open the
// user may raise the packet log's level; closing it puts the level back to 2, the level the
// dashboard runs at. Window's thread only.
#pragma once

#include <QDialog>
#include <QTimer>

#include "session/link_session.h"

class LinkSession;
class QComboBox;
class QLabel;
class QListView;

class LinkHealthWindow : public QDialog {
    Q_OBJECT

  public:
    LinkHealthWindow(LinkSession& session, QWidget* parent);

    // Shows the window (or raises it) and starts its refresh.
    void Open();

    // The widgets, for the tests.
    QLabel* counterValue(int which) const { return m_counters[which]; }
    QLabel* rates() const { return m_rates; }
    QLabel* remoteFigures() const { return m_remote; }
    QListView* logView() const { return m_log; }
    QComboBox* levelBox() const { return m_verbosity; }
    QLabel* seekNote() const { return m_seekNote; }
    // The selected log lines, one per line, as Ctrl+C copies them.
    QString SelectedLogText() const;

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void Refresh();
    void RefreshRemote();
    void CopySelection();

    LinkSession& m_session;
    QLabel* m_counters[kStatCount] = {};
    QLabel* m_rates;
    QLabel* m_remote;
    QComboBox* m_verbosity;
    QListView* m_log;
    QLabel* m_seekNote;
    QTimer m_refresh;
};
