#pragma once

#include <QObject>

class QSocketNotifier;

namespace kestrix {

// SIGTERM, SIGHUP and SIGINT as a Qt signal: the handler only writes the signal's number into
// a socket pair, and the event loop reads it, so the window can end as if the user closed it
// (saving what there is to save) instead of the process vanishing mid-edit.
class UnixSignals : public QObject {
    Q_OBJECT
public:
    explicit UnixSignals(QObject* parent = nullptr);
    ~UnixSignals() override;

signals:
    void terminationRequested(int signalNumber);

private:
    void readSignal();

    QSocketNotifier* notifier_ = nullptr;
};

} // namespace kestrix
