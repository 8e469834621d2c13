#pragma once
// Builds a whole Jet 4 file in memory: header, global usage map, system tables,
// catalogue, and the user tables with their rows.
#include "jet_table.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace tavrin::jet {

// The global map of free pages is the first row of this page.
constexpr quint32 kGlobalUsagePage = 1;
// The first user table is defined on this page (and has this object id).
constexpr quint32 kFirstUserDefinitionPage = 7;

struct UserTable {
    QString name;
    std::vector<Column> columns;
    std::vector<Row> rows;
};

struct DatabaseContent {
    std::vector<UserTable> tables;
    QString password;     // empty for none
    QDateTime created;    // local wall time; also the date the password is masked with
};

// The file's bytes. False with `error` for a password Jet cannot hold, a value that
// does not fit its column, or a table definition larger than a page.
bool buildDatabase(const DatabaseContent &content, QByteArray *file, QString *error);

} // namespace tavrin::jet
