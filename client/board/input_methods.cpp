/*
 * Lists and switches input methods, either through the ibus command-line client or from a fixed
 * list in memory. Each system request is one blocking process run, and its failures become an
 * empty list, an empty name or false. Names are GBK for callers and are converted at the process
 * boundary.
 */
#include "input_methods.h"

#include "gbk.h"

#include <QProcess>
#include <QStandardPaths>

namespace tavrin {
namespace {

const char *const FrameworkClient = "ibus";

QByteArray asGbk(const QByteArray &utf8) { return gbk::fromDisplay(QString::fromUtf8(utf8)); }

} // namespace

SystemInputMethods::SystemInputMethods(int timeoutMs) : timeoutMs_(timeoutMs) {}

std::optional<QByteArray> SystemInputMethods::run(const QStringList &arguments) const {
    const QString program = QStandardPaths::findExecutable(QLatin1String(FrameworkClient));
    if (program.isEmpty())
        return std::nullopt;
    QProcess process;
    process.start(program, arguments);
    // Also false when the process could not start. The second wait lets a killed process end
    // before QProcess is destroyed, so a call may block for up to twice the timeout.
    if (!process.waitForFinished(timeoutMs_)) {
        process.kill();
        process.waitForFinished(timeoutMs_);
        return std::nullopt;
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

QList<QByteArray> SystemInputMethods::installed() const {
    const std::optional<QByteArray> output = run({QStringLiteral("list-engine")});
    return output ? parseEngineList(*output) : QList<QByteArray>{};
}

QByteArray SystemInputMethods::current() const {
    const std::optional<QByteArray> output = run({QStringLiteral("engine")});
    return output ? asGbk(output->trimmed()) : QByteArray();
}

bool SystemInputMethods::activate(const QByteArray &name) {
    return run({QStringLiteral("engine"), gbk::toDisplay(name)}).has_value();
}

QList<QByteArray> SystemInputMethods::parseEngineList(const QByteArray &output) {
    // "language: Chinese" headings, each followed by "  <engine> - <description>" lines.
    QList<QByteArray> names;
    for (const QByteArray &line : output.split('\n')) {
        if (!line.startsWith(' '))
            continue;
        // "  abc - Some name" yields "abc"; a line without the separator is taken whole.
        const qsizetype dash = line.indexOf(" - ");
        const QByteArray name = (dash < 0 ? line : line.left(dash)).trimmed();
        if (!name.isEmpty())
            names.append(asGbk(name));
    }
    return names;
}

bool FixedInputMethods::activate(const QByteArray &name) {
    // Recorded before the check, so refused names appear in the list too.
    activations.append(name);
    if (!names_.contains(name))
        return false;
    current_ = name;
    return true;
}

} // namespace tavrin
