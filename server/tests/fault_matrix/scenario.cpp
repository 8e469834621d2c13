/*
 * Plays queued steps from a 5 ms timer, so a story goes on inside whichever event loop is turning.
 * tick() works through steps_ from next_ on, passing as many as it can in one go, and leaves the
 * rest for the next tick. A failed check is only recorded, while an expired wait calls fail(),
 * which ends the row. Both ways to the end go through finish().
 */
#include "scenario.h"

#include <QCoreApplication>

namespace fault {

Scenario::Scenario() {
    poll_.setInterval(5);
    connect(&poll_, &QTimer::timeout, this, &Scenario::tick);
}

Scenario &Scenario::waitFor(const QString &what, Condition done, int timeoutMs, std::function<QString()> why) {
    steps_.push_back({Step::Wait, what, std::move(done), {}, timeoutMs, std::move(why), {}});
    return *this;
}

Scenario &Scenario::then(const QString &what, Action action) {
    steps_.push_back({Step::Act, what, {}, std::move(action), 0, {}, {}});
    return *this;
}

Scenario &Scenario::check(const QString &what, Condition ok, std::function<QString()> detail) {
    steps_.push_back({Step::Check, what, std::move(ok), {}, 0, std::move(detail), {}});
    return *this;
}

void Scenario::start() {
    clock_.start();
    poll_.start();
}

void Scenario::fail(const QString &failure) {
    // Only the first stopping failure is kept; later ones would be its consequences.
    if (finished_)
        return;
    failures_ << QStringLiteral("%1 (%2 ms into the row)").arg(failure).arg(clock_.elapsed());
    finish();
}

QString Scenario::position() const {
    return next_ < steps_.size() ? QStringLiteral("at step %1 \"%2\"").arg(next_ + 1).arg(steps_[next_].what)
                                 : QStringLiteral("after the last step");
}

void Scenario::tick() {
    // The two flags guard against re-entry: a condition that turns an event loop could bring
    // another tick in here, and the step after an action must not run before the action has begun.
    while (!finished_ && !evaluating_ && !actionStarting_ && next_ < steps_.size()) {
        Step &step = steps_[next_];
        if (step.kind == Step::Act) {
            // Run from a timer of its own: a timer does not fire again while its handler waits in a
            // window's loop, and the steps after this one must go on inside that window.
            ++next_;
            actionStarting_ = true;
            QTimer::singleShot(0, this, [this, action = step.action] {
                // Cleared before the call, since the action may not return until its window is
                // closed.
                actionStarting_ = false;
                action();
            });
            return;
        }
        evaluating_ = true;
        const bool holds = step.condition();
        evaluating_ = false;
        if (step.kind == Step::Check) {
            if (!holds)
                failures_ << QStringLiteral("check failed: %1%2")
                                 .arg(step.what, step.why ? QStringLiteral(" — ") + step.why() : QString());
            ++next_;
            continue;
        }
        // A wait's time starts when the story first reaches it, not when it was queued.
        if (!step.since.isValid())
            step.since.start();
        if (holds) {
            ++next_;
            continue;
        }
        // The condition was tried just above, so a late tick still accepts a wait that holds by
        // now.
        if (step.since.elapsed() > step.timeoutMs)
            fail(QStringLiteral("no \"%1\" within %2 ms%3")
                     .arg(step.what)
                     .arg(step.timeoutMs)
                     .arg(step.why ? QStringLiteral(": ") + step.why() : QString()));
        return;
    }
    if (!finished_ && !actionStarting_ && next_ >= steps_.size())
        finish();
}

void Scenario::finish() {
    finished_ = true;
    poll_.stop();
    // A window still open holds its event loop, and the test body beneath it: end them all.
    QCoreApplication::exit(0);
}

} // namespace fault
