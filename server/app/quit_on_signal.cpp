/*
 * Turns SIGINT and SIGTERM into an ordinary quit: the handler writes a byte to one end of a socket
 * pair, and a notifier on the other end reads it inside the event loop.
 */
#include "quit_on_signal.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace tavrin::server {
namespace {

// The loop reads 0 and the handler writes 1. They are global because a handler receives no
// context.
int wakeFds[2] = {-1, -1};

// Only a write is safe in a signal handler: the event loop reads it and quits.
void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wakeFds[1], &byte, 1);
}

} // namespace

void quitOnTerminationSignals(QObject *parent) {
    // The pair must exist before the handlers are installed; without it the signals keep their
    // previous handling.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, wakeFds) != 0)
        return;
    auto *notifier = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, [] {
        char byte = 0;
        [[maybe_unused]] const auto got = ::read(wakeFds[0], &byte, 1);
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace tavrin::server
