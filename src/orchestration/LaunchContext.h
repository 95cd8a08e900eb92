#pragma once

#include "core/LaunchChain.h"
#include "core/MacroTable.h"
#include "core/Questions.h"
#include "core/WinePaths.h"

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace kestrix {

// The host's values from the items of a start (see hostValuesFromItems), with the word read
// from the unit file (at most a few MiB of it) where --word-from-file asks; why not when the
// items cannot be read.
struct StartValues {
    std::vector<std::string> values;
    std::string error;
};
StartValues startValuesOf(const std::vector<std::string>& items);

// The values of one run: the command line the host started Kestrix with, the macro table
// that names its positions, and, under Wine, the context and the values as a Unix program
// gets them. main() makes one; the windows show it and the launches read it, so nothing a
// launch needs lives in a window.
class LaunchContext {
public:
    // `arguments`: item 0 is Kestrix's own executable, item i the value for macro i - 1.
    explicit LaunchContext(std::vector<std::string> arguments = {});

    // The context of a run with these arguments under `wine`: under Wine, the Windows paths
    // among the values are also made Unix paths.
    static LaunchContext forValues(std::vector<std::string> arguments, const WineContext& wine);
    // The same for this process, under its own Wine context.
    static LaunchContext forThisProcess(std::vector<std::string> arguments);

    const MacroTable& macros() const { return macros_; }
    const std::vector<std::string>& arguments() const { return arguments_; }
    // Outside Wine these equal arguments().
    const std::vector<std::string>& unixArguments() const { return unixArguments_; }
    const WineContext& wine() const { return wine_; }

    void setWine(WineContext wine, std::vector<std::string> unixArguments);
    // The user's macro names; the table of all macros is rebuilt and every listener told.
    void setUserMacros(std::vector<std::string> names);

    // The questions a chosen tool may ask, as the settings define them.
    const std::vector<Question>& questions() const { return questions_; }
    void setQuestions(std::vector<Question> questions);

    // Each program gets the values it can use (under Wine, a Unix program gets Unix paths, a
    // Windows program the values as the host sent them). The replacement holds copies, so a
    // chain on a thread of its own never reads this object again.
    ProgramMacros programMacros() const;

    // Called after every change of the macro table or the values, until unsubscribed.
    std::size_t subscribe(std::function<void()> listener);
    void unsubscribe(std::size_t id);

private:
    void changed();

    MacroTable macros_;
    std::vector<Question> questions_;
    std::vector<std::string> arguments_;
    std::vector<std::string> unixArguments_;
    WineContext wine_;
    std::map<std::size_t, std::function<void()>> listeners_;
    std::size_t nextListener_ = 0;
};

} // namespace kestrix
