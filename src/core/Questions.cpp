/*
 * Loads and saves the questions a tool may ask before it starts, finds which of them a text names,
 * puts the answers in, and keeps recent answers for the next time. questionsNamed and
 * replaceAnswers share longestAt, so the name found when asking is also the one replaced, provided
 * every question found has its answer. Names are checked by questionNameProblem, whose ban on the
 * colon matters twice: it separates name and number in the remembered keys, and it begins a path
 * part after a name.
 */
#include "core/Questions.h"

#include "core/CommandLine.h"
#include "core/IntText.h"
#include "core/Settings.h"

#include <algorithm>
#include <cctype>

namespace kestrix {

namespace {

constexpr std::string_view kQuestions = "Questions";
constexpr std::string_view kAnswers = "Answers";
constexpr std::string_view kRefusedInNames = "\"=:;[]|";

std::string key(std::string_view prefix, std::size_t n) {
    return numberedKey(prefix, static_cast<std::int64_t>(n));
}

} // namespace

// Compares without regard to case and after trimming, so a hand-edited " List " is still a list
// question.
QuestionKind questionKindOf(std::string_view stored) {
    for (const QuestionKindInfo& info : kQuestionKinds)
        if (sameIgnoringCase(info.stored, trimControls(stored)))
            return info.kind;
    return QuestionKind::Text;
}

// The reference points into the constant table and stays valid for the whole run; a value outside
// the table gets the first entry, the text kind.
const QuestionKindInfo& questionKindInfo(QuestionKind kind) {
    for (const QuestionKindInfo& info : kQuestionKinds)
        if (info.kind == kind)
            return info;
    return kQuestionKinds.front();
}

std::vector<Question> loadQuestions(const IniFile& ini) {
    // The count comes from the file and sizes the vector below, so it passes through cappedCount
    // first.
    const std::int32_t count =
        cappedCount(ini, kQuestions, ini.readInteger(kQuestions, "Count", 0));
    std::vector<Question> questions(static_cast<std::size_t>(count));
    for (std::size_t n = 0; n < questions.size(); ++n) {
        Question& q = questions[n];
        q.name = ini.readString(kQuestions, key("QuestionName_", n), "");
        // A missing prompt falls back to the name, which must therefore be read before it.
        q.prompt = ini.readString(kQuestions, key("QuestionPrompt_", n), q.name);
        q.kind = questionKindOf(ini.readString(kQuestions, key("QuestionKind_", n), ""));
        q.choices = ini.readString(kQuestions, key("QuestionChoices_", n), "");
        q.defaultValue = ini.readString(kQuestions, key("QuestionDefault_", n), "");
        q.remember = ini.readBool(kQuestions, key("QuestionRemember_", n), true);
    }
    // A question without a name can never be asked.
    std::erase_if(questions, [](const Question& q) { return isBlank(q.name); });
    return questions;
}

void saveQuestions(IniFile& ini, const std::vector<Question>& questions) {
    if (questions.empty() && ini.keyCount(kQuestions) == 0)
        return;
    // loadQuestions reads no entry at or beyond this count, so it has to match the entries written
    // below.
    ini.writeInteger(kQuestions, "Count", static_cast<std::int64_t>(questions.size()));
    for (std::size_t n = 0; n < questions.size(); ++n) {
        const Question& q = questions[n];
        ini.writeString(kQuestions, key("QuestionName_", n), q.name);
        ini.writeString(kQuestions, key("QuestionPrompt_", n), q.prompt);
        ini.writeString(kQuestions, key("QuestionKind_", n), questionKindInfo(q.kind).stored);
        ini.writeString(kQuestions, key("QuestionChoices_", n), q.choices);
        ini.writeString(kQuestions, key("QuestionDefault_", n), q.defaultValue);
        ini.writeBool(kQuestions, key("QuestionRemember_", n), q.remember);
    }
}

std::vector<std::string> listChoices(std::string_view choices) {
    std::vector<std::string> values;
    std::size_t from = 0;
    // Runs once more when `from` equals the size, which gives an empty last value that is dropped.
    // The end is limited to the size because npos + 1 would wrap to 0 and start the list again:
    // for "a|b", `from` goes 0, 2, 4 and stops.
    while (from <= choices.size()) {
        const std::size_t bar = std::min(choices.find('|', from), choices.size());
        const std::string_view value = trimControls(choices.substr(from, bar - from));
        if (!value.empty())
            values.emplace_back(value);
        from = bar + 1;
    }
    return values;
}

// The tests run in order and the first that fails gives the message, so the later ones can rely on
// a name that is not empty.
std::string questionNameProblem(std::string_view name, const std::vector<std::string>& macros,
                                const std::vector<Question>& questions, std::size_t self) {
    if (name.empty())
        return "A question needs a name, such as %PORT.";
    // Compared as unsigned, so the bytes of non-ASCII letters, which may be negative as plain
    // char, are accepted.
    for (const char c : name)
        if (static_cast<unsigned char>(c) <= 32 || kRefusedInNames.find(c) != std::string::npos)
            return "A question's name may not hold blanks or any of \" = : ; [ ] |.";
    for (std::size_t n = 0; n < questions.size(); ++n)
        if (n != self && sameIgnoringCase(questions[n].name, name))
            return "Another question is already named " + questions[n].name + ".";
    // An empty macro name is skipped because it would be found in every name.
    for (const std::string& macro : macros)
        if (!macro.empty() && name.find(macro) != std::string_view::npos)
            return "The name holds the macro " + macro +
                   ", whose value would replace it before the question is asked.";
    return {};
}

namespace {

// The longest of `names` that starts at text[at], or names.size().
template <typename Names, typename NameOf>
std::size_t longestAt(std::string_view text, std::size_t at, const Names& names, NameOf nameOf) {
    std::size_t best = names.size();
    std::size_t bestLength = 0;
    for (std::size_t n = 0; n < names.size(); ++n) {
        const std::string_view name = nameOf(names[n]);
        // Only a strictly longer name replaces the best one, so the first of two equal names wins,
        // and an empty name, which starts at every place, is never chosen.
        if (name.size() > bestLength && text.substr(at).starts_with(name)) {
            best = n;
            bestLength = name.size();
        }
    }
    return best;
}

} // namespace

std::vector<std::size_t> questionsNamed(const std::vector<std::string>& texts,
                                        const std::vector<Question>& questions) {
    std::vector<std::size_t> named;
    const auto nameOf = [](const Question& q) -> std::string_view { return q.name; };
    for (const std::string& text : texts) {
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t found = longestAt(text, at, questions, nameOf);
            if (found == questions.size() || questions[found].name.empty()) {
                ++at;
                continue;
            }
            if (std::find(named.begin(), named.end(), found) == named.end())
                named.push_back(found);
            // Steps over the whole name, so nothing inside it is matched again. With "%PORT" and
            // "%PORT2" as questions, the text "%PORT2" yields only the second, and the search goes
            // on six characters later.
            at += questions[found].name.size();
        }
    }
    return named;
}

std::string replaceAnswers(std::string_view text, const Answers& answers, std::size_t limit) {
    const auto nameOf = [](const NamedAnswer& a) -> std::string_view { return a.name; };
    std::string out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t found = longestAt(text, at, answers, nameOf);
        if (found == answers.size() || answers[found].name.empty()) {
            out += text[at++];
            continue;
        }
        at += answers[found].name.size();
        // A path part counts only directly behind the name; otherwise a colon there is ordinary
        // text and is copied by the next rounds.
        const std::string_view after = text.substr(at);
        const auto part =
            std::find_if(kPathParts.begin(), kPathParts.end(),
                         [after](std::string_view p) { return after.starts_with(p); });
        if (part == kPathParts.end()) {
            out += answers[found].value;
        } else {
            out += pathPart(answers[found].value, *part);
            at += part->size();
        }
        // Checked after each answer so that many long answers cannot build a huge string first.
        // With "-p %PORT" and the answer "8080" the result has 3 + 4 = 7 bytes, which passes a
        // limit of 7 and throws at 6.
        if (out.size() > limit)
            throw ArgumentsTooLong("an argument with its answers put in is longer than " +
                                   std::to_string(limit) + " bytes");
    }
    // Plain characters skip the check in the loop, so text after the last answer, or text without
    // any, is measured here.
    if (out.size() > limit)
        throw ArgumentsTooLong("an argument with its answers put in is longer than " +
                               std::to_string(limit) + " bytes");
    return out;
}

std::vector<std::string> rememberedAnswers(const IniFile& state, std::string_view name) {
    std::vector<std::string> answers;
    const std::string prefix = std::string(name) + ":";
    for (std::size_t n = 0; n < kRememberedAnswers; ++n) {
        const auto value = state.find(kAnswers, prefix + std::to_string(n));
        // The first missing number ends the list, so answers must be stored from 0 upwards without
        // gaps.
        if (!value)
            break;
        answers.emplace_back(*value);
    }
    return answers;
}

bool rememberAnswer(IniFile& state, std::string_view name, const std::string& value) {
    if (value.size() > kMaxRememberedAnswerBytes)
        return false;
    // Works on a copy of the stored list: with a, b, c kept, remembering b gives b, a, c. An
    // eleventh answer pushes the oldest one out.
    std::vector<std::string> answers = rememberedAnswers(state, name);
    std::erase(answers, value);
    answers.insert(answers.begin(), value);
    if (answers.size() > kRememberedAnswers)
        answers.resize(kRememberedAnswers);
    const std::string prefix = std::string(name) + ":";
    // Every entry is written again, since putting one in front can shift the number of each of the
    // others.
    for (std::size_t n = 0; n < answers.size(); ++n)
        state.writeString(kAnswers, prefix + std::to_string(n), answers[n]);
    return true;
}

std::vector<std::string> commandChoices(std::string_view output, std::size_t most) {
    std::vector<std::string> values;
    std::size_t from = 0;
    // `most` counts the values kept, not the lines read, so empty lines do not use it up.
    while (from < output.size() && values.size() < most) {
        // CR and LF each end a line, so a CR LF pair leaves an empty piece between them that is
        // dropped like any empty line: "80\r\n90" gives "80" and "90".
        const std::size_t end = std::min(output.find_first_of("\r\n", from), output.size());
        const std::string_view value = trimControls(output.substr(from, end - from));
        if (!value.empty() && value.find('\0') == std::string_view::npos)
            values.emplace_back(value);
        from = end + 1;
    }
    return values;
}

} // namespace kestrix
