#include "jet_score_reader.h"

#include "gbk.h"
#include "jet_password.h"
#include "pelund_texts.h"

#include <QFile>
#include <QFileInfo>

// mdbtools.h wraps glib in extern "C", which breaks glib's C++ templates: glib goes first.
#include <glib.h>
#include <mdbtools.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace pelund {
namespace {

struct MdbHandleCloser {
    void operator()(MdbHandle *handle) const { mdb_close(handle); }
};
struct MdbTableFreer {
    void operator()(MdbTableDef *table) const { mdb_free_tabledef(table); }
};
using MdbHandlePtr = std::unique_ptr<MdbHandle, MdbHandleCloser>;
using MdbTablePtr = std::unique_ptr<MdbTableDef, MdbTableFreer>;

bool isNumberType(int columnType) {
    switch (columnType) {
    case MDB_BYTE:
    case MDB_INT:
    case MDB_LONGINT:
    case MDB_MONEY:
    case MDB_FLOAT:
    case MDB_DOUBLE:
    case MDB_NUMERIC:
        return true;
    default:
        return false;
    }
}

JetReadResult failure(QByteArray error) { return {std::nullopt, std::move(error)}; }

// A Jet file is whole pages; anything else was cut short.
bool looksWhole(const QFileInfo &file, const MdbHandle &mdb) {
    const qint64 page = mdb.fmt ? mdb.fmt->pg_size : 0;
    return page > 0 && file.size() >= 2 * page && file.size() % page == 0;
}

// libmdb writes each fetched value's text form into the buffer bound to its column.
struct BoundColumn {
    std::vector<char> buffer;
    int length = 0;
};

} // namespace

QByteArray shortestNumberText(QByteArray text) {
    // Some locales print a decimal comma; number columns never hold a thousands separator.
    text.replace(',', '.');
    if (!text.contains('.') || text.contains('e') || text.contains('E'))
        return text;
    qsizetype end = text.size();
    while (end > 0 && text[end - 1] == '0')
        --end;
    if (end > 0 && text[end - 1] == '.')
        --end;
    text.truncate(end);
    return text;
}

JetReadResult readJetScoreTable(const QString &path, const QString &password) {
    const QFileInfo file(path);
    if (!file.isFile() || !file.isReadable())
        return failure(texts::cannotOpenDatabase());

    // mdb_open also "opens" an empty file; every later step is checked as well.
    MdbHandlePtr mdb(mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS));
    if (!mdb || !mdb->f || mdb->f->jet_version != MDB_VER_JET4 || !looksWhole(file, *mdb))
        return failure(texts::cannotOpenDatabase());

    // Right after opening, pg_buf still holds the decoded header page.
    const auto stored = jetStoredPassword(mdb->pg_buf, static_cast<std::size_t>(mdb->fmt->pg_size));
    if (!stored || !jetPasswordAccepts(*stored, password))
        return failure(texts::cannotOpenDatabase());

    if (!mdb_read_catalog(mdb.get(), MDB_TABLE))
        return failure(texts::cannotOpenDatabase());
    MdbTablePtr table(mdb_read_table_by_name(mdb.get(), const_cast<gchar *>(kScoreTableName), MDB_TABLE));
    if (!table || !mdb_read_columns(table.get()))
        return failure(texts::cannotOpenDatabase());

    ScoreTable result;
    std::array<BoundColumn, ColumnCount> bound;
    for (unsigned i = 0; i < table->num_cols; ++i) {
        auto *mdbColumn = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
        for (int c = 0; c < ColumnCount; ++c) {
            if (result.present[c] || std::strcmp(mdbColumn->name, kColumnNames[c]) != 0)
                continue;
            result.present[c] = true;
            result.numeric[c] = isNumberType(mdbColumn->col_type);
            bound[c].buffer.assign(mdb->bind_size ? mdb->bind_size : MDB_BIND_SIZE, '\0');
            if (mdb_bind_column(table.get(), static_cast<int>(i) + 1, bound[c].buffer.data(), &bound[c].length) == -1)
                return failure(texts::cannotOpenDatabase());
        }
    }

    mdb_rewind_table(table.get());
    result.rows.reserve(table->num_rows);
    QByteArray joined;
    while (mdb_fetch_row(table.get())) {
        // One conversion per row: the ten texts joined by NUL, which no C string value holds.
        joined.clear();
        for (int c = 0; c < ColumnCount; ++c) {
            if (result.present[c]) {
                const char *text = bound[c].buffer.data();
                const QByteArray value(text, static_cast<qsizetype>(qstrnlen(text, bound[c].buffer.size())));
                joined += result.numeric[c] ? shortestNumberText(value) : value;
            }
            if (c + 1 < ColumnCount)
                joined += '\0';
        }
        const QList<QByteArray> fields = gbk::fromDisplay(QString::fromUtf8(joined)).split('\0');
        ScoreRow row;
        for (int c = 0; c < ColumnCount && c < fields.size(); ++c)
            row[c] = fields[c];
        result.rows.push_back(std::move(row));
    }
    // Missing data pages end the walk early without an error: the row count tells.
    if (result.rows.size() != table->num_rows)
        return failure(texts::cannotOpenDatabase());
    return {std::move(result), {}};
}

} // namespace pelund
