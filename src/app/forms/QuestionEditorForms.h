#pragma once

#include "app/forms/ListEditorForm.h"
#include "core/Questions.h"

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kestrix {

class LaunchContext;

// Edits one question: its name, kind, prompt, what its kind needs (the list's values, the
// command line, the file dialog's folder), its default answer and whether the last answer is
// remembered. OK refuses a name `nameProblem` finds fault with, a list without values and a
// command question without a command, and says why.
class TfrmKestrixSingleQuestionEditor : public TaggedDialog {
    Q_OBJECT
public:
    TfrmKestrixSingleQuestionEditor(std::function<std::string(std::string_view)> nameProblem,
                                    QWidget* parent = nullptr);

    void setQuestion(const Question& question);
    Question question() const;

protected:
    bool acceptClose() override;

private:
    void showKind();
    // Runs the command question's command as a tool's start would (the same bounds; macros
    // are left as written) and tells the values it prints or why there are none.
    void tryCommand();

    std::function<std::string(std::string_view)> nameProblem_;
    QPushButton* btnTry = nullptr;
    Question shown_; // what came in, so that untouched bytes go back as they were
    QLineEdit* lbeName = nullptr;
    QComboBox* cbxKind = nullptr;
    QLineEdit* lbePrompt = nullptr;
    QLabel* lblChoices = nullptr;
    QLineEdit* lbeChoices = nullptr;
    QLineEdit* lbeDefault = nullptr;
    QCheckBox* chkRemember = nullptr;
};

// Edits a copy of the question list; the caller applies it only after OK.
class TfrmKestrixQuestionEditor : public ListEditorForm {
    Q_OBJECT
public:
    // `macros`: the names a question's name may not hold.
    explicit TfrmKestrixQuestionEditor(std::vector<std::string> macros, QWidget* parent = nullptr);

    void setQuestions(const std::vector<Question>& questions);
    std::vector<Question> questions() const;

protected:
    QListWidgetItem* newEntry() override;
    void editEntry(QListWidgetItem* item) override;

private:
    // Runs the single editor on `question` (entry `self` of the list; past the end for a new
    // one); true after OK.
    bool editOne(Question& question, std::size_t self);

    std::vector<std::string> macros_;
};

// The run's questions in the editor; applied to `context` only when the editor closed
// through OK. True then.
bool editQuestions(LaunchContext& context, QWidget* parent = nullptr);

} // namespace kestrix
