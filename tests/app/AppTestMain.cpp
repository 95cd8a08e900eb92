#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char** argv) {
    // One large screen, so that windows keep the sizes the tests give them (the offscreen
    // platform's own screen is 800 x 600, and restored windows are fitted to their screen).
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" KESTRIX_OFFSCREEN_CONFIG);
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
