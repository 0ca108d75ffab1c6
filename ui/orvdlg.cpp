// OrvDlg: construction, initialisation, data exchange and the DashSink operations.
#include "ui/orvdlg.h"

#include <QListWidget>
#include <QPlainTextEdit>
#include <cstdio>
#include <cstring>

#include "base/diag.h"
#include "settings/startup_choices.h"
#include "platform/qt/bitmaps.h"
#include "platform/qt/data_exchange.h"
#include "platform/qt/menu_bar.h"
#include "platform/qt/ui_call_wake.h"
#include "res/templates.h"

namespace {

// Longer than a reader's pass over one read, so one pass shows in one paint.
constexpr int kFieldPaintDelayMs = 4;
// One display frame at 60 Hz: the most often the dashboard repaints.
constexpr int kMinRepaintIntervalMs = 16;

constexpr int kLedBitmapIds[] = {IDB_LED_GREY, IDB_LED_GREEN, IDB_LED_RED, IDB_LED_YELLOW, 0};

}  // namespace

// The reader-side halves of the sink operations: each runs on the window's thread.
struct OrvDlgCalls {
    struct Text {
        OrvDlg* dlg;
        int id;
        const char* text;
    };
    static void SetText(void* context) {
        auto* call = static_cast<Text*>(context);
        call->dlg->SetControlText(call->id, call->text);
    }
    static void ApplyFields(void* context) { static_cast<OrvDlg*>(context)->ApplyFieldBatch(); }
    static void AppendLog(void* context) {
        auto* call = static_cast<Text*>(context);
        call->dlg->AppendLogLine(call->text);
    }
};

OrvDlg::OrvDlg(QWidget* parent)
    : Dialog(FindDialogTemplate(IDD_ORVANE_DIALOG), parent),
      m_hIcon(LoadIconResource(IDR_MAINFRAME)),
      m_link(*this),
      m_repaints(kMinRepaintIntervalMs, [this] { RepaintChanges(); }),
      m_comm(m_link, *this, &m_uiCalls) {
    InstallUiCallWake(m_uiCalls, this);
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
    RunWelcomeChoice(*this);
    LoadBitmaps();
    RecordLedPlaces();
    RunStartupSettingsChoice(*this);
    return true;
}

void OrvDlg::LoadBitmaps() {
    if (!LoadBitmapResource(IDB_BG, m_bgBitmap)) Trace("OrvDlg: IDB_BG failed to load\n");
    for (int i = 0; kLedBitmapIds[i] != 0 && i < NLEDSTATES; ++i) {
        if (!LoadBitmapResource(kLedBitmapIds[i], m_ledBitmap[i]))
            Trace("OrvDlg::OnInitDialog failed loading LED bitmap %d\n", kLedBitmapIds[i]);
    }
}

void OrvDlg::RecordLedPlaces() {
    for (int n = 0; n < NLEDS; ++n) {
        m_ledExists[n] = GetDlgItem(IDC_LED0 + n) != nullptr;
        m_ledRect[n] = ControlRect(IDC_LED0 + n);
    }
}

void OrvDlg::SetControlText(int id, const char* text) {
    // A reader's pass changes up to 16 read-outs one call at a time; their repaints are held
    // back briefly so the pass costs one paint, shared with its lamps, instead of one per field.
    if (id >= IDC_FIELD0 && id <= IDC_CHANNEL) {
        QWidget* field = GetDlgItem(id);
        if (field != nullptr && field->updatesEnabled()) {
            field->setUpdatesEnabled(false);
            m_heldFields.push_back(field);
            m_repaints.Request(kFieldPaintDelayMs);
        }
    }
    Dialog::SetDlgItemText(id, text);
}

void OrvDlg::SetDlgItemText(int id, const char* text) {
    if (m_batchingFields && m_fieldBatchCount < kMaxFieldWrites &&
        std::strlen(text) < sizeof m_fieldBatch[0].text) {
        FieldWrite& write = m_fieldBatch[m_fieldBatchCount++];
        write.id = id;
        std::snprintf(write.text, sizeof write.text, "%s", text);
        return;
    }
    OrvDlgCalls::Text call{this, id, text};
    m_uiCalls.Call(&OrvDlgCalls::SetText, &call);
}

void OrvDlg::SetDlgItemInt(int id, unsigned value, bool isSigned) {
    char text[12];
    if (isSigned)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    else
        std::snprintf(text, sizeof text, "%u", value);
    SetDlgItemText(id, text);
}

void OrvDlg::BeginFieldUpdate() {
    // A packet's read-outs cost one round trip to the window's thread instead of up to 16.
    // On the window's thread itself there is nothing to save.
    if (m_uiCalls.IsOwnerThread()) return;
    m_batchingFields = true;
    m_fieldBatchCount = 0;
}

void OrvDlg::EndFieldUpdate() {
    if (!m_batchingFields) return;
    m_batchingFields = false;
    if (m_fieldBatchCount > 0) m_uiCalls.Call(&OrvDlgCalls::ApplyFields, this);
    m_fieldBatchCount = 0;
}

void OrvDlg::ApplyFieldBatch() {
    for (int i = 0; i < m_fieldBatchCount; ++i)
        SetControlText(m_fieldBatch[i].id, m_fieldBatch[i].text);
}

void OrvDlg::SetStatsText(const char* text) { SetDlgItemText(IDC_STATS, text); }

std::string OrvDlg::GetDlgItemText(int id) { return Dialog::GetDlgItemText(id); }

void OrvDlg::Log(const char* line) {
    // The trace copy is made by whoever formatted the line (DashLink::Log).
    OrvDlgCalls::Text call{this, IDC_LOG, line};
    m_uiCalls.Call(&OrvDlgCalls::AppendLog, &call);
}

void OrvDlg::AppendLogLine(const char* line) {
    if (m_logList == nullptr) return;
    m_logList->addItem(QString::fromUtf8(line));
    m_logList->setCurrentRow(m_logList->count() - 1);
}

void OrvDlg::OnDblClkLog() {
    if (m_logList != nullptr) m_logList->clear();
}

Menu* OrvDlg::GetMenu() { return menuBar(); }
