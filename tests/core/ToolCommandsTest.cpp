/*
 * Runs the tool commands against a real ToolList and a fake user interface, so no window is
 * needed. A test fills the list, sets the selection and the prepared answers in FakeUi, calls a
 * command, then compares the rows, the messages and the log. The log keeps the order of the calls,
 * so it also shows what a command leaves undone. Tests of ToolList alone cover the handles, which
 * stay with their rows and are freed on removal, and the observer's events.
 */
#include "core/ToolCommands.h"
#include "../helpers/ToolRows.h"
#include "core/ToolList.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

using namespace kestrix;

namespace {

// Answers the commands as the window would, and writes down what they asked of it.
struct FakeUi : ToolCommandUi {
    // The focused row, or -1 when nothing is selected. Tests set it directly, which leaves no
    // entry in the log.
    int selected = -1;
    // Several selected rows; empty: `selected` alone.
    std::vector<std::size_t> several;
    // The answer confirm gives, so removals go through unless a test sets it to false.
    bool answerYes = true;
    // What both file choosers return; left empty it stands for a chooser closed without a file.
    std::optional<std::string> chosen;
    // Stands for the user in the edit dialog: it may change the record, and its result tells OK
    // (true) from Cancel (false). Left empty, the dialog counts as cancelled.
    std::function<bool(EditToolDialogMode, ToolRecord&)> dialog;
    // One short entry per call, in order. Texts are not in it but in `messages`, so a test can
    // check the sequence and the wording apart.
    std::vector<std::string> log;
    std::vector<std::string> messages;

    int selectedRow() const override { return selected; }
    // Without several rows the base class answers, so its own way of deriving the list from
    // selectedRow is exercised too.
    std::vector<std::size_t> selectedRows() const override {
        return several.empty() ? ToolCommandUi::selectedRows() : several;
    }
    // Selecting one row ends a multiple selection; without the clear, selectedRows would go on
    // returning the old rows.
    void selectRow(std::size_t row) override {
        selected = static_cast<int>(row);
        several.clear();
        log.push_back("select " + std::to_string(row));
    }
    // The first row given becomes the focused one, and an empty list leaves nothing selected (-1).
    // Rows 5 and 6 are logged as "select 5 6".
    void selectRows(const std::vector<std::size_t>& rows) override {
        several = rows;
        selected = rows.empty() ? -1 : static_cast<int>(rows.front());
        std::string entry = "select";
        for (const std::size_t row : rows)
            entry += " " + std::to_string(row);
        log.push_back(entry);
    }
    void focusGrid() override { log.push_back("focus"); }
    void repaintGrid() override { log.push_back("repaint"); }
    void refreshToolIcon(std::size_t row) override { log.push_back("icon " + std::to_string(row)); }
    void rebuildPopupMenu() override { log.push_back("menu"); }
    void showError(const std::string& text) override {
        messages.push_back(text);
        log.push_back("error");
    }
    bool confirm(const std::string& text) override {
        messages.push_back(text);
        log.push_back("confirm");
        return answerYes;
    }
    int choose(const std::string& text, const std::vector<std::string>&, int, int) override {
        messages.push_back(text);
        log.push_back("choose");
        return chosenButton;
    }
    int chosenButton = 0;
    void showInformation(const std::string& text) override {
        messages.push_back(text);
        log.push_back("information");
    }
    std::optional<std::string> chooseFile(const std::string& title) override {
        log.push_back("choose " + title);
        return chosen;
    }
    std::optional<std::string> chooseFileToSave(const std::string& title,
                                                const std::string&) override {
        log.push_back("save " + title);
        return chosen;
    }
    // The mode is logged before the dialog function runs, so the entry is there for a cancelled
    // dialog as well.
    bool executeEditToolDialog(EditToolDialogMode mode, ToolRecord& rec) override {
        log.push_back(mode == AddToolMode ? "add dialog" : "edit dialog");
        return dialog ? dialog(mode, rec) : false;
    }
};

// Only the name and the path are set; the other fields come from a separator row. For "a" the path
// is /opt/a.
ToolRow named(const std::string& name) {
    return toolRow({{ToolField::ToolName, name}, {ToolField::ToolPath, "/opt/" + name}},
                   separatorRow());
}

// The texts all differ, so two fields swapped on the way into a row or back would show up in a
// comparison. The switches are mixed and one timeout is -1 to cover the less ordinary values too.
ToolRecord fullRecord() {
    ToolRecord rec;
    rec.ToolName = "Flash";
    rec.ToolPath = "/opt/flash";
    rec.RunBeforeTool = "/opt/erase";
    rec.RunAfterTool = "/opt/verify";
    rec.AlternativeToolIcon = "/opt/flash.bmp";
    rec.ToolArguments = "\"%HEX_FILE_NAME\"";
    rec.RunBeforeToolArguments = "-a";
    rec.RunAfterToolArguments = "-b";
    rec.RunBeforeToolEnabled = true;
    rec.RunAfterToolEnabled = false;
    rec.AlternativeToolIconEnabled = true;
    rec.ToolExecutionTimeout = -1;
    rec.BeforeToolExecutionTimeout = 250;
    return rec;
}

class ToolCommandsTest : public ::testing::Test {
protected:
    // Rows named a, b, c... with their handles registered as a load would.
    void fill(std::initializer_list<const char*> names) {
        // Rows are added to those already there, so a test that fills again has to empty the list
        // and clear the handles first.
        for (const char* name : names)
            list.append(named(name));
        // From here on the log holds only what the command under test does. The messages are kept,
        // so a test that has already caused some clears them itself.
        ui.log.clear();
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const ToolRow& row : list.rows())
            out.push_back(row[ToolField::ToolName]);
        return out;
    }
    // Fills the whole handle range, as 5000 configured tools do.
    void fillToTheLimit() {
        ToolTable rows;
        // Both ends of the range are used: row 0 gets handle 1 and row 4999 gets handle 5000.
        for (THandleGenerator::THandle h = kMinToolHandle; h <= kMaxToolHandle; ++h) {
            ToolRow row = named("t" + std::to_string(h));
            row[ToolField::ToolHandle] = std::to_string(h);
            // The handle is both written into the row and registered with the generator, so the
            // two agree and no free handle is left.
            list.handles().RegisterHandle(h);
            rows.push_back(row);
        }
        list.assign(std::move(rows));
    }

    ToolList list;
    FakeUi ui;
    // Declared last because it is built from the two members above, and members are initialised in
    // the order of their declaration.
    ToolCommands commands{list, ui};
};

} // namespace

TEST(ToolList, HandlesComeFromTheRangeFollowTheirRowsAndAreGivenBack) {
    ToolList list;
    std::set<std::string> handles;
    for (const char* name : {"a", "b", "c"}) {
        const std::size_t row = list.append(named(name));
        // A row keeps its handle as text, hence the conversion before the range is checked.
        const int handle = std::stoi(list[row][ToolField::ToolHandle]);
        EXPECT_GE(handle, 1);
        EXPECT_LE(handle, 5000);
        handles.insert(list[row][ToolField::ToolHandle]);
    }
    // The set drops duplicates, so three entries mean three different handles.
    EXPECT_EQ(handles.size(), 3u);

    const std::string bHandle = list[1][ToolField::ToolHandle];
    list.move(1, 0);
    EXPECT_EQ(list[0][ToolField::ToolName], "b");
    EXPECT_EQ(list[0][ToolField::ToolHandle], bHandle) << "a moved row keeps its handle";
    // The new row comes without the old handle, so replace has to carry it over from the row it
    // overwrites.
    list.replace(0, named("B"));
    EXPECT_EQ(list[0][ToolField::ToolHandle], bHandle) << "an edited row keeps its handle";

    // A copy needs a handle of its own, as two rows with the same one could not be told apart by
    // it.
    const std::size_t copy = list.duplicate(0);
    EXPECT_EQ(list[copy][ToolField::ToolName], "B");
    EXPECT_NE(list[copy][ToolField::ToolHandle], bHandle);

    list.remove(0);
    // A removed row must give its handle back, or the range would run dry after enough additions
    // and removals.
    EXPECT_FALSE(list.handles().HandleExists(static_cast<std::uint32_t>(std::stoi(bHandle))));
    EXPECT_THROW(list.remove(9), std::out_of_range);
    // Three rows, plus the copy, minus the removed one. The failed removal of row 9 must not have
    // changed the count.
    EXPECT_EQ(list.size(), 3u);
}

TEST(ToolList, AFreeHandleIsFoundWhenTheRandomSearchGivesUp) {
    ToolList list;
    // With a single random try allowed, a taken number soon comes up among 50 rows, and the list
    // then has to find a free handle in another way.
    list.handles().NumberOfAllocationsToCancel = 1; // as when nearly every handle is taken
    std::set<std::string> handles;
    for (int i = 0; i < 50; ++i)
        handles.insert(list[list.append(named("t"))][ToolField::ToolHandle]);
    // A handle given twice would make the set smaller than 50.
    EXPECT_EQ(handles.size(), 50u);
    EXPECT_FALSE(handles.contains("0")) << "a free handle exists, so the row gets one";
}

TEST_F(ToolCommandsTest, RowsWithoutHandlesCountTowardsTheLimit) {
    // A settings file with more rows than handles: the rows beyond the range have none.
    ToolTable rows(5000, named("t"));
    // "0" is the value of a row without a handle. None is registered here, so a limit that only
    // looked at the registered handles would still see room.
    for (ToolRow& row : rows)
        row[ToolField::ToolHandle] = "0";
    list.assign(rows);
    // 5000 rows fill the list although the generator has its whole range free.
    EXPECT_TRUE(list.full());
    commands.addSeparator();
    EXPECT_EQ(list.size(), 5000u);
    EXPECT_EQ(ui.messages,
              std::vector<std::string>{"Can't add more tools. The upper limit of 5000 was "
                                       "reached."});
}

TEST(ToolList, TellsTheObserverBeforeAndAfterEachChange) {
    // Writes each notification as a short text. The number after the slash is the list's size at
    // that moment, which shows whether the call came before or after the change.
    struct Recorder : ToolListObserver {
        const ToolList* list = nullptr;
        std::vector<std::string> events;
        void aboutToInsert(std::size_t first, std::size_t last) override {
            events.push_back("+" + std::to_string(first) +
                             (last != first ? ".." + std::to_string(last) : "") + "/" +
                             std::to_string(list->size()));
        }
        void inserted() override { events.push_back("+done/" + std::to_string(list->size())); }
        void aboutToRemove(std::size_t row) override {
            events.push_back("-" + std::to_string(row) + "/" + std::to_string(list->size()));
        }
        void removed() override { events.push_back("-done/" + std::to_string(list->size())); }
        void aboutToMove(std::size_t from, std::size_t to) override {
            events.push_back("m" + std::to_string(from) + ">" + std::to_string(to));
        }
        void moved() override { events.push_back("m done"); }
        void changed(std::size_t row) override { events.push_back("c" + std::to_string(row)); }
        void aboutToReset() override { events.push_back("r"); }
        void reset() override { events.push_back("r done/" + std::to_string(list->size())); }
    } recorder;
    ToolList list;
    // Set before the observer is registered, because the callbacks read the size through this
    // pointer. The recorder is declared before the list and so outlives it.
    recorder.list = &list;
    list.setObserver(&recorder);
    list.assign({named("a")});
    list.append(named("b"));
    // The copy goes to the end, not next to its original: with two rows present, "+2/2" announces
    // row 2 and "+done/3" follows.
    list.duplicate(0);
    list.move(0, 2);
    list.move(2, 2); // nothing to do, nothing told
    list.replace(1, named("x"));
    list.remove(1);
    // Traced for the append: "+1/1" announces row 1 while the list still has one row, and
    // "+done/2" comes when it has two. The removal runs the other way, from "-1/3" to "-done/2". A
    // replaced row gives a single event, "c1".
    EXPECT_EQ(recorder.events,
              (std::vector<std::string>{"r", "r done/1", "+1/1", "+done/2", "+2/2", "+done/3",
                                        "m0>2", "m done", "c1", "-1/3", "-done/2"}));
}

TEST_F(ToolCommandsTest, AddToolAppendsTheDialogsRecordOrOnlyRebuildsTheMenu) {
    fill({"a", "b"});
    ui.selected = 0;
    ui.dialog = [](EditToolDialogMode mode, ToolRecord& rec) {
        EXPECT_EQ(mode, AddToolMode);
        EXPECT_EQ(rec, ToolRecord{}) << "add mode starts from an empty record";
        // The command has to take what the dialog left in the record, since it is passed by
        // reference.
        rec = fullRecord();
        return true;
    };
    commands.addTool();
    ASSERT_EQ(list.size(), 3u);
    const ToolRow& added = list[2];
    const ToolRecord back = recordFromRow(added);
    EXPECT_EQ(back, fullRecord()) << "every field goes in at the end of the table";
    EXPECT_EQ(added[ToolField::RunAfterToolEnabled], "0");
    EXPECT_EQ(added[ToolField::ToolExecutionTimeout], "-1");
    EXPECT_NE(added[ToolField::ToolHandle], "0");
    // The icon is refreshed for the new row before the repaint, and the menu is rebuilt last.
    EXPECT_EQ(ui.log, (std::vector<std::string>{"add dialog", "icon 2", "repaint", "menu"}));
    EXPECT_EQ(ui.selected, 0) << "the selection stays where it was";

    ui.log.clear();
    ui.dialog = [](EditToolDialogMode, ToolRecord& rec) {
        // The record was changed before the dialog was cancelled; none of it may reach the list.
        rec.ToolName = "typed, then cancelled";
        return false;
    };
    commands.addTool();
    EXPECT_EQ(list.size(), 3u);
    // The menu is rebuilt after a cancelled dialog too, but without a new row there is no icon to
    // refresh and nothing to repaint.
    EXPECT_EQ(ui.log, (std::vector<std::string>{"add dialog", "menu"}));
}

TEST_F(ToolCommandsTest, AddSeparatorAndFakeToolRows) {
    commands.addSeparator();
    commands.generateFakeTool(123);
    ASSERT_EQ(list.size(), 2u);
    const ToolRow& separator = list[0];
    EXPECT_TRUE(separator.isSeparator());
    for (ToolField f : {ToolField::ToolPath, ToolField::RunBeforeTool, ToolField::ToolArguments,
                        ToolField::AlternativeToolIcon})
        EXPECT_EQ(separator[f], "");
    EXPECT_EQ(separator[ToolField::RunBeforeToolEnabled], "0");
    EXPECT_EQ(separator[ToolField::AlternativeToolIconEnabled], "0");
    // A separator carries a default timeout as text, while its path, arguments and icon are empty
    // and its switches "0".
    EXPECT_EQ(separator[ToolField::BeforeToolExecutionTimeout], "10000");

    const ToolRow& fake = list[1];
    // The number passed in is woven into the texts, so each generated row can be recognised.
    EXPECT_EQ(fake[ToolField::ToolName], "Tool number 123");
    EXPECT_EQ(fake[ToolField::RunAfterToolArguments], "RunAfter Tool number args 123");
    EXPECT_EQ(fake[ToolField::AlternativeToolIcon], "Alternative Tool number 123");
    EXPECT_EQ(fake[ToolField::RunAfterToolEnabled], "1");
    EXPECT_NE(fake[ToolField::ToolHandle], separator[ToolField::ToolHandle]);
    // The fake row asks for its icon and the menu but for no repaint, unlike the separator before
    // it.
    EXPECT_EQ(ui.log, (std::vector<std::string>{"icon 0", "repaint", "menu", "icon 1", "menu"}));
}

TEST_F(ToolCommandsTest, AtTheLimitNothingIsAddedAndNothingRebuilt) {
    fillToTheLimit();
    // duplicateTool needs a selected row; with one set, the limit is the only thing that can stop
    // it.
    ui.selected = 7;
    // The three commands share one signature, so they can be run in turn through pointers to
    // member functions.
    for (auto command :
         {&ToolCommands::addTool, &ToolCommands::addSeparator, &ToolCommands::duplicateTool}) {
        ui.log.clear();
        ui.messages.clear();
        (commands.*command)();
        EXPECT_EQ(list.size(), 5000u);
        EXPECT_EQ(ui.log, std::vector<std::string>{"error"}) << "no dialog, no menu";
        EXPECT_EQ(ui.messages,
                  std::vector<std::string>{"Can't add more tools. The upper limit of 5000 was "
                                           "reached."});
    }
    // Fake tools are not limited: the row gets no handle.
    commands.generateFakeTool(1);
    // Index 5000 is the 5001st row. The range 1 to 5000 is used up, so it gets "0" for no handle.
    EXPECT_EQ(list[5000][ToolField::ToolHandle], "0");
    // A removed row frees its handle, so the add commands work again.
    list.remove(5000);
    // Read before the removal, as row 3 is another tool afterwards.
    const std::string freed = list[3][ToolField::ToolHandle];
    ui.selected = 3;
    // This goes through because FakeUi answers yes by default. It leaves 4999 rows, so exactly one
    // more fits.
    commands.removeTool();
    EXPECT_FALSE(list.handles().HandleExists(static_cast<std::uint32_t>(std::stoi(freed))));
    EXPECT_FALSE(list.full());
    ui.messages.clear();
    commands.addSeparator();
    EXPECT_EQ(list.size(), 5000u);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ToolCommandsTest, DuplicateCopiesTheSelectedRowSelectsTheCopyAndFocusesTheGrid) {
    // The row named "-" counts as a separator, even with the path /opt/- that named gives it.
    fill({"a", "-", "c"});
    // Nothing is selected yet (-1), so the command only reports that and adds no row.
    commands.duplicateTool();
    EXPECT_EQ(ui.messages,
              std::vector<std::string>{"No tool was selected to be duplicated. Please select a "
                                       "tool."});
    EXPECT_EQ(list.size(), 3u);

    ui.log.clear();
    ui.selected = 1;
    commands.duplicateTool();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_TRUE(list[3].isSeparator()) << "a separator is duplicated as a separator";
    EXPECT_NE(list[3][ToolField::ToolHandle], list[1][ToolField::ToolHandle]);
    // The copy is row 3, the old size. The menu is rebuilt before the selection moves to the copy,
    // and the focus comes last.
    EXPECT_EQ(ui.log, (std::vector<std::string>{"icon 3", "menu", "select 3", "repaint", "focus"}));
}

TEST_F(ToolCommandsTest, EditReplacesTheSelectedRowButItsHandle) {
    fill({"a", "b"});
    commands.editTool();
    EXPECT_EQ(ui.messages,
              std::vector<std::string>{"No tool was selected to be edited. Please select a tool."});
    EXPECT_EQ(ui.log, std::vector<std::string>{"error"}) << "the menu is not rebuilt";

    // A changed copy is put back through replace, so the dialog below can check that "0" arrives
    // as false and "-1" as a negative number.
    ToolRow stored = list[1];
    stored[ToolField::RunBeforeToolEnabled] = "0";
    stored[ToolField::ToolExecutionTimeout] = "-1";
    list.replace(1, stored);
    // Taken after the replace above, to be compared once the edit has gone through.
    const std::string handle = list[1][ToolField::ToolHandle];
    ui.selected = 1;
    ui.log.clear();
    ui.dialog = [](EditToolDialogMode mode, ToolRecord& rec) {
        EXPECT_EQ(mode, EditToolMode);
        EXPECT_EQ(rec.ToolName, "b");
        EXPECT_FALSE(rec.RunBeforeToolEnabled);
        EXPECT_EQ(rec.ToolExecutionTimeout, -1);
        rec.ToolName = "cancelled";
        return false;
    };
    commands.editTool();
    EXPECT_EQ(list[1][ToolField::ToolName], "b");
    // A cancelled edit still rebuilds the menu, unlike an edit without a selection, which stops at
    // the error.
    EXPECT_EQ(ui.log, (std::vector<std::string>{"edit dialog", "menu"}));

    ui.log.clear();
    ui.dialog = [](EditToolDialogMode, ToolRecord& rec) {
        rec = fullRecord();
        return true;
    };
    commands.editTool();
    EXPECT_EQ(recordFromRow(list[1]), fullRecord());
    // The dialog's record replaces the other fields, while the handle stays with the row.
    EXPECT_EQ(list[1][ToolField::ToolHandle], handle);
    EXPECT_EQ(ui.log, (std::vector<std::string>{"edit dialog", "icon 1", "repaint", "menu"}));
}

TEST_F(ToolCommandsTest, RemoveAsksWithTheToolsNameAndOnlyYesRemoves) {
    // The list is empty here. With rows but no selection, as in the next step, the user gets a
    // message instead.
    commands.removeTool();
    EXPECT_TRUE(ui.log.empty()) << "an empty grid: nothing, not even a message";

    fill({"a", "b"});
    commands.removeTool();
    EXPECT_EQ(ui.messages,
              std::vector<std::string>{"No tool is selected to be removed. Please select a tool."});

    ui.messages.clear();
    ui.log.clear();
    ui.selected = 1;
    ui.answerYes = false;
    commands.removeTool();
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(ui.messages,
              std::vector<std::string>{"Are you sure you want to delete the selected tool: b?"});
    // After a No, nothing is repainted and the menu is left alone.
    EXPECT_EQ(ui.log, std::vector<std::string>{"confirm"});

    ui.log.clear();
    ui.answerYes = true;
    commands.removeTool();
    EXPECT_EQ(names(), std::vector<std::string>{"a"});
    // Removing a single row logs no "select": the command leaves that selection to the grid.
    EXPECT_EQ(ui.log, (std::vector<std::string>{"confirm", "repaint", "menu"}));
}

TEST_F(ToolCommandsTest, MovesTradePlacesWithTheNeighbourAndFollowWithTheSelection) {
    // The selected row, the direction, then the expected names and selection. Row 2 moved down
    // turns a b c d e into a b d c e and the selection follows to 3. At either end, or with -1,
    // everything stays as it was.
    const struct {
        int selected;
        bool up;
        std::vector<std::string> after;
        int selectedAfter;
    } cases[] = {
        {2, false, {"a", "b", "d", "c", "e"}, 3},   {2, true, {"a", "c", "b", "d", "e"}, 1},
        {0, true, {"a", "b", "c", "d", "e"}, 0},    {4, false, {"a", "b", "c", "d", "e"}, 4},
        {-1, false, {"a", "b", "c", "d", "e"}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.selected) + (c.up ? " up" : " down"));
        list.assign({});
        // Emptying the list is followed by clearing the generator, so each case starts with no
        // rows and no handles taken.
        list.handles().ClearHandles();
        fill({"a", "b", "c", "d", "e"});
        // Taken before the move, to check that the whole row travelled and not just its name.
        // Without a selection there is no row to read.
        const std::string handle =
            c.selected >= 0 ? list[static_cast<std::size_t>(c.selected)][ToolField::ToolHandle]
                            : "";
        ui.selected = c.selected;
        c.up ? commands.moveUp() : commands.moveDown();
        EXPECT_EQ(names(), c.after);
        EXPECT_EQ(ui.selected, c.selectedAfter);
        if (c.selected != c.selectedAfter)
            EXPECT_EQ(list[static_cast<std::size_t>(c.selectedAfter)][ToolField::ToolHandle],
                      handle);
        else
            EXPECT_TRUE(ui.log.empty()) << "nothing happens, nothing is shown";
    }
    // A single row is first and last at once, so neither direction has a neighbour to trade with.
    list.assign({named("only")});
    ui.selected = 0;
    ui.log.clear();
    commands.moveDown();
    commands.moveUp();
    EXPECT_TRUE(ui.log.empty());
}

// Several selected rows (the focus on `focused`): Remove, Duplicate and the moves act on them
// all, Edit on the focused one alone.
TEST_F(ToolCommandsTest, SeveralSelectedRowsAreActedOnTogether) {
    using Names = std::vector<std::string>;
    const struct {
        const char* what;
        // A pointer to a member function fits here, as std::function calls it on the object passed
        // in.
        std::function<void(ToolCommands&)> command;
        // The first entry is the focused row; the order is otherwise free, as the rows are sorted
        // before use. The duplicate case lists 3 before 1 to focus the later row, and its copies
        // still come in list order, b then d.
        std::vector<std::size_t> selected;
        Names after;
        // After a removal one row stays selected: the one now at the first removed position, or
        // the last row if that is past the end. Removing 3 and 4 of five rows leaves three, so row
        // 2 is selected. After a move or a duplication it is the moved rows or the copies.
        std::vector<std::size_t> selectedAfter;
    } cases[] = {
        {"remove", &ToolCommands::removeTool, {0, 2, 3}, {"b", "e"}, {0}},
        {"remove at the end", &ToolCommands::removeTool, {3, 4}, {"a", "b", "c"}, {2}},
        {"up", &ToolCommands::moveUp, {1, 2}, {"b", "c", "a", "d", "e"}, {0, 1}},
        {"up, apart", &ToolCommands::moveUp, {1, 3}, {"b", "a", "d", "c", "e"}, {0, 2}},
        {"down", &ToolCommands::moveDown, {2, 3}, {"a", "b", "e", "c", "d"}, {3, 4}},
        {"up at the top", &ToolCommands::moveUp, {0, 1}, {"a", "b", "c", "d", "e"}, {0, 1}},
        {"down at the end", &ToolCommands::moveDown, {3, 4}, {"a", "b", "c", "d", "e"}, {3, 4}},
        {"duplicate",
         &ToolCommands::duplicateTool,
         {3, 1},
         {"a", "b", "c", "d", "e", "b", "d"},
         {5, 6}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        list.assign({});
        list.handles().ClearHandles();
        fill({"a", "b", "c", "d", "e"});
        ui.messages.clear();
        ui.several = c.selected;
        // FakeUi hands the rows over in ascending order, while the focus below keeps the first row
        // as written in the case.
        std::sort(ui.several.begin(), ui.several.end());
        ui.selected = static_cast<int>(c.selected.front());
        c.command(commands);
        EXPECT_EQ(names(), c.after);
        EXPECT_EQ(ui.selectedRows(), c.selectedAfter);
    }
    // One question for them all, naming how many and which.
    list.assign({});
    list.handles().ClearHandles();
    fill({"a", "b", "c"});
    ui.several = {0, 1, 2};
    ui.answerYes = false;
    ui.messages.clear();
    commands.removeTool();
    EXPECT_EQ(ui.messages, Names{"Are you sure you want to delete the 3 selected tools: a, b, c?"});
    EXPECT_EQ(names(), (Names{"a", "b", "c"})) << "No keeps them all";

    // Edit: the focused row, and only it stays selected.
    ui.several = {0, 2};
    // Row 2 has the focus although row 0 comes first in the selection, so a command that took the
    // first selected row would show "a" to the dialog.
    ui.selected = 2;
    ui.dialog = [](EditToolDialogMode, ToolRecord& rec) {
        EXPECT_EQ(rec.ToolName, "c");
        return false;
    };
    commands.editTool();
    // The dialog was cancelled, yet the multiple selection is gone: narrowing it to the focused
    // row does not depend on the outcome.
    EXPECT_EQ(ui.selectedRows(), std::vector<std::size_t>{2});
}

TEST(ToolCommands, ManyRowsToRemoveAreCountedAndTheFirstNamed) {
    ToolList list;
    std::vector<std::size_t> rows;
    for (std::size_t n = 0; n < 20; ++n) {
        list.append(named("t" + std::to_string(n)));
        rows.push_back(n);
    }
    // Twelve names are written out, t0 to t11, and the rest counted: 20 - 12 = 8. This keeps the
    // question readable however many rows are selected.
    EXPECT_EQ(removeSeveralQuestion(list, rows),
              "Are you sure you want to delete the 20 selected tools: t0, t1, t2, t3, t4, t5, "
              "t6, t7, t8, t9, t10, t11 and 8 more?");
}

TEST_F(ToolCommandsTest, ImportedRowsAreAppendedUntilTheHandlesRunOut) {
    fill({"a"});
    commands.appendTools({named("x"), named("y")});
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "x", "y"}));
    EXPECT_NE(list[1][ToolField::ToolHandle], list[2][ToolField::ToolHandle]);
    // Each imported row gets its icon, but the repaint and the menu come once for the whole batch.
    EXPECT_EQ(ui.log, (std::vector<std::string>{"icon 1", "icon 2", "repaint", "menu"}));

    // A range of three handles stands for the 5000 of a real list.
    list.assign({});
    list.handles().ClearHandles();
    // "a" takes one of the three handles, so two imported rows fit and the third is refused.
    list.handles().SetMaxHandle(3);
    fill({"a"});
    commands.appendTools({named("fits"), named("fits too"), named("too many")});
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "fits", "fits too"}))
        << "what was imported stays";
    // The message names the generator's current maximum, here 3, and not a fixed 5000.
    EXPECT_EQ(ui.messages.back(), "Can't add more tools. The upper limit of 3 was reached.");
    // Running out of handles ends the import but not the command: the rows that did fit are still
    // repainted and put in the menu.
    EXPECT_EQ(ui.log, (std::vector<std::string>{"icon 1", "icon 2", "error", "repaint", "menu"}));
}
