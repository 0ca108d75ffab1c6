#include "ui/robots_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include "ui/broker_fields.h"

namespace {

constexpr int kRefreshMs = 1000;

}  // namespace

RobotsWindow::RobotsWindow(const MqttClientOptions& defaults, QWidget* parent)
    : QMainWindow(parent), m_defaults(defaults), m_trend(this) {
    setWindowTitle(tr("Orvane Robots"));
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);

    auto* brokerRow = new QHBoxLayout;
    auto* brokerLabel = new QLabel(tr("&Broker:"), central);
    m_broker = new QLineEdit(QString::fromStdString(kDefaultBrokerUrl), central);
    brokerLabel->setBuddy(m_broker);
    m_password = new QLineEdit(central);
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(tr("password, when the URL names a user"));
    m_watch = new QPushButton(tr("&Watch"), central);
    brokerRow->addWidget(brokerLabel);
    brokerRow->addWidget(m_broker, 3);
    brokerRow->addWidget(m_password, 2);
    brokerRow->addWidget(m_watch);
    layout->addLayout(brokerRow);

    auto* filterRow = new QHBoxLayout;
    auto* filterLabel = new QLabel(tr("&Filter:"), central);
    m_filter = new QLineEdit(central);
    m_filter->setPlaceholderText(tr("name, team, alarm, online, offline..."));
    m_filter->setClearButtonEnabled(true);
    filterLabel->setBuddy(m_filter);
    filterRow->addWidget(filterLabel);
    filterRow->addWidget(m_filter);
    layout->addLayout(filterRow);

    m_table = new QTableView(central);
    m_table->setModel(&m_model);
    m_table->setItemDelegateForColumn(RobotsTableModel::kColumnTrend, &m_trend);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->setAlternatingRowColors(false);
    m_table->setShowGrid(false);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(RobotsTableModel::kColumnAlarm,
                                                      QHeaderView::Stretch);
    layout->addWidget(m_table, 1);
    setCentralWidget(central);

    m_summary = new QLabel(tr("Not watching a broker."), this);
    statusBar()->addWidget(m_summary, 1);

    connect(m_watch, &QPushButton::clicked, this, [this] { OnWatch(); });
    connect(m_broker, &QLineEdit::returnPressed, this, [this] { OnWatch(); });
    connect(m_filter, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_model.SetFilter(text.toStdString()); });
    // A double-click, or Enter on the current row.
    connect(m_table, &QTableView::activated, this,
            [this](const QModelIndex& index) { OnActivated(index.row()); });
    m_refresh.setInterval(kRefreshMs);
    connect(&m_refresh, &QTimer::timeout, this, [this] { Refresh(); });
    resize(1100, 600);
}

RobotsWindow::~RobotsWindow() { m_overview.Stop(); }

bool RobotsWindow::Watch(const std::string& url, std::string& error) {
    MqttClientOptions client;
    if (!BrokerFromFields(url, m_password->text().toStdString(), m_defaults, client, nullptr,
                          error) ||
        !m_overview.Start(client, m_rules, error)) {
        m_watching = false;
        m_summary->setText(QString::fromStdString(error));
        return false;
    }
    m_broker->setText(QString::fromStdString(url));
    m_client = client;
    m_url = url;
    m_watching = true;
    m_model.SetRows({});
    Refresh();
    m_refresh.start();
    return true;
}

void RobotsWindow::OnWatch() {
    std::string error;
    Watch(m_broker->text().trimmed().toStdString(), error);
}

void RobotsWindow::OnActivated(int row) {
    const RobotRow* robot = m_model.robot(row);
    if (robot != nullptr && m_open) m_open(robot->name, m_client, m_url);
}

void RobotsWindow::Refresh() {
    if (!m_watching) return;
    RobotOverview::Snapshot s = m_overview.snapshot();
    m_notices.Take(m_overview.TakeAlarms());
    // The current robot stays current when the rows move.
    const RobotRow* current = m_model.robot(m_table->currentIndex().row());
    const std::string keep = current != nullptr ? current->name : std::string();
    const int column = std::max(m_table->currentIndex().column(), 0);
    const std::size_t robots = s.rows.size();
    int critical = 0;
    int offline = 0;
    for (const RobotRow& row : s.rows) {
        critical += row.rank == RobotRank::kCritical;
        offline += row.link != RobotLink::kOnline;
    }
    m_model.SetRows(std::move(s.rows));
    if (!keep.empty()) {
        const int row = m_model.RowOf(keep);
        if (row >= 0 && row != m_table->currentIndex().row())
            m_table->setCurrentIndex(m_model.index(row, column));
    }
    QString text = QString::fromStdString(m_url + ": " + MqttStatusText(s.connection));
    text += robots == 1 ? tr(" \u00B7 1 robot") : tr(" \u00B7 %1 robots").arg(robots);
    if (critical != 0) text += tr(", %1 critical").arg(critical);
    if (offline != 0) text += tr(", %1 not online").arg(offline);
    if (s.malformedStatuses != 0)
        text += tr(" \u00B7 status messages that did not read: %1").arg(s.malformedStatuses);
    if (s.ignoredRobots != 0) {
        text += tr(" \u00B7 %1 robots left out (the overview holds %2)")
                    .arg(s.ignoredRobots)
                    .arg(RobotBoard::kMaxRobots);
    }
    if (text != m_summary->text()) m_summary->setText(text);
}
