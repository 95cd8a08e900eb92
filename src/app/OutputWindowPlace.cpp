/*
 * Keeps an output window's geometry, its wrap setting and one sample line per tool in the state
 * file. The stores go through updateStateFile, and a std::exception thrown there ends as a
 * warning, so the caller goes on. With an empty path nothing is read or written, though restoring
 * still fits the window's current geometry to the screen.
 */
#include "app/OutputWindowPlace.h"

#include "app/OutputWindow.h"
#include "app/ScreenFit.h"
#include "core/IniFile.h"
#include "orchestration/StateFile.h"

#include <QRect>
#include <QSize>
#include <QWidget>
#include <QtGlobal>

namespace kestrix {

namespace {
const char* const kPlaceSection = "OutputWindow";
const char* const kSampleSection = "OutputSamples";
constexpr int kSmallestSide = 200;
// A sample is for trying a pattern on: a line of this many bytes is plenty.
constexpr std::size_t kMostSampleBytes = 512;

// A tool's name as a key: what a key cannot hold ('=', line breaks, a leading '[', blanks
// around) as '_'.
std::string sampleKey(const std::string& tool) {
    // "a=b " becomes "Tool a_b_", and an empty name becomes "Tool_", since the prefix's own blank
    // is then the last character. Storing and reading must both take the key from here, or a kept
    // sample is not found again.
    std::string key = "Tool " + tool;
    for (char& c : key)
        if (c == '=' || c == '\r' || c == '\n' || c == '[' || static_cast<unsigned char>(c) < 0x20)
            c = '_';
    while (!key.empty() && key.back() == ' ')
        key.back() = '_';
    return key;
}
} // namespace

void restoreOutputWindowPlace(QWidget& window, const std::string& stateFile) {
    QRect place = window.geometry();
    if (!stateFile.empty()) {
        const IniFile state = readStateFile(stateFile);
        const int width = state.readInteger(kPlaceSection, "Width", 0);
        const int height = state.readInteger(kPlaceSection, "Height", 0);
        // A missing size reads as 0, and the stored position is then ignored with it. A missing
        // Left or Top alone falls back to where the window is now.
        if (width > 0 && height > 0)
            place = QRect(state.readInteger(kPlaceSection, "Left", window.x()),
                          state.readInteger(kPlaceSection, "Top", window.y()), width, height);
    }
    // The designed size too: a small screen must still show the buttons.
    place = fittedToScreen(place, place.topLeft(), QSize(kSmallestSide, kSmallestSide));
    window.resize(place.size());
    window.move(place.topLeft());
    if (auto* output = qobject_cast<OutputWindow*>(&window); output && !stateFile.empty())
        output->setWrapped(readStateFile(stateFile).readBool(kPlaceSection, "Wrap", false));
    fitFrameOnceShown(window, QSize(kSmallestSide, kSmallestSide));
}

void storeOutputWindowPlace(const QWidget& window, const std::string& stateFile) {
    if (stateFile.empty())
        return;
    try {
        updateStateFile(stateFile, [&window](IniFile& state) {
            // Qt counts the frame in x() and y() but not in width() and height(), just as move()
            // and resize() take them when the place is restored.
            state.writeInteger(kPlaceSection, "Width", window.width());
            state.writeInteger(kPlaceSection, "Height", window.height());
            state.writeInteger(kPlaceSection, "Left", window.x());
            state.writeInteger(kPlaceSection, "Top", window.y());
            if (const auto* output = qobject_cast<const OutputWindow*>(&window))
                state.writeBool(kPlaceSection, "Wrap", output->wrapped());
        });
    } catch (const std::exception& error) {
        qWarning("The output window's place was not kept: %s", error.what());
    }
}

void storeOutputSample(const std::string& stateFile, const std::string& tool,
                       const std::string& line) {
    if (stateFile.empty() || line.empty())
        return;
    // With a two-byte character at bytes 511 and 512, the cut at 512 leaves its first half;
    // line[512] is a continuation byte, so one byte is dropped and 511 remain. A line of up to 512
    // bytes is kept whole.
    std::string sample = line.substr(0, kMostSampleBytes);
    // Cut whole: a character cut in two would make the rest of the file unreadable as UTF-8.
    while (!sample.empty() && sample.size() < line.size() &&
           (static_cast<unsigned char>(line[sample.size()]) & 0xC0) == 0x80)
        sample.pop_back();
    try {
        updateStateFile(stateFile, [&](IniFile& state) {
            state.writeString(kSampleSection, sampleKey(tool), sample);
        });
    } catch (const std::exception& error) {
        qWarning("The output's first line was not kept: %s", error.what());
    }
}

std::string outputSample(const std::string& stateFile, const std::string& tool) {
    if (stateFile.empty())
        return {};
    return readStateFile(stateFile).readString(kSampleSection, sampleKey(tool), "");
}

} // namespace kestrix
