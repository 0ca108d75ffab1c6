// The serial connection of the main window: opens COMn, starts its reader thread, keeps the
// CommPort menu marks in step, and closes the port again. Everything here runs on the
// window's thread; the reader thread (comm_reader) shares only the atomics of m_comm.
#pragma once

#include "link/dash_link.h"
#include "platform/menu.h"
#include "platform/ui_call.h"

// The window, as the port connection sees it.
class CommHost {
public:
    virtual ~CommHost() = default;
    // One finished log line; may be called on the window's thread or a reader thread.
    virtual void Log(const char* line) = 0;
    // The main window's menu bar, or null.
    virtual Menu* GetMenu() = 0;
};

class CommPort {
public:
    // `uiCalls` is the hand-off the window's thread serves; while CommShutdown waits for a
    // reader it runs the reader's pending calls. Null when no window thread serves calls.
    CommPort(DashLink& link, CommHost& host, UiCallQueue* uiCalls);
    ~CommPort();  // shuts the port down if still open

    int CommInit(int n);   // 1: port n open with its reader running; 0: failed, none open
    int CommShutdown();    // always 1
    void CheckPortMenu(Menu* menu, int n);
    static void CheckMenuRange(Menu* menu, int n, int count, unsigned firstId);

    int port() const;      // m_comm.port: the open port's number, 0 when none
    // (the connection record m_comm and the rest are the comm layer's own)
};
