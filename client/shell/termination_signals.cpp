/*
 * Carries termination signals from the handler to the event loop through a pipe. The handler sets
 * a flag and writes a byte, which wakes the notifier; its slot empties the pipe and calls
 * onSignal_. install must come before construction, because the notifier watches the pipe that
 * install creates.
 */
#include "termination_signals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace tavrin {
namespace {

volatile std::sig_atomic_t signalSeen = 0;
int wakePipe[2] = {-1, -1};

extern "C" void noteSignal(int) {
    signalSeen = 1;
    const char byte = 1;
    if (wakePipe[1] >= 0)
        [[maybe_unused]] auto written = ::write(wakePipe[1], &byte, 1);
}

} // namespace

void TerminationSignals::install() {
    // Non-blocking, so that the handler cannot hang on a full pipe and the drain loop ends once
    // the pipe is empty.
    if (wakePipe[0] < 0 && ::pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        wakePipe[0] = wakePipe[1] = -1;
    struct sigaction action = {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr); // the desktop session ends
}

bool TerminationSignals::received() { return signalSeen != 0; }

TerminationSignals::TerminationSignals(std::function<void()> onSignal, QObject *parent)
    : QObject(parent), onSignal_(std::move(onSignal)),
      notifier_(new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, this)) {
    notifier_->setEnabled(wakePipe[0] >= 0);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char drain[16];
        while (::read(wakePipe[0], drain, sizeof drain) > 0) {
        }
        onSignal_();
    });
}

} // namespace tavrin
