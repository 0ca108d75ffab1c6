// The Robots window's table: the overview's rows (robots/robot_board.h) as a Qt table model,
// worst first, with the filter applied, the rows of a critical alarm red and of a warning
// amber, offline ones greyed; and the delegate that draws a robot's battery trend as a small
// line in its cell. Window's thread only.
#pragma once

#include <QAbstractTableModel>
#include <QStyledItemDelegate>
#include <string>
#include <vector>

#include "robots/robot_board.h"

class RobotsTableModel : public QAbstractTableModel {
    Q_OBJECT

  public:
    enum Column : int {
        kColumnRobot,
        kColumnTeam,
        kColumnChannel,
        kColumnLink,
        kColumnBattery,
        kColumnTrend,
        kColumnFrames,
        kColumnLost,
        kColumnLastRead,
        kColumnAlarm,
        kColumnCount
    };

    using QAbstractTableModel::QAbstractTableModel;

    // Every robot, in the overview's order; the filter picks the rows shown.
    void SetRows(std::vector<RobotRow> rows);
    void SetFilter(const std::string& filter);
    // The robot of shown row `row`; null outside.
    const RobotRow* robot(int row) const;
    int RowOf(const std::string& name) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  private:
    void Show();

    std::vector<RobotRow> m_all;
    std::vector<RobotRow> m_shown;
    std::string m_filter;
};

class BatteryTrendDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
