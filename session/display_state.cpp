#include "session/display_state.h"

#include <cstdio>
#include <cstring>

#include "platform/clock.h"

DisplayState::Changes DisplayState::TakeChanges() {
    // Withdrawn first: a change made from here on asks again. The masks and the request are
    // all sequentially consistent, so a change either is in the masks taken below or sees
    // the request withdrawn and asks; at worst a change just before the take asks for a look
    // that finds nothing.
    m_lookAsked.store(false, std::memory_order_seq_cst);
    Changes changes;
    changes.leds = m_dirtyLeds.exchange(0, std::memory_order_seq_cst);
    changes.readouts = m_dirtyReadouts.exchange(0, std::memory_order_seq_cst);
    return changes;
}

std::vector<LogLine> DisplayState::TakeLogLines(uint64_t& lost) {
    // Withdrawn first: a line pushed after the take below asks again.
    m_logAsked.store(false, std::memory_order_seq_cst);
    std::vector<LogLine> lines;
    MutexLock lock(m_logMutex);
    lines.assign(std::make_move_iterator(m_log.begin()), std::make_move_iterator(m_log.end()));
    m_log.clear();
    lost = m_logLost;
    m_logLost = 0;
    return lines;
}

std::string DisplayState::ReadoutText(int readout) const {
    if (readout < 0 || readout >= kReadoutCount) return {};
    MutexLock lock(m_textMutex);
    return m_text[readout];
}

bool DisplayState::AskForLook() {
    if (m_closed.load(std::memory_order_acquire)) return false;
    if (m_lookAsked.exchange(true, std::memory_order_seq_cst) || !m_wake) return false;
    m_wake();
    return true;
}

void DisplayState::NoteChange() {
    if (m_inRead) {
        // Asked for once the read is in: waking the window at the first packet of a read
        // could have it paint that one and hold the read's next packet a display frame.
        m_readChanged = true;
        return;
    }
    AskForLook();
}

int DisplayState::LampColor(int led) const {
    if (led < 0 || led >= kLedCount) return kLedGrey;
    return m_ledColor[led].load(std::memory_order_relaxed);
}

void DisplayState::ShowLed(int led, int color) {
    if (led < 0 || led >= kLedCount) return;
    // Recorded before the bit is set: the paint that takes the mask draws this colour or a
    // newer one, and one look serves every change until the owner takes the mask.
    m_ledColor[led].store(static_cast<uint8_t>(color), std::memory_order_relaxed);
    m_dirtyLeds.fetch_or(1u << led, std::memory_order_seq_cst);
    NoteChange();
}

void DisplayState::ShowNumber(int readout, unsigned value) {
    char text[kTextSize];
    std::snprintf(text, sizeof text, "%u", value);
    SetReadout(readout, text);
}

void DisplayState::ShowVoltage(const char* text) { SetReadout(kReadoutVoltage, text); }

void DisplayState::SetReadout(int readout, const char* text) {
    if (readout < 0 || readout >= kReadoutCount) return;
    {
        MutexLock lock(m_textMutex);
        std::snprintf(m_text[readout], kTextSize, "%s", text);
    }
    m_dirtyReadouts.fetch_or(1u << readout, std::memory_order_seq_cst);
    NoteChange();
}

void DisplayState::Log(const char* line) {
    LogLine entry{RealtimeNs(), line, m_readNs};
    {
        MutexLock lock(m_logMutex);
        if (m_log.size() >= kMaxQueuedLines) {
            m_log.pop_front();
            ++m_logLost;
        }
        m_log.push_back(std::move(entry));
    }
    if (m_closed.load(std::memory_order_acquire)) return;
    if (!m_logAsked.exchange(true, std::memory_order_seq_cst) && m_wake) m_wake();
}
