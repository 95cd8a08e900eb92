/*
 * Checks a popup menu that narrows to the entries containing what is typed. The first tests drive
 * MenuFilter without a window: it takes key presses one by one, keeps the typed text and tells
 * whether a key is left to the menu. The later ones open a real FilterableMenu and send it key and
 * mouse events, so what a key does depends on the keys sent before it. The Menu helper supplies
 * the entries for most of these, and one test compares the layout with a plain QMenu instead.
 */
#include "app/FilterableMenu.h"

#include <QAction>
#include <QApplication>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace kestrix;

// One filter goes through all the steps in order, so each row starts from the text the row above
// left. Moving or removing a row changes what the later ones expect.
TEST(MenuFilterTest, WhatEachKeyDoes) {
    struct Step {
        int key;
        Qt::KeyboardModifiers modifiers;
        const char* text;
        bool menusOwn;
        const char* after;
    };
    const Step steps[] = {
        {Qt::Key_Space, {}, " ", true, ""}, // a blank alone activates the entry
        {Qt::Key_Z, {}, "z", true, ""},     // a mnemonic before anything is typed
        {Qt::Key_Backspace, {}, "", true, ""},
        {Qt::Key_F, Qt::AltModifier, "f", true, ""}, // mnemonics
        {Qt::Key_F, Qt::ControlModifier, "\x06", true, ""},
        {Qt::Key_Down, {}, "", true, ""},
        {Qt::Key_F, {}, "f", false, "f"},
        {Qt::Key_L, Qt::ShiftModifier, "L", false, "fL"},
        {Qt::Key_Space, {}, " ", false, "fL "},
        {Qt::Key_Z, Qt::ShiftModifier, "Z", false, "fL Z"}, // once typing has begun
        {Qt::Key_Backspace, {}, "", false, "fL "},
        {Qt::Key_Return, {}, "\r", true, "fL "}, // starts the current entry
        {Qt::Key_Tab, {}, "\t", true, "fL "},
        {Qt::Key_Backspace, {}, "", false, "fL"},
        {Qt::Key_Escape, {}, "", false, ""},
        {Qt::Key_Escape, {}, "", true, ""}, // the second one closes the menu
    };
    MenuFilter filter;
    // F is not in this set, which is why the plain "f" step begins the text. Z is in it: with no
    // text the menu gets the key, but after "fL " the same key is added and gives "fL Z".
    filter.setMnemonics("Z");
    for (const Step& s : steps) {
        const bool own = filter.key(s.key, s.modifiers, QString::fromLatin1(s.text)) ==
                         MenuFilter::Outcome::MenusOwn;
        EXPECT_EQ(own, s.menusOwn) << s.key << " after " << s.after;
        EXPECT_EQ(filter.text(), QString::fromLatin1(s.after));
    }
}

TEST(MenuFilterTest, CaptionsAreMatchedAsShownWithoutRegardToCase) {
    // A doubled ampersand stands for one shown ampersand and a single one vanishes. "A&&&B" is
    // read as "&&" then "&B", giving "A&" and "B"; a lone one at the end leaves nothing behind.
    const std::pair<const char*, const char*> shown[] = {
        {"&Flash", "Flash"}, {"Save && Go", "Save & Go"}, {"A&&&B", "A&B"},
        {"tail&", "tail"},   {"plain", "plain"},          {"&&&&", "&&"}};
    for (const auto& [caption, expected] : shown)
        EXPECT_EQ(withoutMnemonics(QString::fromUtf8(caption)), QString::fromUtf8(expected))
            << caption;
    // The letter comes back in upper case whatever the caption has. In "A&&B &c" the pair is
    // skipped first, so the B after it is not taken for a mnemonic and C is found.
    EXPECT_EQ(mnemonicOf("re&flash"), QChar('F'));
    EXPECT_EQ(mnemonicOf("A&&B &c"), QChar('C'));
    EXPECT_TRUE(mnemonicOf("A&&B").isNull());
    EXPECT_TRUE(mnemonicOf("tail&").isNull());
    MenuFilter filter;
    EXPECT_TRUE(filter.keeps("anything")) << "nothing typed";
    // Each character is sent with the same key code, Key_A, so the text that builds up comes from
    // the characters and not from the code.
    for (QChar c : QStringLiteral("FLA"))
        filter.key(Qt::Key_A, {}, c);
    EXPECT_TRUE(filter.keeps("&Flash programmer"));
    EXPECT_TRUE(filter.keeps("re&flash"));
    // This caption is shown as "F&lash", where the ampersand parts F from "la", so "FLA" is not
    // found in it.
    EXPECT_FALSE(filter.keeps("F&&lash"));
    filter.clear();
    for (QChar c : QStringLiteral("ÄÖ"))
        filter.key(Qt::Key_A, {}, c);
    EXPECT_TRUE(filter.keeps(QStringLiteral("Prüfen äöü"))) << "case folding beyond ASCII";
}

namespace {

// An open menu with two enabled entries that contain "flash", a disabled one between them,
// separators and entries that do not match. The members are initialized in the order they are
// declared, so the menu has to stay first: the other initializers add to it.
struct Menu {
    FilterableMenu menu;
    QAction* configure = menu.addAction("Configure Kestrix");
    QAction* separator = menu.addSeparator();
    QAction* flash = menu.addAction("&Flash");
    QAction* missing = menu.addAction("Flash old");
    QAction* userSeparator = menu.addSeparator();
    QAction* reflash = menu.addAction("Reflash board");
    QAction* build = menu.addAction("Build");

    Menu() {
        missing->setEnabled(false);
        menu.popup(QPoint(10, 10));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&menu));
    }
    // Gives the captions as they were set, with their ampersands, so expected lists say "&Flash"
    // and not "Flash".
    QStringList shown() const {
        QStringList texts;
        for (QAction* a : menu.matches())
            texts << a->text();
        return texts;
    }
};

} // namespace

// The menu lays its entries out once when shown after they changed, not again on the resize
// that follows; where everything is, it must still agree with a plain QMenu: a short menu, one
// whose width grew with a wide entry and a minimum width, and one long enough to scroll.
TEST(FilterableMenuTest, EntriesChangedWhileHiddenAreWhereAPlainMenuPutsThem) {
    for (const int extra : {0, 3, 400}) {
        FilterableMenu filterable;
        QMenu plain;
        const auto fill = [](QMenu& menu, int from, int count) {
            for (int i = from; i < from + count; ++i)
                menu.addAction(QStringLiteral("Tool number %1").arg(i));
        };
        const auto shownAt = [](QMenu& menu) {
            menu.popup(QPoint(20, 20));
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&menu));
        };
        // Both menus go through exactly the same steps, so a difference in geometry can come only
        // from how they lay themselves out.
        for (QMenu* menu : {static_cast<QMenu*>(&filterable), &plain}) {
            fill(*menu, 0, 5);
            shownAt(*menu);
            menu->hide();
            // What a project's tools do to the menu: a section, a wider entry, more entries.
            menu->addSection(QStringLiteral("Tools of /a/rather/long/project/folder/name"));
            menu->addAction(QStringLiteral("A tool with a much longer caption than the rest"));
            fill(*menu, 5, extra);
            menu->setMinimumWidth(extra == 3 ? 420 : 0);
            // Deleting an action also takes it out of its menu. Here "Tool number 1" goes, so the
            // entries after it must move up.
            delete menu->actions().at(1);
            shownAt(*menu);
        }
        SCOPED_TRACE(extra);
        EXPECT_EQ(filterable.size(), plain.size());
        // The loop below uses one index for both lists, so unequal lengths must end the test here.
        ASSERT_EQ(filterable.actions().size(), plain.actions().size());
        for (qsizetype i = 0; i < plain.actions().size(); ++i) {
            const QRect rect = filterable.actionGeometry(filterable.actions().at(i));
            EXPECT_EQ(rect, plain.actionGeometry(plain.actions().at(i))) << i;
            // In the long menu many entries lie outside the window, where no point can hit them;
            // for those only the geometry is compared.
            if (rect.isValid() && filterable.rect().contains(rect.center())) {
                EXPECT_EQ(filterable.actionAt(rect.center()), filterable.actions().at(i)) << i;
            }
        }
    }
}

TEST(FilterableMenuTest, TypingNarrowsBackspaceWidensEscapeClearsThenCloses) {
    Menu m;
    const QSize size = m.menu.size();
    EXPECT_TRUE(m.shown().isEmpty()) << "nothing typed: the plain menu";

    QTest::keyClicks(&m.menu, "LAS"); // 'F' is a mnemonic, so typing starts with another letter
    EXPECT_EQ(m.shown(), QStringList({"&Flash", "Flash old", "Reflash board"}));
    EXPECT_EQ(m.menu.currentMatch(), m.flash) << "the first enabled match";
    QTest::keyClick(&m.menu, Qt::Key_Down);
    EXPECT_EQ(m.menu.currentMatch(), m.reflash) << "the disabled match is passed over";
    // The text is now "LASh o". "Flash old" contains it, while "Reflash board" goes on with a b
    // after the blank.
    QTest::keyClicks(&m.menu, "h o");
    EXPECT_EQ(m.shown(), QStringList({"Flash old"}));
    EXPECT_EQ(m.menu.currentMatch(), nullptr) << "a disabled entry cannot start";
    QTest::keyClick(&m.menu, Qt::Key_Return);
    EXPECT_TRUE(m.menu.isVisible()) << "Return with nothing to start";
    // Two steps back from "LASh o" drop the o and then the blank, which counts as a character of
    // the text.
    QTest::keyClick(&m.menu, Qt::Key_Backspace);
    QTest::keyClick(&m.menu, Qt::Key_Backspace);
    EXPECT_EQ(m.menu.filter().text(), "LASh");
    EXPECT_EQ(m.shown(), QStringList({"&Flash", "Flash old", "Reflash board"}));
    QTest::keyClicks(&m.menu, "zzz");
    EXPECT_TRUE(m.shown().isEmpty());

    QTest::keyClick(&m.menu, Qt::Key_Escape);
    EXPECT_TRUE(m.menu.isVisible());
    EXPECT_FALSE(m.menu.filter().active());
    EXPECT_EQ(m.menu.size(), size) << "the menu itself never changed";
    for (QAction* a : m.menu.actions())
        EXPECT_TRUE(a->isVisible());
    QTest::keyClick(&m.menu, Qt::Key_Escape);
    EXPECT_FALSE(m.menu.isVisible());
}

TEST(FilterableMenuTest, ReturnOrAClickStartsTheMatchAndClosingClearsTheFilter) {
    Menu m;
    QSignalSpy reflash(m.reflash, &QAction::triggered);
    QSignalSpy menuTriggered(&m.menu, &QMenu::triggered);
    QTest::keyClicks(&m.menu, "board");
    QTest::keyClick(&m.menu, Qt::Key_Return);
    EXPECT_EQ(reflash.count(), 1);
    EXPECT_EQ(menuTriggered.count(), 1) << "through the menu's own activation";
    EXPECT_FALSE(m.menu.isVisible());
    EXPECT_FALSE(m.menu.filter().active());

    Menu again;
    QSignalSpy build(again.build, &QAction::triggered);
    // No caption has U as its mnemonic, so this first letter is already text. It occurs inside
    // "Configure" and "Build".
    QTest::keyClicks(&again.menu, "u");
    ASSERT_EQ(again.shown(), QStringList({"Configure Kestrix", "Build"}));
    auto* view = again.menu.findChild<QListView*>();
    ASSERT_TRUE(view && view->isVisible());
    // Rows of the view follow the matches, so row 1 is "Build", although it is the last entry of
    // the menu itself.
    const QRect row = view->visualRect(view->model()->index(1, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
    EXPECT_EQ(build.count(), 1);
    EXPECT_FALSE(again.menu.isVisible());
}

TEST(FilterableMenuTest, AMnemonicBeforeTypingStartsItsEntryAsInAnyMenu) {
    Menu m;
    QSignalSpy flash(m.flash, &QAction::triggered);
    QTest::keyClick(&m.menu, Qt::Key_F, {}, 'f');
    EXPECT_EQ(flash.count(), 1);
    EXPECT_FALSE(m.menu.isVisible());

    Menu typing;
    QSignalSpy flashed(typing.flash, &QAction::triggered);
    // The r starts the text, so the f that follows no longer triggers "&Flash".
    QTest::keyClicks(&typing.menu, "ref");
    EXPECT_EQ(flashed.count(), 0) << "once typing has begun, the letter is text";
    EXPECT_EQ(typing.shown(), QStringList({"Reflash board"}));
}

TEST(FilterableMenuTest, ABlankBeforeTypingStartsTheHighlightedEntry) {
    Menu m;
    QSignalSpy reflash(m.reflash, &QAction::triggered);
    m.menu.setActiveAction(m.reflash);
    QTest::keyClick(&m.menu, Qt::Key_Space, {}, ' ');
    EXPECT_EQ(reflash.count(), 1);
    EXPECT_FALSE(m.menu.isVisible());
}

TEST(FilterableMenuTest, OnlyAClickOnAShownMatchStartsAnything) {
    Menu m;
    QSignalSpy menuTriggered(&m.menu, &QMenu::triggered);
    QTest::keyClicks(&m.menu, "ild"); // "Build" only
    auto* view = m.menu.findChild<QListView*>();
    ASSERT_TRUE(view && view->isVisible());
    QWidget* panel = view->parentWidget();
    // Under the top line and the edges lie "Configure Kestrix" and the other entries.
    const QPoint topLine(panel->width() / 2, 4);
    const QPoint leftEdge(0, panel->height() / 2);
    const QPoint belowMatches(panel->width() / 2, panel->height() - 2);
    for (const QPoint& at : {topLine, leftEdge, belowMatches}) {
        // childAt gives null where the panel has no child, and then the panel itself gets the
        // click. The point is mapped into the target's own coordinates, so the click lands on the
        // same spot either way.
        QWidget* target = panel->childAt(at) ? panel->childAt(at) : panel;
        QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(panel, at));
        EXPECT_EQ(menuTriggered.count(), 0) << at.x() << "," << at.y();
        EXPECT_TRUE(m.menu.isVisible());
    }
    const QRect row = view->visualRect(view->model()->index(0, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
    ASSERT_EQ(menuTriggered.count(), 1);
    EXPECT_EQ(menuTriggered.at(0).at(0).value<QAction*>(), m.build);
}
