/*
 * Supplies the fixed layout of the system tables and builds the rows that list every table in
 * MSysObjects. objectRow fills columns by position, so its indexes depend on the column order
 * given in systemTables(). catalogRows reads that same list, which keeps the catalogue and the
 * system definitions in step.
 */
#include "jet_catalog.h"

namespace tavrin::jet {
namespace {

// Object types and flags of MSysObjects.
constexpr qint64 kTypeTable = 1;
constexpr qint64 kTypeDatabase = 2;
constexpr qint64 kTypeContainer = 3;
// The inner cast makes this -2147483648, the signed 32-bit value with only the top bit set;
// without it the number would be positive and too large for a signed 32-bit column.
constexpr qint64 kSystemObject = qint64(qint32(0x80000000));

// Used only as the parent of the three containers below; it gets no row of its own.
constexpr qint64 kRootContainer = 0x0F000000;
constexpr qint64 kTablesContainer = 0x0F000001;
constexpr qint64 kDatabasesContainer = 0x0F000002;
constexpr qint64 kRelationshipsContainer = 0x0F000003;
constexpr qint64 kDatabaseObject = 0x10000000;

constexpr int kNameLength = 255;
constexpr int kBinaryLength = 510;

Row objectRow(qint64 id, qint64 parent, const QString &name, qint64 type, qint64 flags,
              double created) {
    // The size must match the 17 columns listed for MSysObjects. Index 6, Owner, is among those
    // left null, which is why the indexes jump from 5 to 7.
    Row row(17);   // the columns of MSysObjects; the unset ones stay null
    row[0] = id;
    row[1] = parent;
    row[2] = name;
    row[3] = type;
    row[4] = created;
    row[5] = created;
    row[7] = flags;
    return row;
}

} // namespace

const std::vector<SystemTable> &systemTables() {
    using T = ColumnType;
    // Built on the first call and kept for the life of the program, so callers may hold the
    // reference.
    static const std::vector<SystemTable> tables = {
        {"MSysObjects", 2,
         {{"Id", T::Long}, {"ParentId", T::Long}, {"Name", T::Text, kNameLength},
          {"Type", T::Integer}, {"DateCreate", T::DateTime}, {"DateUpdate", T::DateTime},
          {"Owner", T::Binary, kBinaryLength}, {"Flags", T::Long}, {"Database", T::Memo},
          {"Connect", T::Memo}, {"ForeignName", T::Text, kNameLength},
          {"RmtInfoShort", T::Binary, kBinaryLength}, {"RmtInfoLong", T::Ole}, {"Lv", T::Ole},
          {"LvProp", T::Ole}, {"LvModule", T::Ole}, {"LvExtra", T::Ole}}},
        {"MSysACEs", 3,
         {{"ObjectId", T::Long}, {"SID", T::Binary, kBinaryLength}, {"ACM", T::Long},
          {"FInheritable", T::Boolean}}},
        {"MSysQueries", 4,
         {{"ObjectId", T::Long}, {"Attribute", T::Byte}, {"Order", T::Binary, kBinaryLength},
          {"Name1", T::Text, kNameLength}, {"Name2", T::Text, kNameLength},
          {"Expression", T::Memo}, {"Flag", T::Integer}, {"LvExtra", T::Long}}},
        {"MSysRelationships", 5,
         {{"szRelationship", T::Text, kNameLength}, {"grbit", T::Long}, {"ccolumn", T::Long},
          {"icolumn", T::Long}, {"szObject", T::Text, kNameLength},
          {"szColumn", T::Text, kNameLength}, {"szReferencedObject", T::Text, kNameLength},
          {"szReferencedColumn", T::Text, kNameLength}}},
    };
    return tables;
}

// Gives three containers, the database object, four system tables and then the user tables, so two
// user tables make 10 rows.
std::vector<Row> catalogRows(const std::vector<CatalogTable> &userTables, double created) {
    std::vector<Row> rows = {
        objectRow(kTablesContainer, kRootContainer, "Tables", kTypeContainer, kSystemObject,
                  created),
        objectRow(kDatabasesContainer, kRootContainer, "Databases", kTypeContainer,
                  kSystemObject, created),
        objectRow(kRelationshipsContainer, kRootContainer, "Relationships", kTypeContainer,
                  kSystemObject, created),
        objectRow(kDatabaseObject, kDatabasesContainer, "MSysDb", kTypeDatabase, kSystemObject,
                  created),
    };
    // The object id of a table is its definition page, so MSysObjects itself gets id 2.
    for (const SystemTable &t : systemTables())
        rows.push_back(objectRow(t.definitionPage, kTablesContainer, t.name, kTypeTable,
                                 kSystemObject, created));
    // User tables differ from the system tables only in their flags, which are 0.
    for (const CatalogTable &t : userTables)
        rows.push_back(
            objectRow(t.definitionPage, kTablesContainer, t.name, kTypeTable, 0, created));
    return rows;
}

} // namespace tavrin::jet
