#include "comm/comm_port.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "base/diag.h"
#include "comm/port_advice.h"
#include "platform/port_names.h"
#include "res/resource_ids.h"

namespace {

constexpr int kPortItems = 4;
constexpr int kStopWaits = 5;
constexpr int kStopWaitMs = 100;
// How long the window's end waits for given-up readers before leaving them to the exit.
constexpr int kGivenUpGraceMs = 1000;

bool ReaderEnded(void* reader) { return static_cast<CommEventThread*>(reader)->Ended(); }

// Where `name` leads: through the port link (and a by-id link behind it) to the device node
// when it exists, else as far as the links go.
std::string ResolvedDevice(const std::string& name) {
    const std::string path = PortDevicePath(name.c_str());
    if (char* real = ::realpath(path.c_str(), nullptr)) {
        std::string resolved = real;
        ::free(real);
        return resolved;
    }
    char target[4096];
    const ssize_t n = ::readlink(path.c_str(), target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : path;
}

}  // namespace

CommPort::CommPort(DashLink& link, CommHost& host, UiCallQueue* uiCalls)
    : m_host(host), m_uiCalls(uiCalls), m_core(std::make_shared<ReaderCore>(link, uiCalls)) {}

CommPort::~CommPort() {
    if (m_comm.hPort != nullptr) CommShutdown();
    // Given-up readers may outlive the window: from here on they find no link to run.
    m_core->Detach();
    ReapGivenUpReaders();
    for (auto& reader : m_givenUp) {
        // Still stuck in a driver call after the grace: it holds its own port claim and core,
        // and deletes its object when it ends.
        if (!WaitForReader(reader.get(), kGivenUpGraceMs) && reader->HandOverToItself()) {
            (void)reader.release();
        } else {
            reader->Join();
        }
    }
}

void CommPort::Log(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    FormatLogLine(line, format, args);
    va_end(args);
    m_host.Log(line);
}

int CommPort::port() const { return m_comm.port; }

bool CommPort::ReaderStopped() const {
    return m_comm.port != 0 && m_comm.EventThd != nullptr && m_comm.EventThd->Ended();
}

std::string CommPort::OpenName(int n) const {
    const auto it = m_portPaths.find(n);
    if (it != m_portPaths.end()) return it->second;
    char name[32];
    std::snprintf(name, sizeof name, "COM%d:", n);
    return name;
}

void CommPort::CheckPortMenu(Menu* menu, int n) {
    CheckMenuRange(menu, n, kPortItems, ID_COMMPORT_COMM1);
}

void CommPort::CheckMenuRange(Menu* menu, int n, int count, unsigned firstId) {
    if (menu == nullptr) return;
    if (n > 0) {
        menu->CheckMenuRadioItem(firstId, firstId + count - 1, firstId + n - 1, MF_BYCOMMAND);
        return;
    }
    for (int i = 1; i <= count; ++i) {
        menu->CheckMenuItem(firstId + i - 1, MF_BYCOMMAND | MF_UNCHECKED);
    }
}

int CommPort::FailedOpen(int error) {
    CommShutdown();
    m_lastError = error != 0 ? error : EIO;
    return 0;
}

int CommPort::CommInit(int n, Failures failures) {
    CommShutdown();
    char name[32];
    std::snprintf(name, sizeof name, "COM%d:", n);
    const std::string openName = OpenName(n);
    m_comm.hPort = nullptr;
    m_comm.port = 0;
    m_comm.EventThd = nullptr;
    m_core->state.store(0);
    // Resolved afresh on every open: a replugged adapter may sit behind a new device node.
    m_devicePath = ResolvedDevice(openName);
    m_throughLink = m_portPaths.count(n) == 0 && HasPortLink(n);
    const bool box = failures == Failures::kBox;

    m_comm.hPort = m_opener(openName.c_str());
    if (m_comm.hPort == nullptr) {
        const int error = SerialLastError();
        if (box) {
            std::string advice = PortOpenAdvice(error) != nullptr ? PortOpenAdvice(error) : "";
            // The system's text ("Inappropriate ioctl for device") does not say what is wrong.
            if (error == ENOTTY) {
                advice = PortDeviceDescription(openName.c_str()) +
                         " is not a serial device: choose one with CommPort > Choose Device...";
            }
            DeviceErrorBox(error, m_devicePath.c_str(), advice.empty() ? nullptr : advice.c_str(),
                           nullptr, MB_OK, g_appName, "Failed to open COM%d", n);
        }
        return FailedOpen(error);
    }
    SerialPort& port = *m_comm.hPort;
    Log("opened %s", name);

    COMMPROP properties{};
    if (port.GetCommProperties(&properties)) {
        Log("rx queue (default): current %d, max %d", static_cast<int>(properties.dwCurrentRxQueue),
            static_cast<int>(properties.dwMaxRxQueue));
        Log("tx queue (default): current %d, max %d", static_cast<int>(properties.dwCurrentTxQueue),
            static_cast<int>(properties.dwMaxTxQueue));
    }
    const bool sized = port.SetupComm(4096, 4096);
    Log("changing rx,tx queue size %s", sized ? "succeeded" : "failed");
    if (port.GetCommProperties(&properties)) {
        Log("rx queue (after set): current %d, max %d",
            static_cast<int>(properties.dwCurrentRxQueue),
            static_cast<int>(properties.dwMaxRxQueue));
        Log("tx queue (after set): current %d, max %d",
            static_cast<int>(properties.dwCurrentTxQueue),
            static_cast<int>(properties.dwMaxTxQueue));
    }

    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    bool ok = BuildCommDCB("baud=19200 parity=N data=8 stop=1", &dcb);
    ORV_ASSERT(ok);
    dcb.fBinary = 1;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = 0;
    dcb.fTXContinueOnXoff = 0;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    dcb.fNull = 0;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    dcb.fAbortOnError = 0;
    if (!port.SetCommState(dcb)) {
        const int error = SerialLastError();
        if (box) {
            DeviceErrorBox(error, m_devicePath.c_str(), nullptr, nullptr, MB_OK, g_appName,
                           "Failed calling SetCommState() on COM%d:", n);
        }
        return FailedOpen(error);
    }

    const COMMTIMEOUTS timeouts{1000, 0, 2000, 0, 2000};
    if (!port.SetCommTimeouts(timeouts)) {
        Trace("CommInit: SetCommTimeouts failed -> %d\n", SerialLastError());
    }
    port.SetCommMask(EV_RXCHAR | EV_TXEMPTY | EV_ERR);

    auto reader = std::make_unique<CommEventThread>(m_comm.hPort, m_clock, m_core);
    m_core->SetTurn(m_core->generation.load());
    if (!reader->Start()) {
        if (box) {
            DeviceErrorBox(reader->startError(), m_devicePath.c_str(), nullptr, nullptr, MB_OK,
                           g_appName, "Failed to create CommEventThread");
        }
        return FailedOpen(reader->startError());
    }
    m_comm.EventThd = std::move(reader);
    Log("created comm-event thread");
    m_comm.EventThd->m_bAutoDelete = false;
    m_comm.EventThd->Resume();
    CheckPortMenu(m_host.GetMenu(), n);
    m_comm.port = n;
    m_lastError = 0;
    return 1;
}

bool CommPort::WaitForReader(CommEventThread* reader, int timeoutMs) {
    // Serving the reader's window calls while waiting lets a reader that is handing over a
    // log line or a field finish its pass instead of being given up.
    if (m_uiCalls != nullptr) return m_uiCalls->WaitServing(&ReaderEnded, reader, timeoutMs);
    return reader->WaitEnded(timeoutMs);
}

void CommPort::ReapGivenUpReaders() {
    for (auto it = m_givenUp.begin(); it != m_givenUp.end();) {
        if ((*it)->Ended()) {
            (*it)->Join();
            it = m_givenUp.erase(it);
        } else {
            ++it;
        }
    }
}

int CommPort::CommShutdown() {
    ReapGivenUpReaders();
    if (m_comm.hPort != nullptr) {
        SerialPort& port = *m_comm.hPort;
        m_comm.port = 0;
        Log("closing currently open comm port");
        m_core->generation.fetch_add(1);

        for (int waits = 0;;) {
            if (m_comm.EventThd == nullptr) {
                port.PurgeComm(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
                break;
            }
            ORV_ASSERT_AS(!m_comm.EventThd->m_bAutoDelete, "! m_comm.EventThd->m_bAutoDelete");
            port.PurgeComm(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR);
            if (WaitForReader(m_comm.EventThd.get(), kStopWaitMs)) {
                m_comm.EventThd->Join();
                m_comm.EventThd = nullptr;
                break;
            }
            port.SetCommMask(0);
            Log("CommShutdown: waiting for comm-event thread (state=%d,progress=%d).",
                m_core->state.load(), m_core->progress.load());
            if (++waits >= kStopWaits) {
                m_comm.EventThd->m_bAutoDelete = true;
                m_givenUp.push_back(std::move(m_comm.EventThd));
                m_comm.EventThd = nullptr;
                break;
            }
        }
        // A given-up reader keeps its own claim on the port object, so this ends the port
        // for it too (its next call fails) without freeing the descriptor under it.
        const bool ok = port.Close();
        ORV_ASSERT(ok);
        m_comm.hPort = nullptr;
        // A given-up reader finishes the pass it is in, and enters no other.
        m_core->EndTurn();
    }
    CheckPortMenu(m_host.GetMenu(), 0);
    ORV_ASSERT(m_comm.hPort == NULL);
    ORV_ASSERT(m_comm.port == 0);
    return 1;
}
