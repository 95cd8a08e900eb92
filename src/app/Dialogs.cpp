#include "Dialogs.h"

#include <QDialog>
#include <QMessageBox>
#include <deque>

namespace kestrix::dialogs {

namespace {
std::function<Answer(const Prompt&)>& promptHandler() {
    static std::function<Answer(const Prompt&)> handler;
    return handler;
}

QMessageBox::Icon toQt(Icon icon) {
    switch (icon) {
    case Icon::Error:
        return QMessageBox::Critical;
    case Icon::Warning:
        return QMessageBox::Warning;
    case Icon::Information:
        return QMessageBox::Information;
    case Icon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}
} // namespace

Answer messageBox(QWidget* owner, const QString& text, Icon icon, bool yesNo) {
    if (promptHandler())
        return promptHandler()(Prompt{text, icon, yesNo});
    QMessageBox box(toQt(icon), QStringLiteral("Kestrix"), text,
                    yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok, owner);
    const int result = box.exec();
    if (!yesNo)
        return Answer::Ok;
    return result == QMessageBox::Yes ? Answer::Yes : Answer::No;
}

void showError(QWidget* owner, const QString& text) {
    messageBox(owner, text, Icon::Error);
}

namespace {
std::deque<std::function<void(QDialog*)>>& dialogDrivers() {
    static std::deque<std::function<void(QDialog*)>> drivers;
    return drivers;
}
} // namespace

int execDialog(QDialog* dialog) {
    if (dialogDrivers().empty())
        return dialog->exec();
    auto driver = std::move(dialogDrivers().front());
    dialogDrivers().pop_front();
    dialog->setModal(true);
    dialog->show();
    driver(dialog);
    dialog->hide();
    return dialog->result();
}

void queueDialogDriver(std::function<void(QDialog*)> driver) {
    dialogDrivers().push_back(std::move(driver));
}

void clearDialogDrivers() {
    dialogDrivers().clear();
}

void setPromptHandler(std::function<Answer(const Prompt&)> handler) {
    promptHandler() = std::move(handler);
}

} // namespace kestrix::dialogs
