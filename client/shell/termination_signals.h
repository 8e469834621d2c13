#pragma once
// SIGTERM, SIGINT and SIGHUP end the client the way its own end does (event loops closed, display mode
// restored), never in the middle of anything: the handler only notes the signal, and the event
// loop acts on it.
#include <QObject>
#include <functional>

class QSocketNotifier;

namespace tavrin {

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    // Installs the handlers; call as early as possible, before anything needs restoring.
    static void install();
    // True once a signal has arrived (also before any event loop could see it).
    static bool received();

    // Calls onSignal from the event loop when a signal arrives (needs a QCoreApplication).
    explicit TerminationSignals(std::function<void()> onSignal, QObject *parent = nullptr);

private:
    std::function<void()> onSignal_;
    QSocketNotifier *notifier_;
};

} // namespace tavrin
