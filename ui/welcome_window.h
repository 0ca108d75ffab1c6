// WelcomeWindow, the product-information window: the product note in a read-only scrolling
// field, "Dismiss" (the OK button), and a "Don't show on start-up" check box that the template
// creates hidden and disabled and the window shows and enables. Each showing, at start-up or from
// Help > Product/Upgrade Info..., makes one on the caller's stack, runs it modally and destroys it.
// Window's thread only.
#pragma once

#include "platform/qt/dialog.h"
#include "res/resource_ids.h"

class QCheckBox;
class QPlainTextEdit;

class WelcomeWindow : public Dialog {
  public:
    explicit WelcomeWindow(QWidget* parent);
    ~WelcomeWindow() override;

  protected:
    void DoDataExchange(DataExchange& exchange) override;
    bool OnInitDialog() override;
    void OnCommand(unsigned id) override;

  private:
    void OnDontShowClicked();

    QCheckBox* m_dontShowCheck = nullptr;
    QPlainTextEdit* m_infoEdit = nullptr;
};
