#include "ui/robots_table.h"

#include <QColor>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "robots/robot_text.h"

namespace {

const QColor kCriticalRow(0xC6, 0x28, 0x28);
const QColor kWarningRow(0xFF, 0xB3, 0x00);
const QColor kOfflineText(0x80, 0x80, 0x80);
// The trend's scale: a battery between these shows from the cell's foot to its head.
constexpr float kTrendLowVolts = 9.5F;
constexpr float kTrendHighVolts = 13.0F;

QString Text(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void RobotsTableModel::SetRows(std::vector<RobotRow> rows) {
    m_all = std::move(rows);
    Show();
}

void RobotsTableModel::SetFilter(const std::string& filter) {
    m_filter = filter;
    Show();
}

void RobotsTableModel::Show() {
    std::vector<RobotRow> shown = FilterRows(m_all, m_filter);
    const bool sameRobots =
        std::equal(shown.begin(), shown.end(), m_shown.begin(), m_shown.end(),
                   [](const RobotRow& a, const RobotRow& b) { return a.name == b.name; });
    if (!sameRobots) {
        // Robots came, went or changed places: the view starts over (the window keeps the
        // current robot by its name).
        beginResetModel();
        m_shown = std::move(shown);
        endResetModel();
        return;
    }
    m_shown = std::move(shown);
    if (!m_shown.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
}

const RobotRow* RobotsTableModel::robot(int row) const {
    return row >= 0 && row < rowCount() ? &m_shown[static_cast<std::size_t>(row)] : nullptr;
}

int RobotsTableModel::RowOf(const std::string& name) const {
    for (std::size_t i = 0; i < m_shown.size(); ++i) {
        if (m_shown[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

int RobotsTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_shown.size());
}

int RobotsTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant RobotsTableModel::data(const QModelIndex& index, int role) const {
    const RobotRow* r = robot(index.row());
    if (r == nullptr) return {};
    switch (role) {
        case Qt::DisplayRole:
            switch (index.column()) {
                case kColumnRobot:
                    return Text(r->name);
                case kColumnTeam:
                    return r->team >= 0 ? QVariant(r->team) : QVariant(QStringLiteral("\u2014"));
                case kColumnChannel:
                    return r->channel >= 0 ? QVariant(r->channel)
                                           : QVariant(QStringLiteral("\u2014"));
                case kColumnLink:
                    return Text(RobotLinkText(*r));
                case kColumnBattery:
                    return Text(BatteryText(*r));
                case kColumnFrames:
                    return Text(FramesText(*r));
                case kColumnLost:
                    return Text(LostText(*r));
                case kColumnLastRead:
                    return Text(SinceReadText(*r));
                case kColumnAlarm:
                    return Text(r->hasAlarm
                                    ? r->alarmName +
                                          (r->alarmMessage.empty() ? "" : ": " + r->alarmMessage)
                                    : AlarmText(*r));
                default:
                    return {};
            }
        case Qt::ToolTipRole:
            if (index.column() == kColumnAlarm) return Text(AlarmText(*r));
            if (index.column() == kColumnLink && !r->publisherState.empty())
                return tr("The publisher says: %1").arg(Text(r->publisherState));
            return {};
        case Qt::TextAlignmentRole:
            if (index.column() == kColumnRobot || index.column() == kColumnLink ||
                index.column() == kColumnAlarm)
                return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        case Qt::BackgroundRole:
            if (r->rank == RobotRank::kCritical) return kCriticalRow;
            if (r->rank == RobotRank::kWarning) return kWarningRow;
            return {};
        case Qt::ForegroundRole:
            if (r->rank == RobotRank::kCritical) return QColor(Qt::white);
            if (r->rank == RobotRank::kWarning) return QColor(Qt::black);
            if (r->rank == RobotRank::kOffline) return kOfflineText;
            return {};
        default:
            return {};
    }
}

QVariant RobotsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case kColumnRobot:
            return tr("Robot");
        case kColumnTeam:
            return tr("Team");
        case kColumnChannel:
            return tr("Channel");
        case kColumnLink:
            return tr("Link");
        case kColumnBattery:
            return tr("Battery");
        case kColumnTrend:
            return tr("Last 5 min");
        case kColumnFrames:
            return tr("Frames/s");
        case kColumnLost:
            return tr("Lost/min");
        case kColumnLastRead:
            return tr("Last read");
        case kColumnAlarm:
            return tr("Alarm");
        default:
            return {};
    }
}

void BatteryTrendDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyledItemDelegate::paint(painter, option, index);
    const auto* model = qobject_cast<const RobotsTableModel*>(index.model());
    const RobotRow* r = model != nullptr ? model->robot(index.row()) : nullptr;
    if (r == nullptr || r->batteryTrend.empty()) return;
    const QRectF area = QRectF(option.rect).adjusted(4, 3, -4, -3);
    const double step = area.width() / double(std::max<std::size_t>(r->batteryTrend.size() - 1, 1));
    QPainterPath path;
    bool drawing = false;
    for (std::size_t i = 0; i < r->batteryTrend.size(); ++i) {
        const float volts = r->batteryTrend[i];
        if (volts < 0) {
            drawing = false;  // no packet then: a gap in the line
            continue;
        }
        const double share =
            std::clamp((volts - kTrendLowVolts) / (kTrendHighVolts - kTrendLowVolts), 0.0F, 1.0F);
        const QPointF point(area.left() + step * double(i), area.bottom() - share * area.height());
        if (drawing) {
            path.lineTo(point);
        } else {
            path.moveTo(point);
            path.lineTo(point + QPointF(0.5, 0));  // a lone step still shows as a dot
        }
        drawing = true;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QVariant ink = index.data(Qt::ForegroundRole);
    painter->setPen(QPen(ink.isValid() ? ink.value<QColor>() : option.palette.text().color(), 1.5));
    painter->drawPath(path);
    painter->restore();
}

QSize BatteryTrendDelegate::sizeHint(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    const QSize text = QStyledItemDelegate::sizeHint(option, index);
    return {option.fontMetrics.horizontalAdvance(QLatin1Char('0')) * 12, text.height()};
}
