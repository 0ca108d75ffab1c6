// The product's dialog templates (the main window 130, the label editor 132, the product note
// 145, the About window 100) and its menu bar (129), as data for the window layer.
#pragma once

#include "platform/qt/dialog_template.h"
#include "res/resource_ids.h"

// The template with this resource ID, or null.
const DialogTemplate* FindDialogTemplate(int id);
const MenuItemTemplate* FindMenuTemplate(int id);

// Menu 129, ended by an entry of depth -1.
extern const MenuItemTemplate kMainMenu[];
