/*
 * Builds a complete database file in memory. Page numbers are settled before bytes are laid out:
 * the catalogue needs the definition pages, the usage maps need the data pages, and the
 * definitions need the positions of their maps. The PlannedTable list carries each table through
 * these steps. The output is then appended strictly in page order, so a page's place in the output
 * must equal the number already recorded for it elsewhere.
 */
#include "jet_database.h"

#include "data_page.h"
#include "jet_catalog.h"
#include "jet_format.h"
#include "jet_header.h"
#include "usage_map.h"

namespace tavrin::jet {
namespace {

// Follows from the page order: header 0, global map 1, system definitions 2 to 5. The map rows
// must be appended at exactly this place, since every table definition points here.
constexpr quint32 kUsageMapRowsPage = 6;

// Fills data pages of one table, each row in front of the previous one from the page's end.
class DataPages {
public:
    DataPages(quint32 definitionPage, quint32 firstPage)
        : definitionPage_(definitionPage), firstPage_(firstPage) {}

    // Only the last page is tried, so rows keep their order and earlier pages are not reopened,
    // even if a short row would still fit there.
    void add(const QByteArray &row) {
        if (pages_.empty() || !dataPageHasRoom(pages_.back(), row.size()))
            pages_.push_back(emptyDataPage(definitionPage_));
        addRowToDataPage(pages_.back(), row);
    }

    const std::vector<QByteArray> &pages() const { return pages_; }
    // One past the last page. Three pages from 20 on are 20, 21 and 22, and this gives 23; without
    // rows it equals the first page.
    quint32 endPage() const { return firstPage_ + quint32(pages_.size()); }
    std::vector<quint32> pageNumbers() const {
        std::vector<quint32> numbers;
        for (quint32 p = firstPage_; p < endPage(); ++p)
            numbers.push_back(p);
        return numbers;
    }
    // Pages a new row can still go to: only the last one was never found too full.
    std::vector<quint32> pagesWithRoom() const {
        if (pages_.empty())
            return {};
        return {endPage() - 1};
    }

private:
    quint32 definitionPage_;
    quint32 firstPage_;
    std::vector<QByteArray> pages_;
};

struct PlannedTable {
    QString name;
    bool system;
    TableLayout layout;
    // A reference, not a copy: the catalogue, the empty row list and the caller's content must
    // outlive the plan.
    const std::vector<Row> &rows;
    quint32 definitionPage;
    // Placeholder numbers; fillDataPages replaces them once the table's first page is known.
    DataPages data{0, 0};
    TableDefinition definition;
};

bool validPassword(const QString &password, QString *error) {
    if (password.size() > kMaxPasswordLength)
        return *error = QStringLiteral("a database password has at most %1 characters")
                            .arg(kMaxPasswordLength), false;
    // Checked apart from the length, since a NUL inside the text does not shorten a QString.
    if (password.contains(QChar(0)))
        return *error = QStringLiteral("a database password cannot hold a NUL character"),
               false;
    return true;
}

// Needs at least one row, because pages() stays empty until the first add.
QByteArray dataPageWithRows(quint32 owner, const std::vector<QByteArray> &rows) {
    DataPages page(owner, 0);
    for (const QByteArray &row : rows)
        page.add(row);
    return page.pages().front();
}

// Encodes every table's rows into data pages numbered from `firstPage` on; returns the
// page after the last one, or 0 with `error`.
quint32 fillDataPages(std::vector<PlannedTable> &tables, quint32 firstPage, QString *error) {
    quint32 nextPage = firstPage;
    QByteArray encoded;
    for (PlannedTable &t : tables) {
        t.data = DataPages(t.definitionPage, nextPage);
        for (const Row &row : t.rows) {
            if (!t.layout.encodeRow(row, &encoded, error)) {
                *error = QStringLiteral("table %1: %2").arg(t.name, *error);
                // 0 cannot be a real result, as page 0 is the header.
                return 0;
            }
            t.data.add(encoded);
        }
        // The next table starts right after this one. If the first page is 9 and the catalogue
        // fills one page, the empty system tables take none and the first user table starts at 10.
        nextPage = t.data.endPage();
    }
    return nextPage;
}

// Every table's maps are rows of one page: its used pages and its pages with room, then an
// empty pair for each long value column (no long values are stored).
std::vector<QByteArray> describeTables(std::vector<PlannedTable> &tables, UsageMapWriter &maps) {
    std::vector<QByteArray> mapRows;
    auto addMapRow = [&](const std::vector<quint32> &pages) {
        mapRows.push_back(maps.mapRow(pages));
        // The row number is the index of the row just added, so mapRows must go to the page in
        // this order.
        return RowPointer{kUsageMapRowsPage, quint8(mapRows.size() - 1)};
    };
    for (PlannedTable &t : tables) {
        t.definition.system = t.system;
        t.definition.rowCount = quint32(t.rows.size());
        t.definition.usedPages = addMapRow(t.data.pageNumbers());
        t.definition.freePages = addMapRow(t.data.pagesWithRoom());
        // Each such column adds two map rows: a table with two of them has 2 + 2 * 2 = 6 rows in
        // all.
        for (int i = 0; i < t.layout.longValueColumnCount(); ++i) {
            const RowPointer used = addMapRow({});
            t.definition.longValueMaps.push_back({used, addMapRow({})});
        }
    }
    return mapRows;
}

// Called once for the system tables and once for the user tables, because the page of map rows
// lies between them. Within each group the list order must follow the definition page numbers.
bool appendDefinitions(const std::vector<PlannedTable> &tables, bool system, QByteArray &out,
                       QString *error) {
    for (const PlannedTable &t : tables) {
        if (t.system != system)
            continue;
        QByteArray page;
        if (!t.layout.buildDefinitionPage(t.definition, &page, error)) {
            *error = QStringLiteral("table %1: %2").arg(t.name, *error);
            return false;
        }
        out.append(page);
    }
    return true;
}

} // namespace

bool buildDatabase(const DatabaseContent &content, QByteArray *file, QString *error) {
    if (!validPassword(content.password, error))
        return false;
    const double created = toJetDate(content.created);

    std::vector<CatalogTable> catalogued;
    // The definition page follows from the table's position, so the catalogue can be written
    // before any definition exists.
    for (size_t i = 0; i < content.tables.size(); ++i)
        catalogued.push_back({content.tables[i].name, kFirstUserDefinitionPage + quint32(i)});
    // Must be a named variable that lives to the end of the function, as the plan for MSysObjects
    // refers to it.
    const std::vector<Row> catalog = catalogRows(catalogued, created);
    const std::vector<Row> noRows;

    // Pages in order: header, global map, system definitions 2-5, the usage map rows, user
    // definitions, the data of MSysObjects and of each user table, then map pages if needed.
    std::vector<PlannedTable> tables;
    // Only MSysObjects, on page 2, gets rows; the other system tables are created empty.
    for (const SystemTable &t : systemTables())
        tables.push_back({t.name, true, TableLayout(t.columns),
                          t.definitionPage == 2 ? catalog : noRows, t.definitionPage});
    for (size_t i = 0; i < content.tables.size(); ++i)
        tables.push_back({catalogued[i].name, false, TableLayout(content.tables[i].columns),
                          content.tables[i].rows, catalogued[i].definitionPage});
    const quint32 dataEnd =
        fillDataPages(tables, kFirstUserDefinitionPage + quint32(catalogued.size()), error);
    if (dataEnd == 0)
        return false;
    if (dataEnd > kMaxMappedPages)
        return *error = QStringLiteral("the database would outgrow the Jet 4 file size"), false;

    // Can only be made now: the map pages come after the data, so the end of the data must be
    // final.
    UsageMapWriter maps(dataEnd);
    const std::vector<QByteArray> mapRows = describeTables(tables, maps);
    if (mapRows.size() > size_t(kMaxRowsPerPage))
        return *error = QStringLiteral("too many usage maps for one page"), false;
    // Must come after describeTables, since building the map rows is what may add map pages.
    const quint32 pageCount = dataEnd + quint32(maps.mapPages().size());

    // The result is collected here and handed over at the end, so a failure leaves the caller's
    // `file` untouched.
    QByteArray out;
    out.reserve(int(pageCount) * kPageSize);
    out.append(buildHeaderPage(created, content.password));
    // The free map has to be row 0, where appendRowsInPlace looks for it.
    out.append(dataPageWithRows(kGlobalUsagePage, {globalFreeMap(pageCount), emptyMapRow()}));
    if (!appendDefinitions(tables, true, out, error))
        return false;
    // Owner 0 is used since this page belongs to no single table.
    out.append(dataPageWithRows(0, mapRows));
    if (!appendDefinitions(tables, false, out, error))
        return false;
    // Goes through the tables in the same order as fillDataPages, which is what makes the recorded
    // page numbers true.
    for (const PlannedTable &t : tables)
        for (const QByteArray &page : t.data.pages())
            out.append(page);
    for (const QByteArray &page : maps.mapPages())
        out.append(page);
    *file = out;
    return true;
}

} // namespace tavrin::jet
