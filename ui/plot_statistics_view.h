// The statistics under a plot: one row per plotted signal with its minimum, maximum and mean
// over the range shown, and a lamp's time on (plot_statistics.h works them out), and a button
// that copies them as text. The plot window refills it whenever the range moves.
// Window's thread only.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "ui/plot_statistics.h"

class QPushButton;
class QTableWidget;

class PlotStatisticsView : public QWidget {
    Q_OBJECT

  public:
    explicit PlotStatisticsView(QWidget* parent = nullptr);

    // The lanes' figures under `names` (one per lane), over a range `spanNs` long that
    // `rangeText` names ("12:03:04.500 to 12:04:04.500").
    void Show(const std::vector<LaneStatistics>& lanes, const QStringList& names, int64_t spanNs,
              const QString& rangeText);

    QTableWidget* table() const { return m_table; }
    QPushButton* copyButton() const { return m_copy; }
    // What Copy Statistics puts on the clipboard: the range, a header and a tab-separated line
    // per lane.
    const QString& text() const { return m_text; }

  private:
    void SetCell(int row, int column, const QString& text);

    QTableWidget* m_table = nullptr;
    QPushButton* m_copy = nullptr;
    QString m_text;
};
