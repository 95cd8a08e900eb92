#pragma once

#include "core/Devices.h"
#include "core/Questions.h"
#include "orchestration/DeviceDoctor.h"

#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
namespace kestrix {

class QuestionCommand;
class ToolStart;

// Asks a starting tool's questions at once, each pre-filled, and shows the chain as it would
// start with the answers typed so far. Keyboard first: Return starts (for a tool that asks
// before starting, Cancel is the default and Alt+S starts), Escape starts nothing, Up and
// Down choose in a list. A command question runs its command when the dialog opens; its
// failure or time-out is said beside it, and the question is then typed. A serial port or USB
// device question lists the devices there are, following them as they come and go while the
// dialog is open; a chosen device the user cannot open says why under it, with a Copy button
// for the fix.
class QuestionsDialog : public QDialog {
    Q_OBJECT
public:
    // How often the device lists are looked at again.
    static constexpr int kDeviceRefreshMs = 1000;

    QuestionsDialog(const ToolStart& start, std::int32_t commandTimeout, QWidget* parent = nullptr,
                    DeviceLookups devices = {});
    ~QuestionsDialog() override;

    // The answers as they stand, one for each question in order.
    std::vector<std::string> answers() const;

private:
    struct Row {
        QComboBox* answer = nullptr;
        QLabel* status = nullptr;
        QuestionCommand* command = nullptr; // while it runs
        // A device question's items as listed, and the fix its Copy button copies.
        std::vector<DeviceItem> devices;
        std::vector<UsbDevice> usb;
        QPushButton* copy = nullptr;
        QString fix;
    };
    // The devices question `n` lists now, and its list shown: at first with the remembered one
    // chosen only when it is there, later with the user's `chosen` one kept.
    std::vector<DeviceItem> devicesNow(std::size_t n);
    void showDevices(std::size_t n, const std::optional<std::string>& chosen);
    void refreshDevices();
    // Why the device chosen for question `n` cannot be opened, if it cannot.
    void showAccess(std::size_t n);
    void runCommand(std::size_t n, std::int32_t timeout);
    void commandEnded(std::size_t n, const std::vector<std::string>& values,
                      const QString& failure);
    void typeInstead(std::size_t n, const QString& why);
    void showPreview();

    const ToolStart& start_;
    DeviceLookups lookups_;
    QTimer* refresh_ = nullptr;
    std::vector<Row> rows_;
    QLabel* lblPreview = nullptr;
};

// What a chosen tool asks before it starts, asked at the pointer: its questions (with the
// last look, when the tool asks for one), or only the last look (Start or Cancel). The
// answers, one for each question (none when only the last look was asked), when the tool may
// start; nothing when the user said no.
std::optional<std::vector<std::string>>
askToStart(QWidget* owner, const ToolStart& start,
           std::int32_t commandTimeout = kQuestionCommandTimeout, DeviceLookups devices = {});

} // namespace kestrix
