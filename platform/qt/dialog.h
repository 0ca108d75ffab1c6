// A dialog built from a dialog template, the way the program's windows are described: fixed
// client area at 2 pixels per dialog unit, controls by kind, ID, rectangle, style and text, an
// optional menu bar, and the hooks a window class overrides (initialisation, data exchange,
// OK/Cancel, commands, client painting, double-clicks). Controls are built when the dialog is
// first created or run, in template order, which is both the Tab order and the stacking order
// (the first control lies on top). Window's thread only; the dialog owns its controls.
#pragma once

#include <QDialog>
#include <QRect>
#include <QRegion>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/dialog_template.h"

class DataExchange;
class FieldTextPainter;
class QPainter;
class QPushButton;
class ReadOnlyField;
class TemplateMenuBar;

// Flags of ChildWindowFromPointEx.
inline constexpr unsigned CWP_ALL = 0x0;
inline constexpr unsigned CWP_SKIPINVISIBLE = 0x1;
inline constexpr unsigned CWP_SKIPDISABLED = 0x2;
// Mouse-key flags of a double-click.
inline constexpr unsigned MK_LBUTTON = 0x0001;
inline constexpr unsigned MK_SHIFT = 0x0004;
inline constexpr unsigned MK_CONTROL = 0x0008;

class Dialog : public QDialog {
  public:
    // Binds the template, which must outlive the dialog; builds nothing yet. A null template
    // is reported at creation.
    explicit Dialog(const DialogTemplate* dialogTemplate, QWidget* parent = nullptr);
    ~Dialog() override;

    // Builds the window, runs OnInitDialog and shows it without a modal run. Returns false when
    // the template does not exist. A second call does nothing and returns true.
    bool Create();
    // Creates the window unless it exists, then runs it modally. Returns the EndDialog result
    // (IDOK, IDCANCEL, ...), or -1 when the window could not be created. A dialog without a
    // parent is owned by the application's active window, as the platform does for dialogs.
    int DoModal();
    // Ends the modal run (or hides a modeless dialog) with `result`.
    void EndDialog(int result);

    // Dialog items by control ID. A missing ID reads "" and writes nothing.
    QWidget* GetDlgItem(int id) const;
    int GetDlgCtrlID(const QWidget* control) const;  // 0 for the dialog itself and unknowns
    void SetDlgItemText(int id, const char* text);
    void SetDlgItemInt(int id, unsigned value, bool isSigned);
    std::string GetDlgItemText(int id) const;
    // Focus to the control; an edit's whole text is selected, as the dialog manager does.
    void GotoDlgCtrl(QWidget* control);

    // The child control at `point` (client coordinates), first in stacking order; the dialog
    // itself when no control holds the point; null when the point lies outside the client.
    // CWP_SKIPDISABLED passes over disabled controls; hidden controls count unless
    // CWP_SKIPINVISIBLE.
    QWidget* ChildWindowFromPointEx(QPoint point, unsigned flags) const;

    // Runs DoDataExchange; false when a validation failed (the focus is then on its control).
    bool UpdateData(bool saveAndValidate);

    const DialogTemplate* dialogTemplate() const { return m_template; }
    // The client area (below the menu bar): controls, painting and mouse coordinates.
    QWidget* client() const;
    TemplateMenuBar* menuBar() const { return m_menuBar; }
    // A control's rectangle in client coordinates (its actual size, e.g. a picture's).
    QRect ControlRect(int id) const;
    // Template rectangle in dialog units to client pixels.
    static QRect DialogUnitsToPixels(int x, int y, int cx, int cy);

  protected:
    // After the controls exist, before the window is shown. The base runs UpdateData(false)
    // and returns true: the first Tab-stop control then gets the focus.
    virtual bool OnInitDialog();
    virtual void DoDataExchange(DataExchange& exchange);
    // IDOK (button 1, the Enter key without another default button): validate, then end.
    virtual void OnOK();
    // IDCANCEL (button 2, Escape, the close box): end with IDCANCEL.
    virtual void OnCancel();
    // Menu commands and buttons other than 1 and 2.
    virtual void OnCommand(unsigned id);
    // A list box with the notify style was double-clicked.
    virtual void OnListDoubleClick(int id);
    // Paints the client area; `dirty` is the part that needs it (Qt clips to it). Read-only
    // fields draw nothing themselves: the base draws them in the dialog's colours, and a
    // dialog that paints its own face draws them with it.
    virtual void OnPaint(QPainter& painter, const QRegion& dirty);
    // The text of read-only field `id` changed (through SetDlgItemText). The base repaints the
    // field's place at once.
    virtual void OnFieldTextChanged(int id, const ReadOnlyField& field);
    // A left double-click that no control took, in client coordinates.
    virtual void OnLButtonDblClk(unsigned flags, QPoint point);

    void keyPressEvent(QKeyEvent* event) override;
    void accept() override;
    void reject() override;

  private:
    class Client;
    friend class Client;

    bool Build();
    QWidget* BuildControl(const ControlTemplate& control);
    void ConnectButton(QPushButton* button, int id);
    QPushButton* DefaultButton() const;
    void FocusFirstTabStop();

    const DialogTemplate* m_template;
    bool m_built = false;
    Client* m_client = nullptr;
    TemplateMenuBar* m_menuBar = nullptr;
    struct Control {
        int id;
        uint32_t style;
        QWidget* widget;
    };
    std::vector<Control> m_controls;                // template order
    std::unique_ptr<FieldTextPainter> m_fieldText;  // made at the first paint of a field
};
