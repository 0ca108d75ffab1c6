// LinkHealthDlg, "Orvane Link Health" (Display > Link Health...): the link's statistics text
// with all eleven counters, the packet log (the main window's hidden log list, shown) with a
// choice of its verbosity, frames per second, the CRC-error and sequence-gap rates, the time
// since the last accepted packet, and "Reset counters". It reads what the link keeps anyway
// on a 4 Hz timer of its own, and follows the hidden log list's additions.
//
// A modeless window owned by the main window, which outlives it with the link, the log list
// and the watch. While it is open the user may raise the log's verbosity; closing it puts the
// level back to 2, the level the dashboard runs at. Window's thread only.
#pragma once

#include <QDialog>
#include <QTimer>

class DashLink;
class LinkWatch;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;

class LinkHealthDlg : public QDialog {
  public:
    LinkHealthDlg(DashLink& link, const LinkWatch& watch, QListWidget* logList, QWidget* parent);

    // Shows the window (or raises it) and starts its refresh.
    void Open();

  protected:
    void hideEvent(QHideEvent* event) override;

  private:
    void Refresh();
    void CopyLog();
    void OnResetCounters();

    DashLink& m_link;
    const LinkWatch& m_watch;
    QListWidget* const m_sourceLog;  // the main window's log list; null when it has none

    QPlainTextEdit* m_statsText;
    QLabel* m_rates;
    QComboBox* m_verbosity;
    QListWidget* m_log;
    QTimer m_refresh;
};
