#pragma once

#include "core/Questions.h"
#include "core/ToolTableFwd.h"
#include "core/WinePaths.h"
#include "icons/IconCache.h"
#include "orchestration/ProjectToolsFile.h"

#include <QList>
#include <QObject>
#include <QPoint>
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

    QMenu* menu() const { return pmMain_; }
    QAction* configureEntry() const { return configureEntry_; }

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
    QAction* trustEntry() const { return trustEntry_; }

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

private:
    // Where the user's first tool's entry is: after "Configure Kestrix", the recent entries and
    // the separator.
    qsizetype toolOffset() const { return 2 + recentEntries_.size(); }
    void clearRecent();
    // The tool numbers the recent entries show, in their order.
    std::vector<int> recentNumbers() const;

    // The section naming the project's folder, then the trust entry or the file's tools, whose
    // icons are drawn into the cache first where missing.
    void addProjectEntries(const ProjectTools& project, const WineContext& wine,
                           const std::string& cacheFolder);

    QMenu* pmMain_;
    QAction* configureEntry_;
    QAction* separator_;
    // The cache key of the image each tool entry shows, by tool number.
    std::vector<qint64> iconKeys_;
    std::vector<std::string> questionNames_;
    QList<QAction*> projectEntries_;
    QAction* trustEntry_ = nullptr;
    // The "Recent" section and its entries, which hold the numbers of the tools they show.
    QList<QAction*> recentEntries_;
    // The project file the entries show (path, hash, trust), empty for none.
    std::string projectShown_;
};

} // namespace kestrix
