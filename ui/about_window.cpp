#include "ui/about_window.h"

#include "res/templates.h"

// No parent: a modal run takes the application's active window as its owner.
AboutWindow::AboutWindow() : Dialog(FindDialogTemplate(IDD_ABOUTBOX), nullptr) {}
