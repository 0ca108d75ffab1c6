// The link's events with their times, for Link Health: opened, lost, reconnecting and
// reopened ports, damaged frames and why (at the packet log's levels that write them),
// counters reset. A ring of the newest kCapacity lines, so a log at its most talkative level
// never grows without end; lines are appended in batches.
//
// Owner's thread (the window's) only.
#pragma once

#include <QAbstractListModel>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "session/display_state.h"

class LogModel : public QAbstractListModel {
  public:
    static constexpr int kCapacity = 5000;

    using QAbstractListModel::QAbstractListModel;

    // Appends lines, oldest first; the oldest held go when the ring is full.
    void Append(std::vector<LogLine> lines);
    void Append(int64_t unixTimeNs, std::string text, int64_t streamNs = -1);
    // Appends the packet-log lines `display` queued, after a line that says how many were lost
    // when its queue overflowed.
    void TakeFrom(DisplayState& display);
    void Clear();

    // "14:03:07.125  opened /dev/ttyUSB0 at 19200 8N1": the local time and the event.
    QString LineText(int row) const;
    // The event alone, without its time.
    const std::string& EventText(int row) const;
    // The moment on the stream's clock the line tells of (LogLine::streamNs); -1 for none.
    int64_t StreamTime(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

  private:
    std::deque<LogLine> m_lines;
};
