#include "app/OutputWindowPlace.h"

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
constexpr int kSmallestSide = 200;
} // namespace

void restoreOutputWindowPlace(QWidget& window, const std::string& stateFile) {
    QRect place = window.geometry();
    if (!stateFile.empty()) {
        const IniFile state = readStateFile(stateFile);
        const int width = state.readInteger(kPlaceSection, "Width", 0);
        const int height = state.readInteger(kPlaceSection, "Height", 0);
        if (width > 0 && height > 0)
            place = QRect(state.readInteger(kPlaceSection, "Left", window.x()),
                          state.readInteger(kPlaceSection, "Top", window.y()), width, height);
    }
    // The designed size too: a small screen must still show the buttons.
    place = fittedToScreen(place, place.topLeft(), QSize(kSmallestSide, kSmallestSide));
    window.resize(place.size());
    window.move(place.topLeft());
    fitFrameOnceShown(window, QSize(kSmallestSide, kSmallestSide));
}

void storeOutputWindowPlace(const QWidget& window, const std::string& stateFile) {
    if (stateFile.empty())
        return;
    try {
        updateStateFile(stateFile, [&window](IniFile& state) {
            state.writeInteger(kPlaceSection, "Width", window.width());
            state.writeInteger(kPlaceSection, "Height", window.height());
            state.writeInteger(kPlaceSection, "Left", window.x());
            state.writeInteger(kPlaceSection, "Top", window.y());
        });
    } catch (const std::exception& error) {
        qWarning("The output window's place was not kept: %s", error.what());
    }
}

} // namespace kestrix
