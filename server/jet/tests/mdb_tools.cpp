/*
 * Starts an external program, waits for it to end and captures its exit code and both output
 * streams, then splits CSV text into rows of strings. exportTable joins the two steps and looks at
 * the output alone, so a tool that fails without printing gives no rows, not an error.
 */
#include "mdb_tools.h"

#include <QProcess>

namespace jettest {

ToolRun runTool(const QString &program, const QStringList &arguments) {
    QProcess process;
    process.start(program, arguments);
    ToolRun run;
    // A program that cannot start, crashes or runs past 120 seconds leaves exitCode at -1 and both
    // outputs empty.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

std::vector<QStringList> parseCsv(const QByteArray &utf8) {
    const QString text = QString::fromUtf8(utf8);
    std::vector<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    bool any = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == '"' && i + 1 < text.size() && text[i + 1] == '"')
                field += '"', ++i;
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            row << field;
            field.clear();
        } else if (c == '\n') {
            row << field;
            rows.push_back(row);
            row.clear();
            field.clear();
            any = false;
            continue;
        } else if (c != '\r') {
            field += c;
        }
        any = true;
    }
    // Text that stops without a newline still yields its last row; after a closing newline nothing
    // is pending, so no empty row follows.
    if (any)
        rows.push_back(row << field);
    return rows;
}

std::vector<QStringList> exportTable(const QString &file, const QString &table) {
    return parseCsv(runTool("mdb-export", {file, table}).out);
}

} // namespace jettest
