// Menu 129 as the window builds its menu bar from it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "res/templates.h"

namespace {

// Copies the text into a std::string, so that the defaulted comparison checks characters;
// comparing the template's pointers would only check addresses.
struct Item {
    int depth;
    std::string text;  // "" for a separator
    unsigned id;
    bool operator==(const Item&) const = default;
};

void PrintTo(const Item& item, std::ostream* os) {
    *os << item.depth << " \"" << item.text << "\" " << item.id;
}

TEST(MainMenu, ItemsAndCommands) {
    const MenuItemTemplate* menu = FindMenuTemplate(IDR_MAINMENU);
    ASSERT_NE(menu, nullptr);
    std::vector<Item> items;
    // The table is flat: a depth 0 entry opens a menu and the depth 1 entries after it are its
    // items, until depth -1 ends the table. The cap of 100 stops the walk if that end mark is
    // lost, and the comparison then fails.
    for (const MenuItemTemplate* m = menu; m->depth != -1 && items.size() < 100; ++m)
        items.push_back({m->depth, m->text ? m->text : "", m->id});
    const std::vector<Item> expected = {
        {0, "&File", 0},
        {1, "&Load Settings...", 32773},
        {1, "&Save Settings...", 57603},
        {1, "Restore &Defaults", 32782},
        {1, "", 0},
        {1, "&Share Stream...", 32831},
        {1, "&Record Stream...", 32800},
        {1, "&Keep Every Session", 32801},
        {1, "", 0},
        {1, "&Open Recording...", 32802},
        {1, "Re&cent Recordings", 32805},
        {1, "&Export Range...", 32803},
        {1, "&Back to Live", 32804},
        {1, "", 0},
        {1, "E&xit", 32771},
        {0, "Comm&Port", 0},
        {1, "Comm &1", 32775},
        {1, "Comm &2", 32776},
        {1, "Comm &3", 32777},
        {1, "Comm &4", 32778},
        {1, "", 0},
        {1, "&Choose Device...", 32790},
        {1, "&Remote Stream...", 32830},
        {0, "&Display", 0},
        {1, "Update &5 Times/Sec", 32783},
        {1, "Update &40 Times/Sec", 32784},
        {1, "", 0},
        {1, "&Link Health...", 32791},
        {1, "&Plot...", 32810},
        {1, "&Alarms...", 32820},
        {0, "&Help", 0},
        {1, "&Product/Upgrade Info...", 32785},
        {1, "&About...", 32779},
    };
    EXPECT_EQ(items, expected);
}

TEST(MainMenu, SeparatorHasNoText) {
    const MenuItemTemplate* menu = FindMenuTemplate(IDR_MAINMENU);
    ASSERT_NE(menu, nullptr);
    // Entry 4 is the separator after Restore Defaults. The list test turns a null text into an
    // empty one, so it could not tell the two apart; this one insists on null.
    EXPECT_EQ(menu[4].text, nullptr);
    EXPECT_EQ(menu[4].id, 0u);
}

TEST(MainMenu, OnlyMenu129Exists) {
    EXPECT_EQ(FindMenuTemplate(0), nullptr);
    // A dialog's ID must not find a menu, even though both kinds of template are looked up by
    // number.
    EXPECT_EQ(FindMenuTemplate(IDD_ORVANE_DIALOG), nullptr);
}

}  // namespace
