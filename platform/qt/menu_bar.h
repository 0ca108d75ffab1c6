// A menu bar built from a menu template, with radio and check marks set by command ID. Marks
// change only through MarkRadio and SetChecked: choosing an item never toggles its mark. Each
// chosen item reports its command ID to the handler given at construction. Window's thread only;
// owned by its parent widget.
#pragma once

#include <QMenuBar>
#include <functional>
#include <map>

#include "platform/qt/dialog_template.h"

class QAction;

class TemplateMenuBar : public QMenuBar {
  public:
    using CommandHandler = std::function<void(unsigned id)>;

    TemplateMenuBar(const MenuItemTemplate* items, CommandHandler onCommand, QWidget* parent);

    // Marks `check` and clears the other items of first..last; a `check` outside the range
    // clears them all. False when the range holds no item.
    bool MarkRadio(unsigned first, unsigned last, unsigned check);
    // Sets or clears one item's check mark; false when there is no such item.
    bool SetChecked(unsigned id, bool checked);

    // The item of command `id`, or null.
    QAction* Action(unsigned id) const;
    bool IsMarked(unsigned id) const;

  private:
    void SetMark(QAction* action, bool marked);

    CommandHandler m_onCommand;
    std::map<unsigned, QAction*> m_actions;
};
