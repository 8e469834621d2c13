#pragma once
// Runs the mdbtools programs on a file and reads their CSV output.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

namespace jettest {

struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ToolRun runTool(const QString &program, const QStringList &arguments);

// Parses mdb-export's CSV (comma, double quotes, "" inside quotes) into rows of fields.
std::vector<QStringList> parseCsv(const QByteArray &utf8);

// mdb-export of one table, parsed; the header row first.
std::vector<QStringList> exportTable(const QString &file, const QString &table);

} // namespace jettest
