#pragma once

#include "core/IniFile.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrix {

// How a question is answered: typed, chosen from a fixed list, chosen from the lines a command
// prints, a file chosen in a file dialog, or a serial port or a USB device of those there are.
enum class QuestionKind : std::uint8_t { Text, List, Command, File, Serial, Usb };

// One kind as the settings file stores it and as the editor names it.
struct QuestionKindInfo {
    QuestionKind kind;
    std::string_view stored;
    std::string_view caption;
};
inline constexpr auto kQuestionKinds = std::to_array<QuestionKindInfo>({
    {QuestionKind::Text, "text", "Text"},
    {QuestionKind::List, "list", "A choice from a list"},
    {QuestionKind::Command, "command", "A choice from a command's output"},
    {QuestionKind::File, "file", "A file"},
    {QuestionKind::Serial, "serial", "A serial port"},
    {QuestionKind::Usb, "usb", "A USB device"},
});
// Whether a kind lists the devices there are (its choices a vendor:product filter).
inline bool listsDevices(QuestionKind kind) {
    return kind == QuestionKind::Serial || kind == QuestionKind::Usb;
}
// The kind a stored text names; an unknown text is a text question.
QuestionKind questionKindOf(std::string_view stored);
const QuestionKindInfo& questionKindInfo(QuestionKind kind);

// A value only the user knows when a tool starts. `name` stands for the answer in argument
// strings and paths, as a macro's name stands for its value. `choices` is what the kind
// needs: the list's values separated by '|', the command line, the folder the file dialog
// starts in (the last two may hold macros, as `defaultValue` may), or for a serial port or a
// USB device the vendor:product pairs of the devices it lists (see usbFilterOf; empty: all).
struct Question {
    std::string name;
    std::string prompt;
    QuestionKind kind = QuestionKind::Text;
    std::string choices;
    std::string defaultValue;
    bool remember = true;
    bool operator==(const Question&) const = default;
};

// The [Questions] section: Count, then QuestionName_i, QuestionPrompt_i, QuestionKind_i,
// QuestionChoices_i, QuestionDefault_i, QuestionRemember_i. A file without the section has
// no questions; saving none writes nothing unless the file had the section, so an older file
// saves unchanged.
std::vector<Question> loadQuestions(const IniFile& ini);
void saveQuestions(IniFile& ini, const std::vector<Question>& questions);

// A list question's values: `choices` split at '|', blanks around each value dropped, empty
// values left out.
std::vector<std::string> listChoices(std::string_view choices);

// Why `name` cannot name question `self` of `questions` (`self` past the end for a new one),
// or "" when it can. A name is refused when it is empty, holds a blank, a control character
// or one of "=:;[]|, when it equals another question's name (ignoring case, since remembered
// answers are kept under it), and when it holds a macro name: macros are replaced first, so
// such a question would never be found.
std::string questionNameProblem(std::string_view name, const std::vector<std::string>& macros,
                                const std::vector<Question>& questions, std::size_t self);

// A question's answer for one start.
struct NamedAnswer {
    std::string name;
    std::string value;
    bool operator==(const NamedAnswer&) const = default;
};
using Answers = std::vector<NamedAnswer>;

// The indices of the questions that `texts` name, in the order they first appear (the texts
// in order, each left to right). Where names overlap, the longest name that matches at a place
// is the one named there, so "%PORT2" never asks "%PORT".
std::vector<std::size_t> questionsNamed(const std::vector<std::string>& texts,
                                        const std::vector<Question>& questions);

// Replaces every answered name in `text`, left to right in one pass, by its answer; a name
// followed by a path part (":stem"...) by that part of the answer. The longest name matching
// at a place wins, and an inserted answer is never searched again, so an answer's text is
// only ever text. Throws ArgumentsTooLong once the text passes `limit` bytes.
std::string replaceAnswers(std::string_view text, const Answers& answers, std::size_t limit);

// What a text question offers: its remembered answers, the last first, at most this many.
inline constexpr std::size_t kRememberedAnswers = 10;

// The answers remembered for each question, in KestrixState.ini's [Answers] section under
// "<name>:<n>", n = 0 the last. Names cannot hold ':' (see questionNameProblem).
std::vector<std::string> rememberedAnswers(const IniFile& state, std::string_view name);
// The longest answer remembered: a longer one is used for its start but not kept, so that no
// answer can crowd the state file out.
inline constexpr std::size_t kMaxRememberedAnswerBytes = 4096;
// Puts `value` first among the answers remembered for `name` (once: an older equal answer
// goes), keeping kRememberedAnswers. False, keeping nothing, for a value longer than
// kMaxRememberedAnswerBytes; IniNameError for a name that cannot be a key (a hand-written one).
bool rememberAnswer(IniFile& state, std::string_view name, const std::string& value);

// How long a command question's command may take, in milliseconds; then the question is
// answered by typing.
inline constexpr std::int32_t kQuestionCommandTimeout = 5000;

// The values a command's output offers, one a line: line ends CR LF, LF or CR; blanks around
// each value and empty lines dropped; a value holding a NUL byte is left out; at most `most`.
std::vector<std::string> commandChoices(std::string_view output, std::size_t most = 1000);

} // namespace kestrix
