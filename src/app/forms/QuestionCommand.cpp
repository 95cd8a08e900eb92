#include "app/forms/QuestionCommand.h"

#include "core/LaunchChain.h"
#include "core/Questions.h"
#include "platform/Process.h"
#include "qtsupport/LocalText.h"

#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <utility>

namespace kestrix {

namespace {
// The most of a command's output that is read: far more than any list a person picks from.
constexpr qint64 kMostCommandOutput = 1 << 20;
// The most of its error output that is kept, to say why it failed.
constexpr qsizetype kMostErrorShown = 300;
} // namespace

QuestionCommand::QuestionCommand(std::vector<std::string> command, std::int32_t timeout,
                                 QObject* parent)
    : QObject(parent), command_(std::move(command)), timeout_(timeout) {}

QuestionCommand::~QuestionCommand() {
    if (process_) {
        process_->disconnect(this);
        stop();
    }
}

void QuestionCommand::stop() {
    platform::endProcessGroup(static_cast<int>(std::exchange(group_, 0)));
    process_->kill();
    process_->waitForFinished(1000); // killed: at once
}

void QuestionCommand::start() {
    process_ = new QProcess(this);
    process_->setStandardInputFile(QProcess::nullDevice());
    process_->setProcessChannelMode(QProcess::SeparateChannels);
    process_->setChildProcessModifier(platform::prepareStartedChild);
    const std::string folder = workingFolderOf(command_.front());
    // A program whose folder is missing is told as missing, not as a folder it cannot enter.
    if (!folder.empty() && QFileInfo(fromLocal(folder)).isDir())
        process_->setWorkingDirectory(fromLocal(folder));
    QStringList arguments;
    for (std::size_t i = 1; i < command_.size(); ++i)
        arguments << fromLocal(command_[i]);
    auto* timer = new QTimer(process_);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this] {
        end(QStringLiteral("The command did not answer within %1 s.")
                .arg(QString::number(timeout_ / 1000.0, 'g', 3)));
    });
    connect(process_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            end(QStringLiteral("The command did not start: %1").arg(process_->errorString()));
    });
    // A command that never stops printing is cut off at what any list could use, so memory
    // stays bounded whatever it prints for as long as it may run.
    connect(process_, &QProcess::readyReadStandardOutput, this, [this] {
        if (process_ && process_->bytesAvailable() >= kMostCommandOutput)
            end({});
    });
    connect(process_, &QProcess::readyReadStandardError, this, [this] {
        const QByteArray more = process_->readAllStandardError();
        if (errorOutput_.size() < kMostErrorShown)
            errorOutput_ += more.left(kMostErrorShown - errorOutput_.size());
    });
    connect(process_, &QProcess::finished, this, [this](int code, QProcess::ExitStatus status) {
        QString failure;
        if (status != QProcess::NormalExit)
            failure = QStringLiteral("The command crashed.");
        else if (code != 0)
            failure = QStringLiteral("The command failed with exit code %1.").arg(code);
        end(failure);
    });
    process_->start(fromLocal(command_.front()), arguments);
    // Known from the fork on, before Qt has heard that the program started.
    if (process_) // a start that failed at once may have been told already
        group_ = process_->processId();
    timer->start(timeout_);
}

void QuestionCommand::end(const QString& failure) {
    if (!process_)
        return;
    process_->disconnect(this);
    std::string output;
    if (failure.isEmpty())
        output = process_->read(kMostCommandOutput).toStdString();
    errorOutput_ += process_->readAllStandardError().left(kMostErrorShown);
    const QString detail =
        failure.isEmpty() ? QString() : QString::fromLocal8Bit(errorOutput_).trimmed();
    stop();
    std::exchange(process_, nullptr)->deleteLater();
    emit ended(commandChoices(output),
               detail.isEmpty() ? failure : failure + QLatin1Char('\n') + detail);
}

} // namespace kestrix
