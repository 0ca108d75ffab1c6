// Message boxes: the program's questions and failure reports to the user. Any thread may ask,
// but only the window layers do (the link, the serial layer and the settings files show
// nothing: they return results). Boxes are shown by whatever BoxPresenter the program installs
// (the Qt window layer in the dashboard, a script in tests); with none installed a box "fails
// to appear" and answers 0.
#pragma once

// Message-box styles and answers, with the platform's values.
inline constexpr unsigned MB_OK = 0;
inline constexpr unsigned MB_OKCANCEL = 1;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;

// Shows one modal box; returns the button code, or 0 when no box could be shown.
class BoxPresenter {
  public:
    virtual ~BoxPresenter() = default;
    virtual int ShowMessageBox(void* owner, const char* text, const char* caption,
                               unsigned type) = 0;
};

// Installs the presenter used by MsgBox, ErrorBox and the assertion reporter (null: none).
// The presenter must outlive every box call; the program installs one at start.
void SetBoxPresenter(BoxPresenter* presenter);
// Shows `text` through the installed presenter; 0 when there is none.
int ShowBox(void* owner, const char* text, const char* caption, unsigned type);

int MsgBox(void* owner, unsigned type, const char* caption, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The caller's text, " -", a blank line and the system's text for `error` (an errno value):
// "Failed saving to "x.cfg" -\n\nPermission denied."
int ErrorBox(int error, void* owner, unsigned type, const char* caption, const char* format, ...)
    __attribute__((format(printf, 5, 6)));
