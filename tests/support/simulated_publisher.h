// The simulator's stream published to a broker at the line rate, as `orvane-tool publish
// --simulate` does, in the test's own process. Header only: the tests that use it link the
// remote publisher and the simulator already.
#pragma once

#include <string>
#include <utility>

#include "comm/remote_publisher.h"
#include "tools/publish_sources.h"

class SimulatedPublisher : public ReadReceiver {
  public:
    ~SimulatedPublisher() override { Stop(); }
    bool Start(PublisherOptions options, std::string& error) {
        if (!publisher.Start(std::move(options), error)) return false;
        SourceEnd ended;
        if (m_line.Start(*this, ended)) return true;
        error = ended.what;
        return false;
    }
    void Stop() {
        m_line.Stop();
        publisher.Stop();
    }
    void OnRead(const SourceRead& read) override { publisher.OnRead(read); }
    void OnSourceEnded(const SourceEnd&) override {}

    RemotePublisher publisher;

  private:
    SimulatedSource m_line;
};
