/*
 * Finds the questions a chosen tool's chain names, prepares what is needed to ask each one, and
 * puts the answers into the row and macros the chain runs with. The constructor fixes the list of
 * questions, and the answers given to the other methods are matched to it by position. Those
 * methods leave the object unchanged, so a preview can be made again for each new set of answers.
 * Only remember writes to the state file.
 */
#include "orchestration/ToolStart.h"

#include "core/CommandLine.h"
#include "orchestration/StateFile.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace kestrix {

namespace {

// Answers are put straight into these fields; other texts get them through answeredMacros.
constexpr std::array<ToolField, 3> kPathFields = {ToolField::RunBeforeTool, ToolField::ToolPath,
                                                  ToolField::RunAfterTool};

// The texts of the steps that would run, after the macros: where questions are named.
std::vector<std::string> namingTexts(const ToolRow& row, const ProgramMacros& macros) {
    // Resolving first means that a question named inside a macro's value is found too, while one
    // named only in a disabled step is not asked.
    const ResolvedChain chain = resolveLaunchChain(row, macros);
    std::vector<std::string> texts;
    for (const ChainStep* step : {&chain.before, &chain.main, &chain.after}) {
        if (!step->enabled)
            continue;
        texts.push_back(step->path);
        texts.insert(texts.end(), step->items.begin(), step->items.end());
    }
    return texts;
}

} // namespace

ToolStart::ToolStart(ToolRow row, ProgramMacros macros, const std::vector<Question>& questions,
                     std::string stateFile)
    : row_(std::move(row)), macros_(std::move(macros)), stateFile_(std::move(stateFile)) {
    // The members are used here because the parameters have been moved from.
    const std::vector<std::size_t> named = questionsNamed(namingTexts(row_, macros_), questions);
    if (named.empty())
        return;
    // A tool without questions returns before this, so the state file is not read for it.
    const IniFile state = readStateFile(stateFile_);
    for (const std::size_t n : named) {
        AskedQuestion asked{questions[n], {}, {}, {}, {}, {}};
        const Question& q = asked.question;
        // Kestrix itself reads these, so they take the values a native program gets.
        const auto replaced = [this](const std::string& text) {
            try {
                return macros_(std::string(), text);
            } catch (const std::exception&) {
                // A text whose macros cannot be replaced is kept as written, so the question is
                // still asked.
                return text;
            }
        };
        switch (q.kind) {
        case QuestionKind::List:
            asked.list = listChoices(q.choices);
            break;
        case QuestionKind::Command:
            // Split before the macros are replaced: a macro whose value is "a b" stays one item
            // instead of becoming two.
            for (const std::string& item : splitCommandLine(q.choices))
                asked.command.push_back(replaced(item));
            break;
        case QuestionKind::File:
            asked.folder = replaced(q.choices);
            break;
        case QuestionKind::Text:
        case QuestionKind::Serial: // listed by the dialog, as they are when it is open
        case QuestionKind::Usb:
            break;
        }
        if (q.remember)
            asked.remembered = rememberedAnswers(state, q.name);
        // A remembered answer is offered exactly as it was kept; macros are replaced only in the
        // default.
        asked.prefilled =
            asked.remembered.empty() ? replaced(q.defaultValue) : asked.remembered.front();
        asked_.push_back(std::move(asked));
    }
}

Answers ToolStart::answersOf(const std::vector<std::string>& answers) const {
    Answers out;
    // The result has one entry for each question: with three questions and two answers the third
    // is empty, and surplus answers are dropped.
    for (std::size_t n = 0; n < asked_.size(); ++n)
        out.push_back({asked_[n].question.name, n < answers.size() ? answers[n] : std::string()});
    return out;
}

ToolRow ToolStart::answeredRow(const std::vector<std::string>& answers) const {
    ToolRow row = row_;
    if (asked_.empty())
        return row;
    const Answers named = answersOf(answers);
    for (const ToolField field : kPathFields) {
        std::string& path = row.fields[static_cast<std::size_t>(field)];
        // Tried field by field, so one path that grows too long does not keep the answers out of
        // the others.
        try {
            path = replaceAnswers(path, named, kMaxArgumentBytes);
        } catch (const ArgumentsTooLong&) {
            // Left as stored: no such program starts, and that is told.
        }
    }
    return row;
}

ProgramMacros ToolStart::answeredMacros(const std::vector<std::string>& answers) const {
    if (asked_.empty())
        return macros_;
    // The function holds its own copies of the macros and answers, so it may outlive this object.
    // Answers go in after the macros, so macros are not replaced again in what the user typed.
    // ArgumentsTooLong is not caught here and reaches whoever calls the function.
    return [macros = macros_, named = answersOf(answers)](const std::string& program,
                                                          const std::string& text) {
        return replaceAnswers(macros(program, text), named, kMaxArgumentBytes);
    };
}

std::string ToolStart::preview(const std::vector<std::string>& answers) const {
    return describeChain(resolveLaunchChain(answeredRow(answers), answeredMacros(answers)));
}

std::string ToolStart::confirmation() const {
    // Resolved without answers, so this text suits only a tool that has no questions.
    return startQuestion(resolveLaunchChain(row_, macros_));
}

void ToolStart::remember(const std::vector<std::string>& answers) const {
    // Also true when there are no questions, so the state file is touched only when some question
    // remembers.
    if (std::none_of(asked_.begin(), asked_.end(),
                     [](const AskedQuestion& asked) { return asked.question.remember; }))
        return;
    updateStateFile(stateFile_, [&](IniFile& state) {
        // Unlike in answersOf, a missing answer is skipped here, so no empty one is stored for it.
        for (std::size_t n = 0; n < asked_.size() && n < answers.size(); ++n) {
            const Question& q = asked_[n].question;
            if (!q.remember)
                continue;
            try {
                if (!rememberAnswer(state, q.name, answers[n]))
                    std::fprintf(stderr,
                                 "kestrix: the answer to %s (%zu bytes) was used but is too long "
                                 "to remember\n",
                                 q.name.c_str(), answers[n].size());
            } catch (const IniNameError&) {
                // The others are still kept.
                std::fprintf(stderr, "kestrix: answers to a question named %s cannot be kept\n",
                             q.name.c_str());
            }
        }
    });
}

} // namespace kestrix
