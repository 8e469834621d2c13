#include "jet_database.h"

#include "jet_catalog.h"
#include "jet_format.h"
#include "jet_header.h"
#include "usage_map.h"

namespace tavrin::jet {
namespace {

constexpr quint32 kGlobalUsagePage = 1;
constexpr quint32 kUsageMapRowsPage = 6;
constexpr quint32 kFirstUserDefinitionPage = 7;

// Fills data pages of one table, each row behind the previous one from the page's end.
class DataPages {
public:
    DataPages(quint32 definitionPage, quint32 firstPage)
        : definitionPage_(definitionPage), firstPage_(firstPage) {}

    void add(const QByteArray &row) {
        if (pages_.empty() || rowCount() == kMaxRowsPerPage ||
            freeSpace() < row.size() + 2)
            startPage();
        QByteArray &page = pages_.back();
        const int n = rowCount();
        const int end = n == 0 ? kPageSize : get16(page, kDataPageHeader + 2 * (n - 1));
        const int start = end - row.size();
        std::memcpy(page.data() + start, row.constData(), size_t(row.size()));
        put16(page, kDataPageHeader + 2 * n, quint16(start));
        put16(page, 12, quint16(n + 1));
        put16(page, 2, quint16(start - kDataPageHeader - 2 * (n + 1)));
    }

    const std::vector<QByteArray> &pages() const { return pages_; }
    std::vector<quint32> pageNumbers() const {
        std::vector<quint32> numbers;
        for (size_t i = 0; i < pages_.size(); ++i)
            numbers.push_back(firstPage_ + quint32(i));
        return numbers;
    }
    // Pages a new row can still go to: only the last one was never found too full.
    std::vector<quint32> pagesWithRoom() const {
        if (pages_.empty())
            return {};
        return {firstPage_ + quint32(pages_.size() - 1)};
    }

private:
    int rowCount() const { return get16(pages_.back(), 12); }
    int freeSpace() const { return get16(pages_.back(), 2); }
    void startPage() {
        QByteArray page(kPageSize, '\0');
        page[0] = char(kDataPage);
        page[1] = 0x01;
        put16(page, 2, quint16(kPageSize - kDataPageHeader));
        put32(page, 4, definitionPage_);
        pages_.push_back(page);
    }

    quint32 definitionPage_;
    quint32 firstPage_;
    std::vector<QByteArray> pages_;
};

struct PlannedTable {
    QString name;
    bool system;
    TableLayout layout;
    const std::vector<Row> *rows;
    quint32 definitionPage;
    DataPages data;
    TableDefinition definition;
};

bool validPassword(const QString &password, QString *error) {
    if (password.size() > kMaxPasswordLength)
        return *error = QStringLiteral("a database password has at most %1 characters")
                            .arg(kMaxPasswordLength), false;
    if (password.contains(QChar(0)))
        return *error = QStringLiteral("a database password cannot hold a NUL character"),
               false;
    return true;
}

QByteArray dataPageWithRows(quint32 tablePage, const std::vector<QByteArray> &rows) {
    DataPages page(tablePage, 0);
    for (const QByteArray &row : rows)
        page.add(row);
    return page.pages().front();
}

} // namespace

bool buildDatabase(const DatabaseContent &content, QByteArray *file, QString *error) {
    if (!validPassword(content.password, error))
        return false;
    const double created = toJetDate(content.created);

    std::vector<CatalogTable> catalogued;
    for (size_t i = 0; i < content.tables.size(); ++i)
        catalogued.push_back({content.tables[i].name, kFirstUserDefinitionPage + quint32(i)});
    const std::vector<Row> catalog = catalogRows(catalogued, created);
    static const std::vector<Row> noRows;

    // Pages in order: system definitions 2-5, the usage map rows, user definitions,
    // then the data of MSysObjects and of each user table, then map pages if needed.
    std::vector<PlannedTable> tables;
    for (const SystemTable &t : systemTables())
        tables.push_back({t.name, true, TableLayout(t.columns),
                          t.definitionPage == 2 ? &catalog : &noRows, t.definitionPage,
                          DataPages(t.definitionPage, 0), {}});
    for (const CatalogTable &t : catalogued)
        tables.push_back({t.name, false, TableLayout(content.tables[t.definitionPage -
                                                                    kFirstUserDefinitionPage]
                                                         .columns),
                          &content.tables[t.definitionPage - kFirstUserDefinitionPage].rows,
                          t.definitionPage, DataPages(t.definitionPage, 0), {}});
    quint32 nextPage = kFirstUserDefinitionPage + quint32(catalogued.size());
    for (PlannedTable &t : tables) {
        t.data = DataPages(t.definitionPage, nextPage);
        for (const Row &row : *t.rows) {
            QByteArray encoded;
            if (!t.layout.encodeRow(row, &encoded, error)) {
                *error = QStringLiteral("table %1: %2").arg(t.name, *error);
                return false;
            }
            t.data.add(encoded);
        }
        nextPage += quint32(t.data.pages().size());
    }

    // Every table's maps are rows of one page: used and free pages of the table, then a
    // pair for each long value column (always empty: no long values are stored).
    UsageMapWriter maps(nextPage);
    std::vector<QByteArray> mapRows;
    auto addMapRow = [&](const std::vector<quint32> &pages) {
        mapRows.push_back(maps.mapRow(pages));
        return RowPointer{kUsageMapRowsPage, quint8(mapRows.size() - 1)};
    };
    for (PlannedTable &t : tables) {
        t.definition.system = t.system;
        t.definition.rowCount = quint32(t.rows->size());
        t.definition.usedPages = addMapRow(t.data.pageNumbers());
        t.definition.freePages = addMapRow(t.data.pagesWithRoom());
        for (int i = 0; i < t.layout.longValueColumnCount(); ++i) {
            const RowPointer used = addMapRow({});
            t.definition.longValueMaps.push_back({used, addMapRow({})});
        }
    }
    if (mapRows.size() > size_t(kMaxRowsPerPage))
        return *error = QStringLiteral("too many usage maps for one page"), false;

    const quint32 pageCount = nextPage + quint32(maps.mapPages().size());
    QByteArray out;
    out.reserve(int(pageCount) * kPageSize);
    out.append(buildHeaderPage(created, content.password));
    out.append(dataPageWithRows(kGlobalUsagePage, {globalFreeMap(pageCount), emptyMapRow()}));
    for (const PlannedTable &t : tables) {
        if (!t.system)
            continue;
        QByteArray page;
        if (!t.layout.buildDefinitionPage(t.definition, &page, error))
            return false;
        out.append(page);
    }
    out.append(dataPageWithRows(0, mapRows));
    for (const PlannedTable &t : tables) {
        if (t.system)
            continue;
        QByteArray page;
        if (!t.layout.buildDefinitionPage(t.definition, &page, error)) {
            *error = QStringLiteral("table %1: %2").arg(t.name, *error);
            return false;
        }
        out.append(page);
    }
    for (const PlannedTable &t : tables)
        for (const QByteArray &page : t.data.pages())
            out.append(page);
    for (const QByteArray &page : maps.mapPages())
        out.append(page);
    *file = out;
    return true;
}

} // namespace tavrin::jet
