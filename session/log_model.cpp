#include "session/log_model.h"

#include <time.h>

#include <cstdio>

#include "platform/clock.h"

void LogModel::Append(std::vector<LogLine> lines) {
    if (lines.empty()) return;
    // Only the newest kCapacity of a long batch can stay.
    const std::size_t skip = lines.size() > kCapacity ? lines.size() - kCapacity : 0;
    const int incoming = static_cast<int>(lines.size() - skip);
    // With 4990 lines held and 30 coming in, overflow is 20 and rows 0 to 19 go. As incoming is at
    // most kCapacity, overflow never exceeds the lines held.
    const int overflow = static_cast<int>(m_lines.size()) + incoming - kCapacity;
    if (overflow > 0) {
        beginRemoveRows(QModelIndex(), 0, overflow - 1);
        m_lines.erase(m_lines.begin(), m_lines.begin() + overflow);
        endRemoveRows();
    }
    // Taken after the trim, since the removal has shifted the rows.
    const int first = static_cast<int>(m_lines.size());
    beginInsertRows(QModelIndex(), first, first + incoming - 1);
    for (std::size_t i = skip; i < lines.size(); ++i) m_lines.push_back(std::move(lines[i]));
    endInsertRows();
}

void LogModel::Append(int64_t unixTimeNs, std::string text, int64_t streamNs) {
    std::vector<LogLine> one;
    one.push_back({unixTimeNs, std::move(text), streamNs});
    Append(std::move(one));
}

void LogModel::TakeFrom(DisplayState& display) {
    uint64_t lost = 0;
    std::vector<LogLine> lines = display.TakeLogLines(lost);
    if (lost > 0) {
        lines.insert(lines.begin(), LogLine{lines.empty() ? RealtimeNs() : lines.front().unixTimeNs,
                                            std::to_string(lost) +
                                                " packet-log lines lost (the log fell behind)"});
    }
    Append(std::move(lines));
}

void LogModel::Clear() {
    beginResetModel();
    m_lines.clear();
    endResetModel();
}

QString LogModel::LineText(int row) const {
    if (row < 0 || row >= static_cast<int>(m_lines.size())) return {};
    const LogLine& line = m_lines[static_cast<std::size_t>(row)];
    const time_t seconds = static_cast<time_t>(line.unixTimeNs / 1'000'000'000);
    struct tm local {};
    ::localtime_r(&seconds, &local);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d:%02d:%02d.%03d  ", local.tm_hour, local.tm_min,
                  local.tm_sec, static_cast<int>(line.unixTimeNs / 1'000'000 % 1000));
    return QString::fromLatin1(stamp) + QString::fromUtf8(line.text);
}

const std::string& LogModel::EventText(int row) const {
    // Static, because the caller gets a reference that must outlive this call.
    static const std::string kNone;
    if (row < 0 || row >= static_cast<int>(m_lines.size())) return kNone;
    return m_lines[static_cast<std::size_t>(row)].text;
}

int64_t LogModel::StreamTime(int row) const {
    if (row < 0 || row >= static_cast<int>(m_lines.size())) return -1;
    return m_lines[static_cast<std::size_t>(row)].streamNs;
}

int LogModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : static_cast<int>(m_lines.size());
}

QVariant LogModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || role != Qt::DisplayRole) return {};
    return LineText(index.row());
}
