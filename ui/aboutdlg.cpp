#include "ui/aboutdlg.h"

// No parent: a modal run takes the application's active window as its owner.
AboutDlg::AboutDlg() : Dialog(IDD_ABOUTBOX, nullptr) {}
