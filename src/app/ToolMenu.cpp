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

ToolMenu::ToolMenu(QWidget* owner) : QObject(owner) {
    pmMain_ = new FilterableMenu(owner);
    pmMain_->setObjectName(QStringLiteral("pmMain"));
    // The separator below "Configure Kestrix" stays also when no tool follows it, and the
    // user's separator rows show where they stand, as designed.
    pmMain_->setSeparatorsCollapsible(false);
    auto* menuStyle = new ScrollableMenuStyle();
    menuStyle->setParent(pmMain_);
    pmMain_->setStyle(menuStyle);
    configureEntry_ = pmMain_->addAction(configureIcon(), QStringLiteral("Configure Kestrix"));
    configureEntry_->setObjectName(QStringLiteral("ConfigureKestrix1"));
    // Queued, so that the close timer is armed before any chosen entry's handler runs.
    connect(configureEntry_, &QAction::triggered, this, &ToolMenu::configureChosen,
            Qt::QueuedConnection);
    separator_ = pmMain_->addSeparator();
    separator_->setObjectName(QStringLiteral("N1"));
    // One connection serves every tool entry, whose data is its tool number: a long menu
    // then costs no connection per entry. Queued, so that the chosen tool starts after the
    // menu has closed and the close timer has been armed.
    connect(pmMain_, &QMenu::triggered, this, [this](QAction* entry) {
        if (entry == trustEntry_) {
            QMetaObject::invokeMethod(this, &ToolMenu::trustChosen, Qt::QueuedConnection);
            return;
        }
        const QVariant number = entry->data();
        if (entry != configureEntry_ && number.isValid())
            QMetaObject::invokeMethod(
                this, [this, toolNumber = number.toInt()] { emit toolChosen(toolNumber); },
                Qt::QueuedConnection);
    });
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
    const QList<QAction*> actions = pmMain_->actions();
    const qsizetype offset = toolOffset();
    for (std::size_t n = 0; n < tools.size() && static_cast<qsizetype>(n) + offset < actions.size();
         ++n) {
        const bool shown = tools[n].isSeparator() || toolShown(tools[n], macros, arguments);
        QAction* entry = actions[static_cast<qsizetype>(n) + offset];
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
    const QList<QAction*> actions = pmMain_->actions();
    EntryStates states(wine, questionNames_);
    const qsizetype offset = toolOffset();
    for (std::size_t n = 0; n < tools.size() && static_cast<qsizetype>(n) + offset < actions.size();
         ++n)
        actions[static_cast<qsizetype>(n) + offset]->setEnabled(states.enabled(tools[n]));
    // A recent entry is as enabled as its tool's own entry.
    for (QAction* entry : std::as_const(recentEntries_)) {
        const int number = entry->data().isValid() ? entry->data().toInt() : -1;
        if (number >= 0 && number < static_cast<int>(tools.size()) &&
            offset + number < actions.size())
            entry->setEnabled(actions[offset + number]->isEnabled());
    }
}

void ToolMenu::clearRecent() {
    for (QAction* entry : std::as_const(recentEntries_)) {
        pmMain_->removeAction(entry);
        delete entry;
    }
    recentEntries_.clear();
}

std::vector<int> ToolMenu::recentNumbers() const {
    std::vector<int> numbers;
    for (qsizetype n = 1; n < recentEntries_.size(); ++n) // after the section
        numbers.push_back(recentEntries_[n]->data().toInt());
    return numbers;
}

void ToolMenu::setRecent(const std::vector<int>& toolNumbers) {
    // The entries each number shows now: the user's by position, a project's after its section.
    const QList<QAction*> actions = pmMain_->actions();
    const qsizetype offset = toolOffset();
    const auto target = [&](int number) -> QAction* {
        QAction* entry = nullptr;
        if (number >= kProjectToolBase)
            entry = projectEntries_.value(number - kProjectToolBase + 1);
        else if (number >= 0 && offset + number < actions.size() - projectEntries_.size())
            entry = actions[offset + number];
        return entry && !entry->isSeparator() && entry->isVisible() && entry != trustEntry_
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
    if (numbers == recentNumbers()) {
        // Kept, told only what changed of their tools' entries.
        for (std::size_t n = 0; n < shown.size(); ++n) {
            QAction* copy = recentEntries_[static_cast<qsizetype>(n) + 1];
            if (copy->isEnabled() != shown[n].second->isEnabled())
                copy->setEnabled(shown[n].second->isEnabled());
        }
        return;
    }
    clearRecent();
    if (shown.empty())
        return;
    QAction* section = pmMain_->insertSection(separator_, QStringLiteral("Recent"));
    section->setObjectName(QStringLiteral("RecentTools"));
    recentEntries_.push_back(section);
    for (const auto& [number, entry] : shown) {
        // Without its mnemonic: a letter two entries share only moves between them.
        QString caption = withoutMnemonics(entry->text());
        caption.replace(QLatin1Char('&'), QLatin1String("&&"));
        auto* copy = new QAction(entry->icon(), caption, pmMain_);
        markAsRepeat(copy);
        copy->setData(number); // the menu's one connection starts it like its own entry
        copy->setEnabled(entry->isEnabled());
        pmMain_->insertAction(separator_, copy);
        recentEntries_.push_back(copy);
    }
}

void ToolMenu::setProjectTools(const ProjectTools* project, const WineContext& wine,
                               const std::string& cacheFolder,
                               const std::vector<std::string>& macros,
                               const std::vector<std::string>& arguments) {
    // The same file, unchanged and as trusted as before, keeps its entries: a menu whose
    // entries change lays all of them out again when it next opens, which at thousands of
    // tools costs a warm request more than everything else it does.
    const std::string shown =
        project ? project->path + '\n' + project->hash + (project->trusted ? "\n1" : "\n0")
                : std::string();
    if (!project || shown != projectShown_) {
        for (QAction* entry : std::as_const(projectEntries_)) {
            pmMain_->removeAction(entry);
            delete entry;
        }
        projectEntries_.clear();
        trustEntry_ = nullptr;
        // A recent entry of the file shown before would start what its number names now.
        if (const std::vector<int> recent = recentNumbers();
            std::any_of(recent.begin(), recent.end(),
                        [](int number) { return number >= kProjectToolBase; }))
            clearRecent();
        pmMain_->setMinimumWidth(0);
        projectShown_ = shown;
        if (!project)
            return;
        addProjectEntries(*project, wine, cacheFolder);
    }
    if (!project->trusted)
        return;
    // Whether each tool applies may change from request to request; an entry told what it
    // already is does not change.
    EntryStates states(wine, questionNames_);
    for (std::size_t n = 0; n < project->rows.size(); ++n) {
        const ToolRow& row = project->rows[n];
        QAction* entry = projectEntries_.value(static_cast<qsizetype>(n) + 1);
        if (!entry)
            break;
        entry->setEnabled(states.enabled(row));
        entry->setVisible(row.isSeparator() || toolShown(row, macros, arguments));
    }
}

void ToolMenu::addProjectEntries(const ProjectTools& project, const WineContext& wine,
                                 const std::string& cacheFolder) {
    const QString section = QStringLiteral("Tools of %1").arg(fromLocal(project.folder));
    projectEntries_.push_back(pmMain_->addSection(section));
    // A menu is as wide as its entries' captions, not its sections': the folder, which may be
    // the longest text of all, would be cut off.
    const QStyle* style = pmMain_->style();
    pmMain_->setMinimumWidth(pmMain_->fontMetrics().horizontalAdvance(section) +
                             2 * (style->pixelMetric(QStyle::PM_MenuHMargin, nullptr, pmMain_) +
                                  style->pixelMetric(QStyle::PM_MenuPanelWidth, nullptr, pmMain_)) +
                             kSectionLineRoom);
    const QString projectName = fromLocal(project.folder.substr(project.folder.rfind('/') + 1));
    if (project.tooLarge) {
        // Said, so that nobody wonders where the team's tools went.
        QAction* leftOut =
            pmMain_->addAction(QStringLiteral("Tools of %1 left out: %2 is larger than %3 MiB")
                                   .arg(projectName, fromLocal(std::string(kProjectToolsFileName)))
                                   .arg(kMaxProjectToolsBytes >> 20));
        leftOut->setObjectName(QStringLiteral("ProjectToolsLeftOut"));
        leftOut->setEnabled(false);
        projectEntries_.push_back(leftOut);
        return;
    }
    if (!project.trusted) {
        // Nothing of an untrusted file is offered but the question whether to trust it.
        trustEntry_ = pmMain_->addAction(
            QStringLiteral("Tools of %1 (not yet trusted)\u2026").arg(projectName));
        trustEntry_->setObjectName(QStringLiteral("TrustProjectTools"));
        projectEntries_.push_back(trustEntry_);
        return;
    }
    // Only new entries read icons, so only they need the missing ones drawn.
    icons::SaveProjectToolIcons(cacheFolder, project.rows, wine, true);
    for (std::size_t n = 0; n < project.rows.size(); ++n) {
        const ToolRow& row = project.rows[n];
        auto* entry = new QAction(pmMain_);
        entry->setData(kProjectToolBase + static_cast<int>(n));
        entry->setSeparator(row.isSeparator());
        entry->setText(row.isSeparator() ? QString() : fromLocal(row[ToolField::ToolName]));
        if (!row.isSeparator())
            entry->setIcon(icons::cachedToolIcon(icons::projectIconFolder(cacheFolder),
                                                 icons::projectIconHandle(row)));
        pmMain_->addAction(entry);
        projectEntries_.push_back(entry);
    }
}

void ToolMenu::rebuild(const ToolTable& tools, const icons::ImageList* images16,
                       const icons::ImageList* images32, const std::string& cacheFolder,
                       const WineContext& wine) {
    // The recent entries show tools by number, which the new list may give to other tools.
    if (!recentEntries_.isEmpty())
        clearRecent();
    // A project's entries follow the user's, kept as they are: new tools go before them.
    QList<QAction*> actions = pmMain_->actions();
    actions.resize(actions.size() - projectEntries_.size());
    const qsizetype wanted = 2 + static_cast<qsizetype>(tools.size());
    for (qsizetype i = actions.size() - 1; i >= wanted; --i) {
        pmMain_->removeAction(actions[i]);
        delete actions[i];
    }
    actions.resize(std::min(actions.size(), wanted));
    iconKeys_.resize(static_cast<std::size_t>(actions.size() - 2));
    QList<QAction*> added;
    EntryStates states(wine, questionNames_);
    for (std::size_t n = 0; n < tools.size(); ++n) {
        const ToolRow& row = tools[n];
        const auto position = static_cast<qsizetype>(n) + 2;
        QAction* entry = position < actions.size() ? actions[position] : nullptr;
        if (!entry) {
            entry = new QAction(pmMain_);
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
    // Qt looks up the entry each new one goes before by scanning the menu's list; inserted
    // from the last backwards, that entry is always found among the first few, which halves
    // the scanning a long list costs.
    QAction* before = projectEntries_.isEmpty() ? nullptr : projectEntries_.front();
    for (auto entry = added.crbegin(); entry != added.crend(); ++entry) {
        pmMain_->insertAction(before, *entry);
        before = *entry;
    }
}

} // namespace kestrix
