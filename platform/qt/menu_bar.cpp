/*
 * Turns a flat template array into popups and actions, and keeps each item's mark in a dynamic
 * property beside Qt's own checked state. The constructor walks the array and fills the ID map;
 * MarkRadio and SetChecked find their actions there and change them through SetMark. The property
 * is the record that IsMarked reads and that a click restores from.
 */
#include "platform/qt/menu_bar.h"

#include <QAction>
#include <QMenu>

namespace {

constexpr const char* kMarkedProperty = "orvaneMarked";

}  // namespace

TemplateMenuBar::TemplateMenuBar(const MenuItemTemplate* items, CommandHandler onCommand,
                                 QWidget* parent)
    : QMenuBar(parent), m_onCommand(std::move(onCommand)) {
    QMenu* popup = nullptr;
    for (const MenuItemTemplate* item = items; item != nullptr && item->depth >= 0; ++item) {
        if (item->depth == 0) {
            popup = addMenu(QString::fromUtf8(item->text));
            continue;
        }
        // Items ahead of the first depth-0 entry have no popup to go into and are dropped.
        if (popup == nullptr) continue;
        if (item->text == nullptr) {
            popup->addSeparator();
            continue;
        }
        QAction* action = popup->addAction(QString::fromUtf8(item->text));
        action->setProperty(kMarkedProperty, false);
        const unsigned id = item->id;
        connect(action, &QAction::triggered, this, [this, action, id] {
            // Qt toggles a checkable item when it is chosen; put the program's mark back.
            SetMark(action, action->property(kMarkedProperty).toBool());
            if (m_onCommand) m_onCommand(id);
        });
        // With a repeated ID the map keeps the last action; the earlier one still shows and
        // reports that ID.
        m_actions[id] = action;
    }
}

void TemplateMenuBar::SetMark(QAction* action, bool marked) {
    action->setProperty(kMarkedProperty, marked);
    // An unmarked item is not checkable either, so choosing it toggles nothing. setChecked does
    // not emit triggered, so marking an item runs no command.
    action->setCheckable(marked);
    action->setChecked(marked);
}

bool TemplateMenuBar::MarkRadio(unsigned first, unsigned last, unsigned check) {
    bool any = false;
    // Gaps in the IDs are fine: for 10..12 with check 11, whichever of 10 and 12 exist are
    // cleared.
    for (auto it = m_actions.lower_bound(first); it != m_actions.end() && it->first <= last; ++it) {
        SetMark(it->second, it->first == check);
        any = true;
    }
    return any;
}

bool TemplateMenuBar::SetChecked(unsigned id, bool checked) {
    QAction* action = Action(id);
    if (action == nullptr) return false;
    SetMark(action, checked);
    return true;
}

QAction* TemplateMenuBar::Action(unsigned id) const {
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

bool TemplateMenuBar::IsMarked(unsigned id) const {
    QAction* action = Action(id);
    return action != nullptr && action->property(kMarkedProperty).toBool();
}
