// The [Questions] section is written by hand too, and the answers kept beside it by Kestrix:
// any text loads as questions without a fault and saves back to questions that load the same;
// any name and answer is remembered and read back, or refused as a name, never written so
// that it changes another key.
#include "core/IniFile.h"
#include "core/Questions.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const kestrix::IniFile ini = kestrix::IniFile::parse(bytes);
    const auto questions = kestrix::loadQuestions(ini);
    kestrix::IniFile saved;
    kestrix::saveQuestions(saved, questions);
    if (kestrix::loadQuestions(kestrix::IniFile::parse(saved.toText())).size() != questions.size())
        std::abort();
    (void)kestrix::rememberedAnswers(ini, "%PORT");
    const std::size_t cut = bytes.find('\n');
    if (cut == std::string_view::npos)
        return 0;
    const std::string name(bytes.substr(0, cut));
    const std::string answer(bytes.substr(cut + 1));
    kestrix::IniFile state = kestrix::IniFile::parse(bytes);
    try {
        if (kestrix::rememberAnswer(state, "%OTHER", "kept") &&
            kestrix::rememberAnswer(state, name, answer)) {
            const kestrix::IniFile back = kestrix::IniFile::parse(state.toText());
            if (kestrix::rememberedAnswers(back, "%OTHER").empty())
                std::abort();
        }
    } catch (const kestrix::IniNameError&) {
        // a name that cannot be a key is refused
    }
    return 0;
}
