#pragma once
// A row's story as a list of steps run from a timer. The client waits inside modal windows
// (lock, notice, message boxes) whose event loops would hold a test body's own waiting; steps run
// from a timer go on inside those loops, so the story continues whatever window is open.
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <vector>

namespace fault {

class Scenario : public QObject {
public:
    using Condition = std::function<bool()>;
    using Action = std::function<void()>;

    Scenario();

    // Waits until `done` holds; the row fails and stops when it does not within `timeoutMs`.
    // `why`, if given, says on failure what stood in the way.
    Scenario &waitFor(const QString &what, Condition done, int timeoutMs, std::function<QString()> why = {});
    // Runs once. The steps after it wait until it has begun; if it opens a modal window they run
    // while the window is open.
    Scenario &then(const QString &what, Action action);
    // Records a failure when `ok` does not hold; the row goes on.
    Scenario &check(const QString &what, Condition ok, std::function<QString()> detail = {});

    void start();
    bool finished() const { return finished_; }
    // Stops the row with this failure (also from outside the steps).
    void fail(const QString &failure);
    const QStringList &failures() const { return failures_; }
    // Where the row stands, for a failure message.
    QString position() const;

private:
    struct Step {
        enum Kind { Wait, Act, Check } kind;
        QString what;
        Condition condition;
        Action action;
        int timeoutMs = 0;
        std::function<QString()> why;
        QElapsedTimer since;
    };
    void tick();
    void finish();

    std::vector<Step> steps_;
    size_t next_ = 0;
    bool evaluating_ = false;
    bool actionStarting_ = false; // scheduled, not yet begun
    bool finished_ = false;
    QStringList failures_;
    QTimer poll_;
    QElapsedTimer clock_;
};

} // namespace fault
