#include "app/ToolMenu.h"
#include "core/ProjectTools.h"
#include "core/ShowWhen.h"
#include "orchestration/ProjectToolsFile.h"
#include "qtsupport/LocalText.h"

#include "app/FilterableMenu.h"
#include "app/ScrollableMenuStyle.h"
#include "icons/ToolIcons.h"
#include "platform/Wine.h"

#include <QAction>
#include <QPainter>
#include <QStyle>
#include <algorithm>
#include <memory>
#include <unordered_map>

namespace kestrix {

namespace {

// Beside a section's caption the style draws a short line, which should stay visible.
constexpr int kSectionLineRoom = 24;

std::string withoutQuotes(std::string path) {
    path.erase(std::remove(path.begin(), path.end(), '"'), path.end());
    return path;
}

// Drawn at 16 and 32 pixels, so that a HiDPI screen shows it sharp like the tools' icons.
QIcon configureIcon() {
    QIcon icon;
    for (const int size : {16, 32}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 16.0, size / 16.0);
        painter.setPen(QPen(QColor(60, 60, 60), 1.5));
        painter.setBrush(QColor(200, 200, 200));
        painter.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(5.5, 5.5, 5, 5));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

// One menu and what of it is its own: the entries of its project and its "Recent" section.
struct ToolMenu::View {
    FilterableMenu* menu = nullptr;
    // The project file whose entries it shows (its path, the key it is kept under), empty
    // for none; and that file's path, hash and trust as shown.
    std::string path;
    std::string shown;
    QList<QAction*> projectEntries;
    QAction* trustEntry = nullptr;
    // The "Recent" section and its entries, which hold the numbers of the tools they show.
    QList<QAction*> recentEntries;
    // When it was last offered a project or none; 0 for never.
    unsigned long long offered = 0;
};

ToolMenu::ToolMenu(QWidget* owner) : QObject(owner), owner_(owner) {
    addView();
}

ToolMenu::~ToolMenu() = default;

ToolMenu::View& ToolMenu::addView() {
    auto view = std::make_unique<View>();
    auto* menu = new FilterableMenu(owner_);
    view->menu = menu;
    menu->setObjectName(QStringLiteral("pmMain"));
    // The separator below "Configure Kestrix" stays also when no tool follows it, and the
    // user's separator rows show where they stand, as designed.
    menu->setSeparatorsCollapsible(false);
    auto* menuStyle = new ScrollableMenuStyle();
    menuStyle->setParent(menu);
    menu->setStyle(menuStyle);
    if (!configureEntry_) {
        configureEntry_ = menu->addAction(configureIcon(), QStringLiteral("Configure Kestrix"));
        configureEntry_->setObjectName(QStringLiteral("ConfigureKestrix1"));
        // Queued, so that the close timer is armed before any chosen entry's handler runs.
        connect(configureEntry_, &QAction::triggered, this, &ToolMenu::configureChosen,
                Qt::QueuedConnection);
        separator_ = menu->addSeparator();
        separator_->setObjectName(QStringLiteral("N1"));
    } else {
        menu->addAction(configureEntry_);
        menu->addAction(separator_);
        menu->addActions(toolEntries_);
    }
    // One connection serves every tool entry, whose data is its tool number: a long menu
    // then costs no connection per entry. Queued, so that the chosen tool starts after the
    // menu has closed and the close timer has been armed.
    connect(menu, &QMenu::triggered, this, [this, shown = view.get()](QAction* entry) {
        if (entry == shown->trustEntry) {
            QMetaObject::invokeMethod(this, &ToolMenu::trustChosen, Qt::QueuedConnection);
            return;
        }
        const QVariant number = entry->data();
        if (entry != configureEntry_ && number.isValid())
            QMetaObject::invokeMethod(
                this, [this, toolNumber = number.toInt()] { emit toolChosen(toolNumber); },
                Qt::QueuedConnection);
    });
    connect(menu, &QMenu::aboutToHide, this, &ToolMenu::menuHidden);
    views_.push_back(std::move(view));
    if (!view_)
        view_ = views_.back().get();
    return *views_.back();
}

QMenu* ToolMenu::menu() const {
    return view_->menu;
}

QList<QMenu*> ToolMenu::menus() const {
    QList<QMenu*> menus;
    // A menu made ahead and offered nothing yet is left out: a project's entries will change
    // it anyway. The first is the one shown before anything is offered.
    for (const auto& view : views_)
        if (view->offered != 0 || view == views_.front())
            menus.push_back(view->menu);
    return menus;
}

bool ToolMenu::prepareMenu() {
    if (views_.size() >= keep_)
        return false;
    addView();
    return true;
}

QAction* ToolMenu::trustEntry() const {
    return view_->trustEntry;
}

void ToolMenu::keepMenus(int count) {
    keep_ = static_cast<std::size_t>(std::max(count, 1));
}

namespace {

// Whether each row's entry is enabled: a separator, or a program that is there. Tools often
// share a program, which is looked up once per rebuild.
class EntryStates {
public:
    EntryStates(const WineContext& wine, const std::vector<std::string>& questionNames)
        : wine_(wine), questionNames_(questionNames) {}
    bool enabled(const ToolRow& row) {
        if (row.isSeparator())
            return true;
        const std::string program = withoutQuotes(row[ToolField::ToolPath]);
        for (const std::string& name : questionNames_)
            if (!name.empty() && program.find(name) != std::string::npos)
                return true;
        const auto found = found_.find(program);
        if (found != found_.end())
            return found->second;
        return found_.emplace(program, platform::programExists(program, wine_)).first->second;
    }

private:
    const WineContext& wine_;
    const std::vector<std::string>& questionNames_;
    std::unordered_map<std::string, bool> found_;
};

} // namespace

void ToolMenu::showFor(const ToolTable& tools, const std::vector<std::string>& macros,
                       const std::vector<std::string>& arguments) {
    for (std::size_t n = 0; n < tools.size() && static_cast<qsizetype>(n) < toolEntries_.size();
         ++n) {
        const bool shown = tools[n].isSeparator() || toolShown(tools[n], macros, arguments);
        QAction* entry = toolEntries_[static_cast<qsizetype>(n)];
        if (entry->isVisible() != shown)
            entry->setVisible(shown);
    }
}

void ToolMenu::setQuestions(const std::vector<Question>& questions) {
    questionNames_.clear();
    for (const Question& question : questions)
        questionNames_.push_back(question.name);
}

void ToolMenu::enableEntries(const ToolTable& tools, const WineContext& wine) {
    EntryStates states(wine, questionNames_);
    for (std::size_t n = 0; n < tools.size() && static_cast<qsizetype>(n) < toolEntries_.size();
         ++n)
        toolEntries_[static_cast<qsizetype>(n)]->setEnabled(states.enabled(tools[n]));
    // A recent entry is as enabled as its tool's own entry.
    for (const auto& view : views_)
        for (QAction* entry : std::as_const(view->recentEntries)) {
            const int number = entry->data().isValid() ? entry->data().toInt() : -1;
            if (number >= 0 && number < static_cast<int>(tools.size()) &&
                number < toolEntries_.size())
                entry->setEnabled(toolEntries_[number]->isEnabled());
        }
}

void ToolMenu::clearRecent(View& view) {
    for (QAction* entry : std::as_const(view.recentEntries)) {
        view.menu->removeAction(entry);
        delete entry;
    }
    view.recentEntries.clear();
}

std::vector<int> ToolMenu::recentNumbers(const View& view) {
    std::vector<int> numbers;
    for (qsizetype n = 1; n < view.recentEntries.size(); ++n) // after the section
        numbers.push_back(view.recentEntries[n]->data().toInt());
    return numbers;
}

void ToolMenu::setRecent(const std::vector<int>& toolNumbers) {
    View& view = *view_;
    // The entries each number shows now: the user's by position, a project's after its section.
    const auto target = [&](int number) -> QAction* {
        QAction* entry = nullptr;
        if (number >= kProjectToolBase)
            entry = view.projectEntries.value(number - kProjectToolBase + 1);
        else if (number >= 0 && number < toolEntries_.size())
            entry = toolEntries_[number];
        return entry && !entry->isSeparator() && entry->isVisible() && entry != view.trustEntry
                   ? entry
                   : nullptr;
    };
    std::vector<std::pair<int, QAction*>> shown;
    for (const int number : toolNumbers)
        if (QAction* entry = target(number))
            shown.emplace_back(number, entry);
    std::vector<int> numbers;
    for (const auto& item : shown)
        numbers.push_back(item.first);
    if (numbers == recentNumbers(view)) {
        // Kept, told only what changed of their tools' entries.
        for (std::size_t n = 0; n < shown.size(); ++n) {
            QAction* copy = view.recentEntries[static_cast<qsizetype>(n) + 1];
            if (copy->isEnabled() != shown[n].second->isEnabled())
                copy->setEnabled(shown[n].second->isEnabled());
        }
        return;
    }
    clearRecent(view);
    if (shown.empty())
        return;
    QAction* section = view.menu->insertSection(separator_, QStringLiteral("Recent"));
    section->setObjectName(QStringLiteral("RecentTools"));
    view.recentEntries.push_back(section);
    for (const auto& [number, entry] : shown) {
        // Without its mnemonic: a letter two entries share only moves between them.
        QString caption = withoutMnemonics(entry->text());
        caption.replace(QLatin1Char('&'), QLatin1String("&&"));
        auto* copy = new QAction(entry->icon(), caption, view.menu);
        markAsRepeat(copy);
        copy->setData(number); // the menu's one connection starts it like its own entry
        copy->setEnabled(entry->isEnabled());
        view.menu->insertAction(separator_, copy);
        view.recentEntries.push_back(copy);
    }
}

ToolMenu::View& ToolMenu::viewFor(const std::string& path) {
    for (const auto& view : views_)
        if (view->offered != 0 && view->path == path)
            return *view;
    // Else the one offered least recently, which is one offered nothing yet (the first, or one
    // made ahead) where there is one; else a new one while fewer are kept than may be.
    View& oldest =
        **std::min_element(views_.begin(), views_.end(),
                           [](const auto& a, const auto& b) { return a->offered < b->offered; });
    return oldest.offered != 0 && views_.size() < keep_ ? addView() : oldest;
}

void ToolMenu::setProjectTools(const ProjectTools* project, const WineContext& wine,
                               const std::string& cacheFolder,
                               const std::vector<std::string>& macros,
                               const std::vector<std::string>& arguments) {
    const std::string path = project ? project->path : std::string();
    View& view = viewFor(path);
    view_ = &view;
    view.path = path;
    view.offered = ++offers_;

    // The same file, unchanged and as trusted as before, keeps its entries: a menu whose
    // entries change lays all of them out again when it next opens, which at thousands of
    // tools costs a warm request more than everything else it does.
    const std::string shown =
        project ? project->path + '\n' + project->hash + (project->trusted ? "\n1" : "\n0")
                : std::string();
    if (!project || shown != view.shown) {
        for (QAction* entry : std::as_const(view.projectEntries)) {
            view.menu->removeAction(entry);
            delete entry;
        }
        view.projectEntries.clear();
        view.trustEntry = nullptr;
        // A recent entry of the file shown before would start what its number names now.
        if (const std::vector<int> recent = recentNumbers(view);
            std::any_of(recent.begin(), recent.end(),
                        [](int number) { return number >= kProjectToolBase; }))
            clearRecent(view);
        view.menu->setMinimumWidth(0);
        view.shown = shown;
        if (!project)
            return;
        addProjectEntries(view, *project, wine, cacheFolder);
    }
    if (!project->trusted)
        return;
    // Whether each tool applies may change from request to request; an entry told what it
    // already is does not change.
    EntryStates states(wine, questionNames_);
    for (std::size_t n = 0; n < project->rows.size(); ++n) {
        const ToolRow& row = project->rows[n];
        QAction* entry = view.projectEntries.value(static_cast<qsizetype>(n) + 1);
        if (!entry)
            break;
        entry->setEnabled(states.enabled(row));
        entry->setVisible(row.isSeparator() || toolShown(row, macros, arguments));
    }
}

void ToolMenu::addProjectEntries(View& view, const ProjectTools& project, const WineContext& wine,
                                 const std::string& cacheFolder) {
    QMenu* menu = view.menu;
    const QString section = QStringLiteral("Tools of %1").arg(fromLocal(project.folder));
    view.projectEntries.push_back(menu->addSection(section));
    // A menu is as wide as its entries' captions, not its sections': the folder, which may be
    // the longest text of all, would be cut off.
    const QStyle* style = menu->style();
    menu->setMinimumWidth(menu->fontMetrics().horizontalAdvance(section) +
                          2 * (style->pixelMetric(QStyle::PM_MenuHMargin, nullptr, menu) +
                               style->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, menu)) +
                          kSectionLineRoom);
    const QString projectName = fromLocal(project.folder.substr(project.folder.rfind('/') + 1));
    if (project.tooLarge) {
        // Said, so that nobody wonders where the team's tools went.
        QAction* leftOut =
            menu->addAction(QStringLiteral("Tools of %1 left out: %2 is larger than %3 MiB")
                                .arg(projectName, fromLocal(std::string(kProjectToolsFileName)))
                                .arg(kMaxProjectToolsBytes >> 20));
        leftOut->setObjectName(QStringLiteral("ProjectToolsLeftOut"));
        leftOut->setEnabled(false);
        view.projectEntries.push_back(leftOut);
        return;
    }
    if (!project.trusted) {
        // Nothing of an untrusted file is offered but the question whether to trust it.
        view.trustEntry =
            menu->addAction(QStringLiteral("Tools of %1 (not yet trusted)\u2026").arg(projectName));
        view.trustEntry->setObjectName(QStringLiteral("TrustProjectTools"));
        view.projectEntries.push_back(view.trustEntry);
        return;
    }
    // Only new entries read icons, so only they need the missing ones drawn.
    icons::SaveProjectToolIcons(cacheFolder, project.rows, wine, true);
    for (std::size_t n = 0; n < project.rows.size(); ++n) {
        const ToolRow& row = project.rows[n];
        auto* entry = new QAction(menu);
        entry->setData(kProjectToolBase + static_cast<int>(n));
        entry->setSeparator(row.isSeparator());
        entry->setText(row.isSeparator() ? QString() : fromLocal(row[ToolField::ToolName]));
        if (!row.isSeparator())
            entry->setIcon(icons::cachedToolIcon(icons::projectIconFolder(cacheFolder),
                                                 icons::projectIconHandle(row)));
        menu->addAction(entry);
        view.projectEntries.push_back(entry);
    }
}

void ToolMenu::rebuild(const ToolTable& tools, const icons::ImageList* images16,
                       const icons::ImageList* images32, const std::string& cacheFolder,
                       const WineContext& wine) {
    // The recent entries show tools by number, which the new list may give to other tools.
    for (const auto& view : views_)
        if (!view->recentEntries.isEmpty())
            clearRecent(*view);
    // An entry deleted leaves every menu.
    const qsizetype wanted = static_cast<qsizetype>(tools.size());
    for (qsizetype i = toolEntries_.size() - 1; i >= wanted; --i)
        delete toolEntries_[i];
    toolEntries_.resize(std::min(toolEntries_.size(), wanted));
    iconKeys_.resize(static_cast<std::size_t>(toolEntries_.size()));
    QList<QAction*> added;
    EntryStates states(wine, questionNames_);
    for (std::size_t n = 0; n < tools.size(); ++n) {
        const ToolRow& row = tools[n];
        const auto position = static_cast<qsizetype>(n);
        QAction* entry = position < toolEntries_.size() ? toolEntries_[position] : nullptr;
        if (!entry) {
            entry = new QAction(views_.front()->menu);
            entry->setData(static_cast<int>(n)); // the menu's one connection reads it
            added.push_back(entry);
            iconKeys_.push_back(0);
        }
        if (!images16) {
            entry->setIcon(icons::cachedToolIcon(cacheFolder, row[ToolField::ToolHandle]));
            iconKeys_[n] = 0;
        } else {
            const auto imageOf = [n](const icons::ImageList* list) -> const QPixmap* {
                return list && n < list->images.size() ? &list->images[n] : nullptr;
            };
            const QPixmap* small = imageOf(images16);
            const QPixmap* large = imageOf(images32);
            const qint64 iconKey = small ? small->cacheKey() : 0;
            if (iconKeys_[n] != iconKey || iconKey == 0) {
                QIcon icon;
                if (small && !icons::isStandIn(*small)) {
                    icon.addPixmap(*small);
                    if (large && !icons::isStandIn(*large))
                        icon.addPixmap(*large);
                }
                entry->setIcon(icon);
                iconKeys_[n] = iconKey;
            }
        }
        // A separator's caption is only its marker; a text would be drawn beside the line.
        entry->setSeparator(row.isSeparator());
        entry->setText(row.isSeparator() ? QString() : fromLocal(row[ToolField::ToolName]));
        // Before a new entry joins the menu, so that the menu is not told of each change.
        entry->setEnabled(states.enabled(row));
    }
    // New tools go before a project's entries. Qt looks up the entry each new one goes before
    // by scanning the menu's list; inserted from the last backwards, that entry is always found
    // among the first few, which halves the scanning a long list costs.
    for (const auto& view : views_) {
        QAction* before = view->projectEntries.isEmpty() ? nullptr : view->projectEntries.front();
        for (auto entry = added.crbegin(); entry != added.crend(); ++entry) {
            view->menu->insertAction(before, *entry);
            before = *entry;
        }
    }
    toolEntries_.append(added);
}

} // namespace kestrix
