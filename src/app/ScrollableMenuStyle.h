#pragma once

#include <QProxyStyle>

namespace kestrix {

// A menu taller than the screen stays one column that scrolls with arrows at its ends, so
// every entry can be reached and the menu still opens at the pointer; Qt would otherwise lay
// it out in columns running off the screen's edge.
class ScrollableMenuStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    int styleHint(StyleHint hint, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override {
        if (hint == SH_Menu_Scrollable)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

} // namespace kestrix
