#pragma once

#include <QObject>

class QSocketNotifier;

namespace engine {

// SIGTERM, SIGHUP and SIGINT (a logout, kill, Ctrl+C in a terminal) close the
// program as its close button does: from the event loop, its windows are asked
// to close, and the program ends the ordinary way, giving back everything it
// holds. While it lives; the default handling is back afterwards.
class ShutdownSignals : public QObject {
    Q_OBJECT

public:
    explicit ShutdownSignals(QObject *parent);
    ~ShutdownSignals() override;

private slots:
    void onSignal();

private:
    QSocketNotifier *notifier_ = nullptr;
};

}  // namespace engine
