// Small helpers for reading templates in tests.
#pragma once

#include <cstring>
#include <vector>

#include "res/templates.h"

inline std::vector<const ControlTemplate*> ControlsWithId(const DialogTemplate& dialog, int id) {
    std::vector<const ControlTemplate*> found;
    for (int i = 0; i < dialog.controlCount; ++i) {
        if (dialog.controls[i].id == id) found.push_back(&dialog.controls[i]);
    }
    return found;
}

// The one control with `id`, or null when there is none or more than one.
inline const ControlTemplate* ControlById(const DialogTemplate& dialog, int id) {
    const auto found = ControlsWithId(dialog, id);
    return found.size() == 1 ? found[0] : nullptr;
}

// The one control showing `text`, or null.
inline const ControlTemplate* ControlByText(const DialogTemplate& dialog, const char* text) {
    const ControlTemplate* found = nullptr;
    for (int i = 0; i < dialog.controlCount; ++i) {
        const char* own = dialog.controls[i].text;
        if (own == nullptr || std::strcmp(own, text) != 0) continue;
        if (found != nullptr) return nullptr;
        found = &dialog.controls[i];
    }
    return found;
}
