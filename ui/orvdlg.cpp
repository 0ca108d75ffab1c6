// OrvDlg: construction, initialisation, data exchange and the DashSink operations.
#include "ui/orvdlg.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "base/diag.h"
#include "platform/qt/bitmaps.h"
#include "platform/qt/data_exchange.h"
#include "platform/qt/menu_bar.h"
#include "platform/qt/read_only_field.h"
#include "platform/qt/ui_call_wake.h"
#include "res/templates.h"
#include "settings/startup_choices.h"
#include "ui/link_health_dlg.h"

namespace {

constexpr int kLedBitmapIds[] = {IDB_LED_GREY, IDB_LED_GREEN, IDB_LED_RED, IDB_LED_YELLOW, 0};

}  // namespace

OrvDlg::OrvDlg(QWidget* parent)
    : Dialog(FindDialogTemplate(IDD_ORVANE_DIALOG), parent),
      m_hIcon(LoadIconResource(IDR_MAINFRAME)),
      m_sink(*this, m_uiCalls),
      m_link(m_sink),
      m_plots(this, m_history,
              [this](int label) { return Dialog::GetDlgItemText(IDC_LABEL0 + label); }),
      m_panelInk(palette().color(QPalette::WindowText)),
      m_boxInk(Qt::black),
      m_staleInk(QColor(128, 128, 128)),
      m_repaints(kDisplayFrameMs, [this] { RepaintChanges(); }),
      m_repaintWake(new ThreadWake([this] { m_repaints.Request(0); }, this)),
      m_linkWatch(m_comm, *this, m_link, m_history, *this),
      m_comm(m_link, *this, &m_uiCalls),
      m_recording(m_comm, *this) {
    InstallUiCallWake(m_uiCalls, this);
    m_link.SetPacketHistory(&m_history);
}

OrvDlg::~OrvDlg() = default;

void OrvDlg::DoDataExchange(DataExchange& exchange) {
    exchange.Control(IDC_STATS, m_statsBox);
    exchange.Control(IDC_LOG, m_logList);
}

bool OrvDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    setWindowIcon(m_hIcon);  // large and small icon alike
    if (m_logList != nullptr) m_logList->clear();
    m_link.ResetStats();
    m_labelsModified = 0;
    // Framer, acceptance and decoder state (LED states 0, numeric cache -1) in one call; no
    // reader exists yet, so doing the decoder part here rather than after the bitmaps is
    // invisible.
    m_link.Init();
    m_link.set_verbosity(2);
    m_link.Log(":-)");
    if (WelcomeAtStartup()) OnProductInfo();
    LoadBitmaps();
    RecordPlaces();
    AddStatusLine();
    RunStartupSettingsChoice(*this, m_startup);
    m_linkWatch.Start(m_statusLine);
    // Once the window is up: the plots open over it, not before it.
    QTimer::singleShot(0, this, [this] { m_plots.Restore(); });
    return true;
}

void OrvDlg::AddStatusLine() {
    // Below the picture, so the picture and its controls keep their places; the window grows
    // by the line's height.
    m_statusLine = new QLabel(this);
    m_statusLine->setFont(QApplication::font());
    m_statusLine->setTextFormat(Qt::PlainText);
    m_statusLine->setContentsMargins(6, 2, 6, 2);
    // Its text changes several times a second: with a fixed size and its own background a new
    // text repaints the line alone, without laying out or painting the window beneath.
    m_statusLine->setText(QStringLiteral("COM1"));
    m_statusLine->setFixedSize(client()->width(), m_statusLine->sizeHint().height());
    m_statusLine->clear();
    m_statusLine->setAutoFillBackground(true);
    if (auto* box = qobject_cast<QBoxLayout*>(layout())) box->addWidget(m_statusLine);
}

void OrvDlg::LoadBitmaps() {
    if (!LoadBitmapResource(IDB_BG, m_bgBitmap)) Trace("OrvDlg: IDB_BG failed to load\n");
    for (int i = 0; kLedBitmapIds[i] != 0 && i < NLEDSTATES; ++i) {
        if (!LoadBitmapResource(kLedBitmapIds[i], m_ledBitmap[i]))
            Trace("OrvDlg::OnInitDialog failed loading LED bitmap %d\n", kLedBitmapIds[i]);
    }
    m_art.SetBitmaps(m_bgBitmap, m_ledBitmap);
    // The picture covers the whole client area, so Qt need not clear it before each paint.
    if (!m_bgBitmap.isNull()) client()->setAttribute(Qt::WA_OpaquePaintEvent);
}

void OrvDlg::RecordPlaces() {
    uint32_t existing = 0;
    for (int n = 0; n < NLEDS; ++n) {
        m_ledExists[n] = GetDlgItem(IDC_LED0 + n) != nullptr;
        m_ledRect[n] = ControlRect(IDC_LED0 + n);
        if (m_ledExists[n]) existing |= 1u << n;
    }
    m_sink.SetExistingLeds(existing);
    for (int k = 0; k < kReadouts; ++k)
        m_readout[k] = dynamic_cast<ReadOnlyField*>(GetDlgItem(IDC_FIELD0 + k));
    m_sink.SetReadouts(m_readout);
}

void OrvDlg::ShowControlText(int id, const char* text) { Dialog::SetDlgItemText(id, text); }

void OrvDlg::SetDlgItemText(int id, const char* text) { Dialog::SetDlgItemText(id, text); }

std::string OrvDlg::GetDlgItemText(int id) { return Dialog::GetDlgItemText(id); }

void OrvDlg::Log(const char* line) { m_sink.Log(line); }

void OrvDlg::AppendLogLine(const char* line) {
    if (m_logList == nullptr) return;
    m_logList->addItem(QString::fromUtf8(line));
    m_logList->setCurrentRow(m_logList->count() - 1);
}

void OrvDlg::OnDblClkLog() {
    if (m_logList != nullptr) m_logList->clear();
}

Menu* OrvDlg::GetMenu() { return menuBar(); }
