#include "session/remote_watch.h"

#include <cstdio>
#include <utility>

#include "session/link_status.h"

std::string RemoteStatusLineText(const RemoteLine& line) {
    std::string text = line.title + " \u00b7 ";
    const bool receiving = line.state == "receiving";
    // The source calls a publisher quiet only after three seconds; the picture turns stale
    // after one, and the line says so from then on, as a port's does.
    if ((receiving && line.stale) || line.state == "no data") {
        char quiet[48];
        // Whole seconds, rounded down: 3.9 s reads as 3 s.
        std::snprintf(quiet, sizeof quiet, "no data for %lld s",
                      static_cast<long long>(line.quietForNs / kSecondNs));
        return text + quiet;
    }
    // A longer wording such as "no data: publisher offline" does not equal "no data" and passes
    // through here as it is.
    if (!receiving) return text + line.state;
    char figures[64];
    std::snprintf(figures, sizeof figures, "receiving \u00b7 %.1f frames/s", line.framesPerSecond);
    text += figures;
    if (line.hasDelay) text += " \u00b7 " + DelayText(line.delayNs);
    // Two damaged and three gaps read "5 lost or damaged/min"; two damaged and no gaps read "2
    // damaged/min".
    const int damaged = line.damagedLastMinute + line.gapsLastMinute;
    if (damaged > 0) {
        std::snprintf(figures, sizeof figures, " \u00b7 %d %s/min", damaged,
                      line.gapsLastMinute > 0 ? "lost or damaged" : "damaged");
        text += figures;
    }
    return text;
}

void RemoteWatch::Describe(const RemoteSourceOptions& options) {
    m_name = options.name;
    m_broker = BrokerHostPort(options.client.broker);
    m_loggedState.clear();
    m_options = options;
}

std::string RemoteWatch::Title() const { return "remote " + m_name + " @ " + m_broker; }

RemoteStatus RemoteWatch::status() const {
    if (m_source != nullptr) return m_source->status();
    RemoteStatus stopped;
    stopped.state = "stopped";
    stopped.name = m_name;
    stopped.broker = m_broker;
    return stopped;
}

bool RemoteWatch::StateChanged(const RemoteStatus& status) {
    if (status.state == m_loggedState) return false;
    m_loggedState = status.state;
    return true;
}
