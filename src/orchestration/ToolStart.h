#pragma once

#include "core/LaunchChain.h"
#include "core/Questions.h"
#include "core/ToolTable.h"

#include <cstddef>
#include <string>
#include <vector>

namespace kestrix {

// One question as a start asks it: its list, command or folder with the run's macros
// replaced, the answers remembered for it and the answer the dialog opens with.
struct AskedQuestion {
    Question question;
    // A list question's values.
    std::vector<std::string> list;
    // A command question's program and argument items, split and with macros replaced as a
    // tool's are; empty when the command names nothing.
    std::vector<std::string> command;
    // A file question's starting folder.
    std::string folder;
    // The last answers, the last first (none when the question does not remember).
    std::vector<std::string> remembered;
    // The last answer when the question remembers one, else its default with macros replaced.
    std::string prefilled;
};

// A chosen tool on its way to start: what it asks first (its questions and, for a tool that
// asks before starting, a last look) and, once answered, the row and macros its chain runs
// with. Made on the thread that shows the questions; nothing in it touches a window.
class ToolStart {
public:
    // `questions`: every question the settings define; `stateFile`: where answers are
    // remembered ("" remembers nothing).
    ToolStart(ToolRow row, ProgramMacros macros, const std::vector<Question>& questions,
              std::string stateFile);

    const std::string& tool() const { return row_[ToolField::ToolName]; }
    // The questions the chain names (in its enabled steps' paths and argument strings, after
    // the macros), in the order they first appear.
    const std::vector<AskedQuestion>& questions() const { return asked_; }
    // Whether the tool asks before it starts.
    bool confirms() const { return row_[ToolField::AskBeforeStart] == "1"; }
    // Whether anything is to be asked at all.
    bool asks() const { return confirms() || !asked_.empty(); }

    // `answers`: one for each of questions(), in order (missing ones are empty).
    Answers answersOf(const std::vector<std::string>& answers) const;
    // The row with the answers put into its paths, and the macros followed by the answers:
    // what the chain runs with.
    ToolRow answeredRow(const std::vector<std::string>& answers) const;
    ProgramMacros answeredMacros(const std::vector<std::string>& answers) const;
    // The chain as it would start with these answers, one line a step (see describeChain).
    std::string preview(const std::vector<std::string>& answers) const;
    // What a tool that asks shows when nothing else is asked: see startQuestion.
    std::string confirmation() const;

    // Keeps the answers of the questions that remember them, but for an answer too long to
    // keep or a question whose name cannot be a key (each told on standard error); throws with
    // the system's message when the state file cannot be written.
    void remember(const std::vector<std::string>& answers) const;

private:
    ToolRow row_;
    ProgramMacros macros_;
    std::string stateFile_;
    std::vector<AskedQuestion> asked_;
};

} // namespace kestrix
