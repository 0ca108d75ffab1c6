// OrvDlg: the message map, the menu commands, exit and the label double-click.
#include <cstdint>

#include "base/diag.h"
#include "link/default_labels.h"
#include "settings/settings_file.h"
#include "settings/startup_choices.h"
#include "ui/aboutdlg.h"
#include "ui/choose_device_dlg.h"
#include "ui/labeledit.h"
#include "ui/link_health_dlg.h"
#include "ui/orvdlg.h"
#include "ui/welcomedlg.h"

namespace {

// One row of the table: the inclusive span of command ids it takes and the function that runs
// them. The handler is given the id itself, so a row that covers several menu items can tell them
// apart.
struct CommandRoute {
    unsigned first;
    unsigned last;
    void (*handler)(OrvDlg& dlg, unsigned id);
};

// OnCommand takes the first row that matches, so the spans must not overlap, and a row for several
// items needs their ids to be consecutive. The port row turns the id into a port number counted
// from 1: ID_COMMPORT_COMM1 + 2 becomes CommInit(3).
const CommandRoute kMessageMap[] = {
    {ID_FILE_EXIT, ID_FILE_EXIT, [](OrvDlg& dlg, unsigned) { dlg.OnFileExit(); }},
    {ID_COMMPORT_COMM1, ID_COMMPORT_COMM1 + 3,
     [](OrvDlg& dlg, unsigned id) { dlg.CommInit(static_cast<int>(id - ID_COMMPORT_COMM1) + 1); }},
    {ID_HELP_ABOUT, ID_HELP_ABOUT, [](OrvDlg& dlg, unsigned) { dlg.OnAbout(); }},
    {ID_FILE_SAVESETTINGS, ID_FILE_SAVESETTINGS,
     [](OrvDlg& dlg, unsigned) { OnSaveSettings(dlg); }},
    {ID_DISPLAY_UPDATE5, ID_DISPLAY_UPDATE40,
     [](OrvDlg& dlg, unsigned id) { dlg.SetSkipFrames(id); }},
    {ID_FILE_LOADSETTINGS, ID_FILE_LOADSETTINGS,
     [](OrvDlg& dlg, unsigned) { OnLoadSettings(dlg); }},
    {ID_FILE_RESTOREDEFAULTS, ID_FILE_RESTOREDEFAULTS,
     [](OrvDlg& dlg, unsigned) { OnRestoreDefaults(dlg); }},
    {ID_HELP_PRODUCTINFO, ID_HELP_PRODUCTINFO, [](OrvDlg& dlg, unsigned) { dlg.OnProductInfo(); }},
    {ID_FILE_RECORDSTREAM, ID_FILE_RECORDSTREAM,
     [](OrvDlg& dlg, unsigned) { dlg.OnRecordStream(); }},
    {ID_COMMPORT_CHOOSEDEVICE, ID_COMMPORT_CHOOSEDEVICE,
     [](OrvDlg& dlg, unsigned) { dlg.OnChooseDevice(); }},
    {ID_DISPLAY_LINKHEALTH, ID_DISPLAY_LINKHEALTH,
     [](OrvDlg& dlg, unsigned) { dlg.OnLinkHealth(); }},
    {ID_DISPLAY_PLOT, ID_DISPLAY_PLOT, [](OrvDlg& dlg, unsigned) { dlg.OnDisplayPlot(); }},
};

}  // namespace

// Runs the handler of the first row whose span holds the id and stops there. An id without a row
// is ignored.
void OrvDlg::OnCommand(unsigned id) {
    for (const CommandRoute& route : kMessageMap) {
        if (id >= route.first && id <= route.last) {
            route.handler(*this, id);
            return;
        }
    }
}

void OrvDlg::OnListDoubleClick(int id) {
    if (id == IDC_LOG) OnDblClkLog();
}

// Stores the setting that SkipFramesSetting derives from the value, then moves the radio mark in
// the menu to match. The mark follows the setting and not the raw value: 0 marks
// ID_DISPLAY_UPDATE40 and 8 marks ID_DISPLAY_UPDATE5.
void OrvDlg::SetSkipFrames(unsigned value) {
    const int setting = SkipFramesSetting(value);
    // Relaxed order is enough for a lone number, but it publishes no other data along with it.
    g_skipFrames.store(setting, std::memory_order_relaxed);
    // A setting other than the two named rates passes the raw value, which marks neither item.
    unsigned item = value;
    if (setting == 0) item = ID_DISPLAY_UPDATE40;
    if (setting == 8) item = ID_DISPLAY_UPDATE5;
    if (Menu* menu = GetMenu())
        menu->CheckMenuRadioItem(ID_DISPLAY_UPDATE5, ID_DISPLAY_UPDATE40, item, MF_BYCOMMAND);
}

// The link watch hears of the choice before the port is opened; the result is that of m_comm.
int OrvDlg::CommInit(int n) {
    m_linkWatch.OnPortChosen(n);
    return m_comm.CommInit(n);
}

// While a lost device is being reopened, its port is still the one the user chose.
int OrvDlg::CommPortNumber() {
    return m_comm.port() != 0 ? m_comm.port() : m_linkWatch.reconnectingPort();
}

void OrvDlg::SetDeviceSourceFactory(LinkWatch::DeviceSourceFactory factory) {
    // This copy has to come before the move in the next line, which may leave the parameter empty.
    m_deviceSources = factory;
    m_linkWatch.SetDeviceSourceFactory(std::move(factory));
}

void OrvDlg::OnChooseDevice() {
    // The dialog works on a reference to this source, so the source is declared first and is
    // destroyed after the dialog.
    const std::unique_ptr<SerialDeviceSource> devices = m_deviceSources();
    ChooseDeviceDlg choose(*devices, CommPortNumber(), this);
    if (choose.exec() == QDialog::Accepted) CommInit(choose.port());
}

void OrvDlg::OnLinkHealth() {
    // Built on first use and then kept, so later calls open the same window again. DoExit closes
    // it if it was ever made.
    if (m_linkHealth == nullptr)
        m_linkHealth = std::make_unique<LinkHealthDlg>(m_link, m_linkWatch, m_logList, this);
    m_linkHealth->Open();
}

int OrvDlg::RunFileDialog(const FileDialogRequest& request, std::string& path) {
    // OFN_FILEMUSTEXIST is the one flag carried over to the runner; other bits in the request's
    // flags have no effect here.
    const FileDialogOptions options{request.save, (request.flags & OFN_FILEMUSTEXIST) != 0,
                                    request.filter, request.defaultExtension};
    return m_fileDialog->Run(options, path);
}

void OrvDlg::SetFileDialogRunner(FileDialogRunner* runner) {
    // Null goes back to the built-in Qt dialog, so m_fileDialog can be used without a check. The
    // pointer is not owned: a runner set here must stay alive until it is replaced or no longer
    // used.
    m_fileDialog = runner != nullptr ? runner : &m_qtFileDialog;
}

// Help > Product/Upgrade Info...; the result is of no interest.
void OrvDlg::OnProductInfo() {
    WelcomeDlg welcome(this);
    welcome.DoModal();
}

// File > Record Stream... and Stop Recording.
void OrvDlg::OnRecordStream() { m_recording.OnRecordStream(*m_fileDialog); }

void OrvDlg::OnDisplayPlot() { m_plots.Open(); }

void OrvDlg::OnAbout() {
    AboutDlg about;
    about.DoModal();
}

void OrvDlg::OnFileExit() {
    Trace("OnFileExit called\n");
    DoExit();
}

void OrvDlg::OnCancel() { DoExit(); }

// Left empty so that an OK command does not end the dialog; the ways out in this file go through
// DoExit.
void OrvDlg::OnOK() {}

void OrvDlg::DoExit() {
    if (m_exiting) return;
    // Set before the prompt runs, so a second exit request that arrives during the prompt or the
    // shutdown returns at once. Nothing here clears it again.
    m_exiting = true;
    RunExitPrompt(*this);
    // The watch is stopped before the port is shut down, and EndDialog comes last, when the port,
    // the sink and the queued calls have been dealt with.
    m_linkWatch.Stop();
    if (m_linkHealth != nullptr) m_linkHealth->close();
    m_comm.CommShutdown();
    // A reader given up by CommShutdown may still be running: from here on it can neither
    // post lamp repaints nor wait on the window.
    m_sink.Close();
    m_uiCalls.Close();
    EndDialog(IDOK);
}

void OrvDlg::OnLButtonDblClk(unsigned flags, QPoint point) {
    Trace("OrvDlg: OnLButtonDblClk @ (%d,%d) flags=%08lx\n", point.x(), point.y(),
          static_cast<unsigned long>(flags));
    QWidget* found = ChildWindowFromPointEx(point, CWP_SKIPDISABLED);
    Trace(" ctl=%08lx\n", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(found)));
    if (found == nullptr) return;
    const int id = GetDlgCtrlID(found);
    Trace(" ID=%d\n", id);
    // Lets through the ids from IDC_LABEL0 to IDC_LABEL0 + NLABELS - 1; a double-click on another
    // control ends here.
    if (id <= IDC_LABEL0 - 1 || id >= IDC_LABEL0 + NLABELS) return;

    LabelEditDlg editor(nullptr);
    // The editor works on its own copy of the text, and the label is written back on OK alone, so
    // cancelling leaves both the label and the modified mark as they were.
    editor.m_label = GetDlgItemText(id);
    if (editor.DoModal() == IDOK) {
        // Every OK counts as an edit, also when the text is unchanged.
        m_labelsModified = 1;
        SetDlgItemText(id, editor.m_label.c_str());
    }
}
