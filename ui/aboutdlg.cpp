#include "ui/aboutdlg.h"

#include "res/templates.h"

// No parent: a modal run takes the application's active window as its owner.
AboutDlg::AboutDlg() : Dialog(FindDialogTemplate(IDD_ABOUTBOX), nullptr) {}
