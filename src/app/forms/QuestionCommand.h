#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

class QProcess;

namespace kestrix {

// A command question's command, run for the values it prints: no input, in its program's
// folder, in a process group of its own (what it starts in the background ends with it), its
// output read up to a bound far beyond any list a person picks from, and ended after
// `timeout` ms. Ended (by its end, a failure, the bound or the time-out), it says so once.
class QuestionCommand : public QObject {
    Q_OBJECT
public:
    // `command`: the program and its argument items, macros replaced; not empty.
    QuestionCommand(std::vector<std::string> command, std::int32_t timeout,
                    QObject* parent = nullptr);
    // A command still running is ended with everything it started.
    ~QuestionCommand() override;

    void start();
    const std::string& program() const { return command_.front(); }

signals:
    // The lines it printed as values (see commandChoices), or, with `failure` set, why it gave
    // none: a failure to start, an exit code, a crash or the time-out, then the first of what
    // it wrote to its error output.
    void ended(const std::vector<std::string>& values, const QString& failure);

private:
    void end(const QString& failure);
    void stop();

    std::vector<std::string> command_;
    std::int32_t timeout_;
    QProcess* process_ = nullptr;
    qint64 group_ = 0;
    QByteArray errorOutput_;
};

} // namespace kestrix
