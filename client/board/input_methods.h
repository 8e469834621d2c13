#pragma once
// The computer's installed input methods, as the capture control and the contest settings need
// them: the list (exact names the contest server may require) and switching to one of them.
#include <QByteArray>
#include <QList>
#include <QStringList>
#include <optional>

namespace tavrin {

class InputMethods {
public:
    virtual ~InputMethods() = default;
    // Names of the installed input methods, in the framework's order; empty when none runs.
    virtual QList<QByteArray> installed() const = 0;
    // Name of the input method now active; empty when unknown.
    virtual QByteArray current() const = 0;
    // Makes the named input method active; false when that failed.
    virtual bool activate(const QByteArray &name) = 0;
};

// The input-method framework of the desktop session (its engine list and engine switch), asked
// through its command-line client with a short timeout; empty and inert where none runs.
class SystemInputMethods : public InputMethods {
public:
    explicit SystemInputMethods(int timeoutMs = 500);
    QList<QByteArray> installed() const override;
    QByteArray current() const override;
    bool activate(const QByteArray &name) override;

    // Engine names of the framework's engine list output (indented "name - description" lines).
    static QList<QByteArray> parseEngineList(const QByteArray &output);

private:
    // Runs the framework's client; empty when it is missing, fails or takes too long.
    std::optional<QByteArray> run(const QStringList &arguments) const;
    int timeoutMs_;
};

// A fixed list for tests and for machines without a framework; records every switch.
class FixedInputMethods : public InputMethods {
public:
    explicit FixedInputMethods(QList<QByteArray> names = {}) : names_(std::move(names)) {}
    QList<QByteArray> installed() const override { return names_; }
    QByteArray current() const override { return current_; }
    bool activate(const QByteArray &name) override;

    QList<QByteArray> activations;   // every name passed to activate, in order

private:
    QList<QByteArray> names_;
    QByteArray current_;
};

} // namespace tavrin
