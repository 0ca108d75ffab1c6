#include "ui/dashboard_sink.h"

#include <cstdio>
#include <cstring>

#include "base/diag.h"
#include "link/dash_link.h"

// The window-thread halves of the hand-offs.
struct DashboardSink::Calls {
    struct Text {
        DashboardSink* sink;
        int id;
        const char* text;
    };
    static void ShowText(void* context) {
        auto* call = static_cast<Text*>(context);
        call->sink->m_window.ShowControlText(call->id, call->text);
    }
    static void AppendLog(void* context) {
        auto* call = static_cast<Text*>(context);
        call->sink->m_window.AppendLogLine(call->text);
    }
    static void ApplyBatch(void* context) { static_cast<DashboardSink*>(context)->ApplyBatch(); }
};

void DashboardSink::SetLed(int id, int nColor) {
    const int n = id - IDC_LED0;
    if (n < 0 || n >= NLEDS || (m_existingLeds & (1u << n)) == 0) {
        Trace("ASSERT: ! wndLed, id=%d\n", id);
        return;
    }
    ORV_ASSERT(nColor >= 0 && nColor < NLEDSTATES);
    if (m_closed.load(std::memory_order_acquire)) return;
    // The lamp is painted from the recorded state, so one queued request serves every change
    // until the window's thread takes the mask.
    if (m_dirtyLeds.fetch_or(1u << n, std::memory_order_acq_rel) == 0) m_window.PostLampRepaint();
}

void DashboardSink::SetDlgItemInt(int id, unsigned value, bool isSigned) {
    char text[12];
    if (isSigned)
        std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
    else
        std::snprintf(text, sizeof text, "%u", value);
    SetDlgItemText(id, text);
}

void DashboardSink::SetDlgItemText(int id, const char* text) {
    if (m_batching && m_batchCount < kMaxFieldWrites &&
        std::strlen(text) < sizeof m_batch[0].text) {
        FieldWrite& write = m_batch[m_batchCount++];
        write.id = id;
        std::snprintf(write.text, sizeof write.text, "%s", text);
        return;
    }
    HandOverText(id, text);
}

void DashboardSink::HandOverText(int id, const char* text) {
    Calls::Text call{this, id, text};
    m_uiCalls.Call(&Calls::ShowText, &call);
}

void DashboardSink::SetStatsText(const char* text) { HandOverText(IDC_STATS, text); }

void DashboardSink::Log(const char* line) {
    // The trace copy was made by whoever formatted the line.
    Calls::Text call{this, IDC_LOG, line};
    m_uiCalls.Call(&Calls::AppendLog, &call);
}

void DashboardSink::BeginFieldUpdate() {
    // A packet's read-outs cost one round trip to the window's thread instead of up to 16.
    // On the window's thread itself there is nothing to save.
    if (m_uiCalls.IsOwnerThread()) return;
    m_batching = true;
    m_batchCount = 0;
}

void DashboardSink::EndFieldUpdate() {
    if (!m_batching) return;
    m_batching = false;
    if (m_batchCount > 0) m_uiCalls.Call(&Calls::ApplyBatch, this);
    m_batchCount = 0;
}

void DashboardSink::ApplyBatch() {
    for (int i = 0; i < m_batchCount; ++i) m_window.ShowControlText(m_batch[i].id, m_batch[i].text);
}
