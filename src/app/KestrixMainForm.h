#pragma once

#include "FuncClasses.h"
#include "LaunchChain.h"
#include "ToolIcons.h"
#include "ToolTable.h"

#include <QPoint>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QMenu;
class QPushButton;
class VirtualGridView;
class ToolTableModel;
class QTimer;
class TfrmKestrixDebug;
class TfrmKestrixHighlightMenu;

namespace kestrix {
class Anchoring;
}

// The application's main window. In pop-up mode it is never shown: it loads the settings,
// pops its menu up at the pointer and ends. "Configure Kestrix" turns it into the
// configuration window, which saves the settings when it closes.
class TfrmKestrixMain : public QWidget {
    Q_OBJECT
public:
    // `folder` holds Kestrix.ini (with its trailing separator); normally the executable's.
    TfrmKestrixMain(TfrmKestrixDebug* debug, std::string folder, QWidget* parent = nullptr);
    ~TfrmKestrixMain() override;

    void LoadSettings();
    void SaveSettings();
    void RebuildPopupMenu();
    void ConfigureKestrix1Click();
    void rdgrpItemHeightClick();
    void LoadIconCache();
    void RefreshToolIcon(int toolNumber);
    void btnRebuildIconCacheClick();
    void btnDisplayDebugInfoClick();
    // The handler of every tool entry; a negative tool number starts nothing.
    void GenericToolClick(int toolNumber);
    std::string ReplaceMacros(const std::string& text) const;

    // -1 when no item is selected, 0 "16 px", 1 "32 px".
    int itemIndex() const;
    void setItemIndex(int index);

    std::string settingsPath() const { return folder_ + "Kestrix.ini"; }

    kestrix::ToolTable tools;
    THandleGenerator HandleGenerator1;
    bool CloseAfterMenu = true;
    int ConfigWidth = 0;
    int ConfigHeight = 0;

    QTimer* tmrStartup = nullptr;
    QTimer* tmrClose = nullptr;
    QMenu* pmMain = nullptr;
    QAction* ConfigureKestrix1 = nullptr;
    QAction* N1 = nullptr;
    QGroupBox* rdgrpItemHeight = nullptr;
    QButtonGroup* itemHeightButtons = nullptr;
    QCheckBox* chkDisplayHighlighter = nullptr;
    QCheckBox* chkConvertCRLFFromINI = nullptr;
    VirtualGridView* vstTools = nullptr;
    ToolTableModel* toolModel = nullptr;
    QPushButton* btnRebuildIconCache = nullptr;
    QPushButton* btnDisplayDebugInfo = nullptr;
    kestrix::icons::ImageList imglst16px;
    kestrix::icons::ImageList imglst32px;

    // Pops a menu up at a screen point and returns when it has closed. Tests replace it so
    // that no real modal menu runs.
    std::function<void(QMenu*, QPoint)> popupMenu;

    // Starts the programs of a launch chain; tests may record instead.
    std::unique_ptr<kestrix::ProcessStarter> processStarter;

    TfrmKestrixHighlightMenu* highlightMenu() const { return highlight_; }

    void tmrStartupTimer();
    void tmrCloseTimer();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // Runs a configuration command; a failure ends it at that step and shows the system's
    // message, instead of escaping into the event loop.
    void runCommand(const std::function<void()>& command);
    void FormCreate();
    void createControls();

    TfrmKestrixDebug* debug_;
    std::string folder_;
    kestrix::Anchoring* anchoring_ = nullptr;
    TfrmKestrixHighlightMenu* highlight_ = nullptr;
};
