#pragma once
// The system tables every Jet 4 file carries and the catalogue rows (MSysObjects) that
// name them and the user tables.
#include "jet_table.h"

#include <QString>

namespace tavrin::jet {

struct SystemTable {
    QString name;
    quint32 definitionPage;   // fixed pages 2-5, as Jet 4 places them
    std::vector<Column> columns;
};

// MSysObjects first (its definition is always page 2), then MSysACEs, MSysQueries,
// MSysRelationships.
const std::vector<SystemTable> &systemTables();

struct CatalogTable {
    QString name;
    quint32 definitionPage;   // also the table's object id
};

// The rows of MSysObjects: the containers, the database object, the system tables and
// `userTables`, all dated `created` (a Jet date).
std::vector<Row> catalogRows(const std::vector<CatalogTable> &userTables, double created);

} // namespace tavrin::jet
