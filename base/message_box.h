// Message boxes: the program's questions and failure reports to the user. Any thread may ask,
// but only the window layers do (the link, the serial layer and the settings files show
// nothing: they return results). Boxes are shown by whatever BoxPresenter the program installs
// (QMessageBox in the dashboard, a script in tests); with none installed a box "fails to
// appear" and answers kNone.
#pragma once

#include <string>

// A box's text, its caption and its one or two buttons. Texts are UTF-8 and already in the
// user's language.
struct Box {
    enum class Icon { kNone, kInformation, kWarning, kQuestion, kCritical };

    std::string caption;  // the window title: the program's name, "Orvane"
    std::string text;
    std::string acceptText;        // the first button; empty: "OK"
    std::string rejectText;        // the second button; empty: the box has only the first
    bool rejectIsDefault = false;  // Enter chooses the second button
    Icon icon = Icon::kNone;
};

// kNone: the box could not be shown. Escape and the close box answer kReject when there is
// a second button, else kAccept.
enum class BoxAnswer { kNone, kAccept, kReject };

class BoxPresenter {
  public:
    virtual ~BoxPresenter() = default;
    virtual BoxAnswer ShowMessageBox(const Box& box) = 0;
};

// Installs the presenter used by ShowBox and the assertion reporter (null: none). The
// presenter must outlive every box call; the program installs one at start.
void SetBoxPresenter(BoxPresenter* presenter);
BoxAnswer ShowBox(const Box& box);

// The caller's text, " -", a blank line and the system's words for `error` (an errno value)
// with a full stop: "Failed saving to "x.cfg" -\n\nPermission denied."
std::string WithErrorText(const std::string& text, int error);
