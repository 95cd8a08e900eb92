#pragma once

#include "core/Questions.h"
#include "core/ToolTableFwd.h"
#include "core/WinePaths.h"
#include "icons/IconCache.h"
#include "orchestration/ProjectToolsFile.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QMenu;

namespace kestrix {

// Where the pointer goes when the menu opens with its corner at `corner`: just inside, on the
// first entry, so that the menu has the pointer from the start.
struct ProjectTools;

inline QPoint pointerInMenu(QPoint corner) {
    return corner + QPoint(6, 6);
}

// The pop-up menu of tools: "Configure Kestrix", a separator, then one entry per tool whose
// data is its tool number. It is rebuilt after every change of the list, reusing entries
// and setting only what changed, so a command on a long list costs a few milliseconds.
class ToolMenu : public QObject {
    Q_OBJECT
public:
    // The menu and its entries are children of `owner`, named "pmMain", "ConfigureKestrix1"
    // and "N1".
    explicit ToolMenu(QWidget* owner);
    ~ToolMenu() override;

    // The menu of the project offered last (see setProjectTools).
    QMenu* menu() const;
    // Every menu kept that has been offered a project or none (see keepMenus), the first made
    // first; not those made ahead.
    QList<QMenu*> menus() const;
    QAction* configureEntry() const { return configureEntry_; }

    // Up to `count` menus are kept (one by default), each for the project file offered last
    // to it, a menu without a project's entries counting as one. They share the user's
    // entries, and each has its own project and recent entries: a menu whose entries change
    // is laid out again in full when it next opens, so going back to a project offered
    // before then shows a menu laid out already. Beyond `count`, the menu offered least
    // recently takes the next project. Menus made already stay.
    void keepMenus(int count);
    // Makes one more menu, with the user's entries, for a project offered later, while fewer
    // are made than may be kept; false when none was made. Adding thousands of entries to a
    // menu costs Qt milliseconds (it searches the menu's list for each), which a request
    // then need not wait for.
    bool prepareMenu();

    // One entry per row. With the image lists, entry n shows image n of the 16 px list, and of
    // the 32 px list at a device pixel ratio above 1 (the configuration window has the whole
    // lists read); without, each entry reads its tool's cached icon from `cacheFolder` when
    // first painted (the pop-up run paints a screenful at most). A stand-in for a missing
    // cache file shows no icon. Entries are enabled as `wine` finds their programs.
    void rebuild(const ToolTable& tools, const icons::ImageList* images16,
                 const icons::ImageList* images32, const std::string& cacheFolder,
                 const WineContext& wine);

    // The questions a tool may ask: an entry whose program path names one is enabled, since
    // its program is known only once the question is answered.
    void setQuestions(const std::vector<Question>& questions);

    // Enables each tool entry whose program is there as `wine` finds it (a resident instance
    // serves hosts under Wine and outside it).
    void enableEntries(const ToolTable& tools, const WineContext& wine);

    // Offers only the tools whose "show when" condition holds for these values (macro i
    // stands for arguments[i + 1]); the others are left out of the menu and of its filter.
    void showFor(const ToolTable& tools, const std::vector<std::string>& macros,
                 const std::vector<std::string>& arguments);

    // A project's tools follow the user's own, below a separator that names the project's
    // folder: its tools when the user trusts the file (entry data kProjectToolBase + i), else
    // one entry that asks for that trust. Its tools' "show when" conditions hold for these
    // values as for the user's (see showFor). Taken away again with nothing; a rebuild of the
    // user's entries keeps them after those. The same file (path, contents and trust) keeps
    // its entries and their icons; new entries take theirs from the cache files in
    // `cacheFolder`, drawn there first where missing (see SaveProjectToolIcons).
    void setProjectTools(const ProjectTools* project, const WineContext& wine,
                         const std::string& cacheFolder = {},
                         const std::vector<std::string>& macros = {},
                         const std::vector<std::string>& arguments = {});
    // The trust entry of menu(), or null.
    QAction* trustEntry() const;

    // The tools last chosen, numbered as entries' data (see MenuSession::recentTools), offered
    // again first, below "Configure Kestrix" under a "Recent" section, as their own entries
    // show (a tool left out for these values is left out there too). Nothing takes the
    // section away; so does a rebuild, after which it is set again. The same numbers keep
    // their entries, so an unchanged menu is not laid out again.
    void setRecent(const std::vector<int>& toolNumbers);

signals:
    // After the menu has closed (queued), so whoever ends the run has seen the close first.
    void configureChosen();
    void toolChosen(int toolNumber);
    // The entry that asks to trust a project's tool file (queued, like toolChosen).
    void trustChosen();
    // Any of the menus is about to hide.
    void menuHidden();

private:
    struct View;
    View& addView();
    // The menu that shows the project file at `path` (empty for none) next.
    View& viewFor(const std::string& path);
    void clearRecent(View& view);
    // The tool numbers the recent entries of `view` show, in their order.
    static std::vector<int> recentNumbers(const View& view);

    // The section naming the project's folder, then the trust entry or the file's tools, whose
    // icons are drawn into the cache first where missing.
    void addProjectEntries(View& view, const ProjectTools& project, const WineContext& wine,
                           const std::string& cacheFolder);

    QWidget* owner_;
    QAction* configureEntry_ = nullptr;
    QAction* separator_ = nullptr;
    // The user's entries, one per tool, in every menu (children of the first).
    QList<QAction*> toolEntries_;
    // The cache key of the image each tool entry shows, by tool number.
    std::vector<qint64> iconKeys_;
    std::vector<std::string> questionNames_;
    std::vector<std::unique_ptr<View>> views_;
    View* view_ = nullptr; // the one offered last
    std::size_t keep_ = 1;
    unsigned long long offers_ = 0;
};

} // namespace kestrix
