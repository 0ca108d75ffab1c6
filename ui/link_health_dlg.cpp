/*
 * Shows a link's counters, rates and log lines in a window that can be hidden and opened again.
 * The constructor builds the widgets and connects the source log's model; Open fills them from the
 * current state and starts the timer, which then calls Refresh. The log is not polled: inserted
 * rows are appended as they come, and a removal or reset makes CopyLog rebuild the whole copy.
 * Hiding the window stops the timer and lowers the link's verbosity again, so the next Open must
 * bring everything up to date.
 */
#include "ui/link_health_dlg.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

#include "link/dash_link.h"
#include "ui/link_watch.h"

namespace {

constexpr int kRefreshMs = 250;
constexpr int kRunningVerbosity = 2;

}  // namespace

LinkHealthDlg::LinkHealthDlg(DashLink& link, const LinkWatch& watch, QListWidget* logList,
                             QWidget* parent)
    : QDialog(parent), m_link(link), m_watch(watch), m_sourceLog(logList) {
    setWindowTitle(QStringLiteral("Orvane Link Health"));
    auto* layout = new QVBoxLayout(this);

    m_statsText = new QPlainTextEdit(this);
    m_statsText->setReadOnly(true);
    m_statsText->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_statsText->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // The height and the tab width are measured from the font, so the fixed-width font has to be
    // set before them. The box is four lines high, and a tab stop is 18 spaces wide.
    m_statsText->setFixedHeight(m_statsText->fontMetrics().lineSpacing() * 4);
    m_statsText->setTabStopDistance(m_statsText->fontMetrics().horizontalAdvance(QLatin1Char(' ')) *
                                    18);
    layout->addWidget(m_statsText);

    m_rates = new QLabel(this);
    m_rates->setTextFormat(Qt::PlainText);
    layout->addWidget(m_rates);

    auto* form = new QFormLayout;
    m_verbosity = new QComboBox(this);
    m_verbosity->addItem(QStringLiteral("2: nothing"), 2);
    m_verbosity->addItem(QStringLiteral("1: damaged frames"), 1);
    m_verbosity->addItem(QStringLiteral("0: every frame"), 0);
    form->addRow(QStringLiteral("Packet log:"), m_verbosity);
    layout->addLayout(form);
    // `activated` fires only for a choice by the user, so Open can set the current row without
    // writing to the link. The level comes from the item's data because the rows run the other
    // way: row 0 holds level 2.
    QObject::connect(m_verbosity, &QComboBox::activated, this, [this](int index) {
        m_link.set_verbosity(m_verbosity->itemData(index).toInt());
    });

    m_log = new QListWidget(this);
    m_log->setSelectionMode(QAbstractItemView::NoSelection);
    m_log->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    m_log->setMinimumSize(520, 200);
    layout->addWidget(m_log);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    QPushButton* reset =
        buttons->addButton(QStringLiteral("Reset counters"), QDialogButtonBox::ActionRole);
    reset->setAutoDefault(false);  // Enter must not zero the counters
    QObject::connect(reset, &QPushButton::clicked, this, [this] { OnResetCounters(); });
    QObject::connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    layout->addWidget(buttons);

    if (m_sourceLog != nullptr) {
        QAbstractItemModel* model = m_sourceLog->model();
        QObject::connect(model, &QAbstractItemModel::rowsInserted, this,
                         [this](const QModelIndex&, int first, int last) {
                             // Rows that arrive while the window is hidden are skipped here; Open
                             // copies the complete list before showing it.
                             if (!isVisible()) return;
                             for (int row = first; row <= last; ++row)
                                 m_log->addItem(m_sourceLog->item(row)->text());
                             m_log->scrollToBottom();
                         });
        QObject::connect(model, &QAbstractItemModel::modelReset, this, [this] { CopyLog(); });
        // After a removal the copy's rows no longer match the source's, so the copy is made again
        // from the start.
        QObject::connect(model, &QAbstractItemModel::rowsRemoved, this, [this] { CopyLog(); });
    }
    m_refresh.setInterval(kRefreshMs);
    QObject::connect(&m_refresh, &QTimer::timeout, this, [this] { Refresh(); });
}

void LinkHealthDlg::Open() {
    // Only a hidden window needs filling and its timer started; one already visible is just
    // raised, with its log and scroll position left alone.
    if (!isVisible()) {
        m_verbosity->setCurrentIndex(m_verbosity->findData(m_link.verbosity()));
        CopyLog();
        Refresh();
        m_refresh.start();
    }
    show();
    raise();
    activateWindow();
}

void LinkHealthDlg::hideEvent(QHideEvent* event) {
    m_refresh.stop();
    // At levels below 2 every damaged (or every) frame costs a log line; nobody reads them now.
    m_link.set_verbosity(kRunningVerbosity);
    QDialog::hideEvent(event);
}

void LinkHealthDlg::CopyLog() {
    m_log->clear();
    // With no source log the list simply stays empty.
    if (m_sourceLog == nullptr) return;
    for (int row = 0; row < m_sourceLog->count(); ++row)
        m_log->addItem(m_sourceLog->item(row)->text());
    m_log->scrollToBottom();
}

void LinkHealthDlg::Refresh() {
    char stats[1024];
    m_link.FormatStatsText(stats);
    // The text box hands its text back with plain \n line ends, so with \r\n left in, the
    // comparison below would find a difference on every refresh.
    const QString text =
        QString::fromUtf8(stats).replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Setting the text drops the user's selection and scroll position, so it is done only when the
    // text has changed.
    if (m_statsText->toPlainText() != text) m_statsText->setPlainText(text);

    const LinkMeter& meter = m_watch.meter();
    char since[48];
    // A negative time means no packet has been accepted yet. Otherwise the age is converted from
    // nanoseconds: 2,500,000,000 shows as "2.5 s ago".
    if (m_watch.lastAcceptNs() < 0) {
        std::snprintf(since, sizeof since, "none yet");
    } else {
        std::snprintf(since, sizeof since, "%.1f s ago",
                      (LinkWatch::NowNs() - m_watch.lastAcceptNs()) / 1e9);
    }
    char rates[256];
    std::snprintf(rates, sizeof rates,
                  "Frames: %.1f/s    CRC errors: %.2f/s    Sequence gaps: %.2f/s\n"
                  "Last accepted packet: %s",
                  meter.FramesPerSecond(), meter.RatePerSecond(&LinkMeter::Sample::badCk),
                  meter.RatePerSecond(&LinkMeter::Sample::wrongSeq), since);
    m_rates->setText(QString::fromUtf8(rates));
}

void LinkHealthDlg::OnResetCounters() {
    m_link.ResetStats();
    // Shows the reset counters at once instead of at the next timer tick, up to 250 ms later.
    Refresh();
}
