#pragma once

#include <QFont>
#include <thread>

namespace kestrix {

// Finds the font the windows are drawn with (and the fonts standing in for it where it is not
// installed) on a thread of its own, while the main thread builds the windows; the first
// layout then finds the font database filled and the substitutes chosen. Qt's font database
// serves every thread (all its functions are thread-safe), so nothing differs but when the
// work is done: the first layout waits for what is still going on instead of doing it again.
//
// Made after the application object and the application font are set, ended before the
// application object goes.
class FontsAhead {
public:
    explicit FontsAhead(const QFont& font);
    ~FontsAhead();
    FontsAhead(const FontsAhead&) = delete;
    FontsAhead& operator=(const FontsAhead&) = delete;

private:
    std::thread finder_;
};

} // namespace kestrix
