#pragma once

#include "core/Questions.h"

#include <QDialog>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
namespace kestrix {

class QuestionCommand;
class ToolStart;

// Asks a starting tool's questions at once, each pre-filled, and shows the chain as it would
// start with the answers typed so far. Keyboard first: Return starts (for a tool that asks
// before starting, Cancel is the default and Alt+S starts), Escape starts nothing, Up and
// Down choose in a list. A command question runs its command when the dialog opens; its
// failure or time-out is said beside it, and the question is then typed.
class QuestionsDialog : public QDialog {
    Q_OBJECT
public:
    QuestionsDialog(const ToolStart& start, std::int32_t commandTimeout, QWidget* parent = nullptr);
    ~QuestionsDialog() override;

    // The answers as they stand, one for each question in order.
    std::vector<std::string> answers() const;

private:
    struct Row {
        QComboBox* answer = nullptr;
        QLabel* status = nullptr;
        QuestionCommand* command = nullptr; // while it runs
    };
    void runCommand(std::size_t n, std::int32_t timeout);
    void commandEnded(std::size_t n, const std::vector<std::string>& values,
                      const QString& failure);
    void typeInstead(std::size_t n, const QString& why);
    void showPreview();

    const ToolStart& start_;
    std::vector<Row> rows_;
    QLabel* lblPreview = nullptr;
};

// What a chosen tool asks before it starts, asked at the pointer: its questions (with the
// last look, when the tool asks for one), or only the last look (Start or Cancel). The
// answers, one for each question (none when only the last look was asked), when the tool may
// start; nothing when the user said no.
std::optional<std::vector<std::string>>
askToStart(QWidget* owner, const ToolStart& start,
           std::int32_t commandTimeout = kQuestionCommandTimeout);

} // namespace kestrix
