// The floor for the time-to-menu figure: a Qt program that does nothing but pop up one QMenu
// with the given number of entries at the pointer, as soon as its event loop runs.
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int entries = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20;
    QMenu menu;
    for (int i = 0; i < entries; ++i)
        menu.addAction(QStringLiteral("Tool number %1").arg(i));
    QTimer::singleShot(1, [&menu] { menu.exec(QCursor::pos()); });
    QObject::connect(&menu, &QMenu::aboutToHide, &app, &QApplication::quit, Qt::QueuedConnection);
    return QApplication::exec();
}
