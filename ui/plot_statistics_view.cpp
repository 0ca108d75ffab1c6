#include "ui/plot_statistics_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace {

constexpr int kVisibleRows = 4;

}  // namespace

PlotStatisticsView::PlotStatisticsView(QWidget* parent) : QWidget(parent) {
    m_table = new QTableWidget(0, 5);
    m_table->setHorizontalHeaderLabels(
        {tr("Signal"), tr("Min"), tr("Max"), tr("Mean"), tr("Time on")});
    m_table->verticalHeader()->hide();
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setSelectionMode(QAbstractItemView::NoSelection);
    m_table->setFocusPolicy(Qt::NoFocus);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 5; ++c) {
        m_table->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    }
    m_table->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    m_table->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_table->setToolTip(
        tr("Over the range shown: a lamp's time on, and each signal's lowest, "
           "highest and mean value over the packets in view"));

    m_copy = new QPushButton(tr("&Copy Statistics"));
    connect(m_copy, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(m_text); });
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_copy);
    buttons->addStretch(1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table, 1);
    layout->addLayout(buttons);
}

void PlotStatisticsView::SetCell(int row, int column, const QString& text) {
    QTableWidgetItem* item = m_table->item(row, column);
    if (item == nullptr) {
        item = new QTableWidgetItem;
        if (column > 0) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_table->setItem(row, column, item);
    }
    // Only a change is written: the view refills the table at every step of the range.
    if (item->text() != text) item->setText(text);
}

void PlotStatisticsView::Show(const std::vector<LaneStatistics>& lanes, const QStringList& names,
                              int64_t spanNs, const QString& rangeText) {
    const int rows = static_cast<int>(lanes.size());
    if (m_table->rowCount() != rows) {
        m_table->setRowCount(rows);
        // Every lane's row shows, up to a few; more scroll, so the plot keeps its room.
        m_table->setFixedHeight(m_table->horizontalHeader()->sizeHint().height() +
                                std::min(rows, kVisibleRows) *
                                    m_table->verticalHeader()->defaultSectionSize() +
                                2 * m_table->frameWidth());
    }
    setVisible(rows > 0);
    std::vector<std::string> plainNames;
    for (int r = 0; r < rows; ++r) {
        const LaneStatisticsText t =
            FormatLaneStatistics(lanes[static_cast<std::size_t>(r)], spanNs);
        const QString name = r < names.size() ? names[r] : QString();
        plainNames.push_back(name.toStdString());
        SetCell(r, 0, name);
        SetCell(r, 1, QString::fromStdString(t.min));
        SetCell(r, 2, QString::fromStdString(t.max));
        SetCell(r, 3, QString::fromStdString(t.mean));
        SetCell(r, 4, QString::fromStdString(t.timeOn));
    }
    m_text = QString::fromStdString(
        PlotStatisticsText(lanes, plainNames, spanNs, rangeText.toStdString()));
    m_copy->setEnabled(rows > 0);
}
