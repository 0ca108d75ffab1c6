// A menu bar built from a menu template, with the radio and check marks of the Menu interface.
// Marks change only through Menu calls: choosing an item never toggles its mark. Each chosen
// item reports its command ID to the handler given at construction. Window's thread only;
// owned by its parent widget.
#pragma once

#include <QMenuBar>
#include <functional>
#include <map>

#include "platform/menu.h"
#include "platform/qt/dialog_template.h"

class QAction;

class TemplateMenuBar : public QMenuBar, public Menu {
  public:
    using CommandHandler = std::function<void(unsigned id)>;

    TemplateMenuBar(const MenuItemTemplate* items, CommandHandler onCommand, QWidget* parent);

    int CheckMenuRadioItem(unsigned first, unsigned last, unsigned check, unsigned flags) override;
    int CheckMenuItem(unsigned id, unsigned flags) override;

    // The item of command `id`, or null.
    QAction* Action(unsigned id) const;
    bool IsMarked(unsigned id) const;

  private:
    void SetMark(QAction* action, bool marked);

    CommandHandler m_onCommand;
    std::map<unsigned, QAction*> m_actions;
};
