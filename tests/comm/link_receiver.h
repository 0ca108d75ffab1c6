// What the session's receive path does, for the tests of sources without a session: every
// read to an optional tap, then through a link into the given sink; the end a source reports.
// Called on the source's thread; the link's counters may be read from any thread.
#pragma once

#include <atomic>
#include <string>

#include "comm/read_source.h"
#include "link/dash_link.h"

class LinkReceiver : public ReadReceiver {
  public:
    explicit LinkReceiver(DashSink& sink, ReadTap* tap = nullptr) : m_link(sink), m_tap(tap) {}

    void OnRead(const SourceRead& read) override {
        if (m_tap != nullptr) m_tap->OnRead(read);
        m_link.NoteRead(read.count);
        m_link.RxProcessBytes(static_cast<int>(read.count), read.bytes);
    }
    void OnLineErrors(uint32_t flags) override { m_link.RxProcessError(flags); }
    void OnSourceEnded(const SourceEnd& end) override {
        m_endError.store(end.error);
        m_ended.store(true);
    }

    DashLink& link() { return m_link; }
    bool ended() const { return m_ended.load(); }
    int endError() const { return m_endError.load(); }

  private:
    DashLink m_link;
    ReadTap* m_tap;
    std::atomic<bool> m_ended{false};
    std::atomic<int> m_endError{0};
};
