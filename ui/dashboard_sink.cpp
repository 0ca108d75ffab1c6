#include "ui/dashboard_sink.h"

#include <QString>
#include <cstdio>

#include "base/diag.h"
#include "platform/qt/read_only_field.h"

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
};

void DashboardSink::SetReadouts(ReadOnlyField* const (&readouts)[kReadouts]) {
    for (int k = 0; k < kReadouts; ++k) m_readouts[k] = readouts[k];
}

DashboardSink::Changes DashboardSink::TakeChanges() {
    Changes changes;
    changes.leds = m_dirtyLeds.exchange(0, std::memory_order_seq_cst);
    changes.readouts = m_dirtyReadouts.exchange(0, std::memory_order_seq_cst);
    if (changes.leds != 0 || changes.readouts != 0) return changes;
    // Nothing new: from now on the next change asks again. A change made just before that
    // saw the request still standing and asked nothing, so look once more. The masks and the
    // request are all sequentially consistent: either this second look sees a change, or
    // the reader that made it sees the request withdrawn and asks.
    m_repaintAsked.store(false, std::memory_order_seq_cst);
    changes.leds = m_dirtyLeds.exchange(0, std::memory_order_seq_cst);
    changes.readouts = m_dirtyReadouts.exchange(0, std::memory_order_seq_cst);
    if (changes.leds != 0 || changes.readouts != 0)
        m_repaintAsked.store(true, std::memory_order_seq_cst);
    return changes;
}

void DashboardSink::AskForRepaint() {
    if (m_closed.load(std::memory_order_acquire)) return;
    if (!m_repaintAsked.exchange(true, std::memory_order_seq_cst)) m_window.PostRepaint();
}

void DashboardSink::SetLed(int id, int nColor) {
    const int n = id - IDC_LED0;
    if (n < 0 || n >= NLEDS || (m_existingLeds & (1u << n)) == 0) {
        Trace("ASSERT: ! wndLed, id=%d\n", id);
        return;
    }
    ORV_ASSERT(nColor >= 0 && nColor < NLEDSTATES);
    // The lamp is painted from the recorded state, so one request serves every change until
    // the window takes the mask.
    m_dirtyLeds.fetch_or(1u << n, std::memory_order_seq_cst);
    AskForRepaint();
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
    const int k = id - IDC_FIELD0;
    ReadOnlyField* readout = k >= 0 && k < kReadouts ? m_readouts[k] : nullptr;
    if (readout == nullptr) {
        HandOverText(id, text);
        return;
    }
    // The control holds the text from here on, for every thread that reads it; the window
    // only has to draw it.
    if (!readout->setText(QString::fromUtf8(text))) return;
    m_dirtyReadouts.fetch_or(1u << k, std::memory_order_seq_cst);
    AskForRepaint();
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
