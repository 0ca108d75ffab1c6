// A window's menu bar as the commands see it: radio marks and check marks by command ID.
// The Qt window layer implements it; tests use a recording one.
#pragma once

inline constexpr unsigned MF_BYCOMMAND = 0x0000;
inline constexpr unsigned MF_UNCHECKED = 0x0000;
inline constexpr unsigned MF_CHECKED = 0x0008;

class Menu {
  public:
    virtual ~Menu() = default;
    // Marks `check` and clears the other items of first..last. A `check` outside the range
    // marks nothing and clears the range. Returns nonzero on success.
    virtual int CheckMenuRadioItem(unsigned first, unsigned last, unsigned check,
                                   unsigned flags) = 0;
    // Sets or clears the check mark of one item; returns its previous state, or -1 when the
    // item does not exist.
    virtual int CheckMenuItem(unsigned id, unsigned flags) = 0;
};
