#include "jet_score_reader.h"

#include "gbk.h"
#include "jet_password.h"
#include "pelund_texts.h"

#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

// mdbtools.h wraps glib in extern "C", which breaks glib's C++ templates: glib goes first.
#include <glib.h>
#include <mdbtools.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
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
bool looksWhole(qint64 size, const MdbHandle &mdb) {
    const qint64 page = mdb.fmt ? mdb.fmt->pg_size : 0;
    return page > 0 && size >= 2 * page && size % page == 0;
}

// How a column's values become text. libmdb gives a bound column each value's text form, made
// with a printf into a new string and copied; for the column types the score table uses most,
// the reader takes the value where libmdb found it in the page instead and writes the same text
// itself: a text through libmdb's own conversion, a whole number as its decimal digits, a double
// as "%.16g" writes it. Returns whether a column's values are read so, and the size a value
// takes in the page (0 for a text, which has its own length).
bool readsFromPage(int columnType, int *valueBytes) {
    switch (columnType) {
    case MDB_TEXT:
        *valueBytes = 0;
        return true;
    case MDB_BYTE:
        *valueBytes = 1;
        return true;
    case MDB_INT:
        *valueBytes = 2;
        return true;
    case MDB_LONGINT:
        *valueBytes = 4;
        return true;
    case MDB_DOUBLE:
        *valueBytes = 8;
        return true;
    default:
        return false;
    }
}

struct ColumnReader {
    MdbColumn *column = nullptr; // null: the table lacks the column, which reads empty
    bool fromPage = false;
    int valueBytes = 0;          // of a value read from the page
    bool number = false;         // a number type: its bound text goes into shortest form
    std::unique_ptr<char[]> buffer; // the bound text, or where a page text is converted
    std::size_t bufferSize = 0;
    int boundLength = 0;
};

// The current row's value of `reader`'s column as UTF-8 (empty for a null), in `reader`'s buffer
// or `digits`; nothing when the value lies outside its page, which only a damaged file does.
std::optional<QByteArrayView> valueText(MdbHandle &mdb, ColumnReader &reader, NumberText &digits) {
    if (!reader.column)
        return QByteArrayView();
    char *buffer = reader.buffer.get();
    const auto bufferSize = static_cast<qsizetype>(reader.bufferSize);
    if (!reader.fromPage) {
        const auto size = static_cast<qsizetype>(qstrnlen(buffer, bufferSize));
        return reader.number ? shortestNumberText(buffer, size) : QByteArrayView(buffer, size);
    }

    const int start = reader.column->cur_value_start;
    const int length = reader.column->cur_value_len;
    if (length == 0)
        return QByteArrayView();
    if (start < 0 || length < reader.valueBytes || start + length > static_cast<int>(mdb.fmt->pg_size))
        return std::nullopt;
    switch (reader.column->col_type) {
    case MDB_TEXT:
        mdb_unicode2ascii(&mdb, reinterpret_cast<const char *>(mdb.pg_buf) + start, static_cast<size_t>(length),
                          buffer, static_cast<size_t>(bufferSize));
        return QByteArrayView(buffer, static_cast<qsizetype>(qstrnlen(buffer, bufferSize)));
    case MDB_BYTE:
        return integerText(mdb_get_byte(mdb.pg_buf, start), digits);
    case MDB_INT:
        return integerText(mdb_get_int16(mdb.pg_buf, start), digits);
    case MDB_LONGINT:
        return integerText(mdb_get_int32(mdb.pg_buf, start), digits);
    default:
        return doubleText(mdb_get_double(mdb.pg_buf, start), digits);
    }
}

} // namespace

QByteArrayView integerText(long value, NumberText &buffer) {
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    return QByteArrayView(buffer.data(), written.ptr - buffer.data());
}

QByteArrayView doubleText(double value, NumberText &buffer) {
    // printf's own format, as libmdb uses it (to_chars would pull in tables larger than the
    // whole table being read); a decimal comma of the locale goes as for the other numbers.
    const int written = std::snprintf(buffer.data(), buffer.size(), "%.16g", value);
    return shortestNumberText(buffer.data(), std::clamp<qsizetype>(written, 0, buffer.size() - 1));
}

QByteArrayView shortestNumberText(char *text, qsizetype size) {
    // Some locales print a decimal comma; number columns never hold a thousands separator.
    std::replace(text, text + size, ',', '.');
    const QByteArrayView number(text, size);
    if (!number.contains('.') || number.contains('e') || number.contains('E'))
        return number;
    qsizetype end = size;
    while (end > 0 && text[end - 1] == '0')
        --end;
    if (end > 0 && text[end - 1] == '.')
        --end;
    return number.first(end);
}

JetReadResult readJetScoreTable(const QString &path, const QString &password) {
    // stat rather than QFileInfo, for the memory of pelund-host (see pathInFolder).
    const QByteArray localPath = QFile::encodeName(path);
    struct stat file;
    if (::stat(localPath.constData(), &file) != 0 || !S_ISREG(file.st_mode) ||
        ::access(localPath.constData(), R_OK) != 0)
        return failure(texts::cannotOpenDatabase());

    // mdb_open also "opens" an empty file; every later step is checked as well.
    MdbHandlePtr mdb(mdb_open(localPath.constData(), MDB_NOFLAGS));
    if (!mdb || !mdb->f || mdb->f->jet_version != MDB_VER_JET4 || !looksWhole(file.st_size, *mdb))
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
    const auto bufferSize = mdb->bind_size ? mdb->bind_size : MDB_BIND_SIZE;
    std::array<ColumnReader, ColumnCount> readers;
    for (unsigned i = 0; i < table->num_cols; ++i) {
        auto *mdbColumn = static_cast<MdbColumn *>(g_ptr_array_index(table->columns, i));
        for (int c = 0; c < ColumnCount; ++c) {
            if (result.present[c] || std::strcmp(mdbColumn->name, kColumnNames[c]) != 0)
                continue;
            result.present[c] = true;
            result.numeric[c] = isNumberType(mdbColumn->col_type);
            ColumnReader &reader = readers[c];
            reader.column = mdbColumn;
            reader.fromPage = readsFromPage(mdbColumn->col_type, &reader.valueBytes);
            reader.number = result.numeric[c];
            if (!reader.fromPage || reader.valueBytes == 0) {
                reader.buffer.reset(new char[bufferSize]); // only the bytes of a text are ever touched
                reader.buffer[0] = '\0';
                reader.bufferSize = bufferSize;
            }
            if (!reader.fromPage &&
                mdb_bind_column(table.get(), static_cast<int>(i) + 1, reader.buffer.get(), &reader.boundLength) == -1)
                return failure(texts::cannotOpenDatabase());
        }
    }

    mdb_rewind_table(table.get());
    // A row's texts are each ended by a NUL (which no C string value holds) and go into GBK at
    // once, behind the rows before them: the table's own text, adopted whole at the end.
    std::vector<char> utf8Row;
    QByteArray gbkText;
    std::size_t rows = 0;
    NumberText digits;
    while (mdb_fetch_row(table.get())) {
        utf8Row.clear();
        for (int c = 0; c < ColumnCount; ++c) {
            const std::optional<QByteArrayView> text = valueText(*mdb, readers[c], digits);
            if (!text)
                return failure(texts::cannotOpenDatabase());
            utf8Row.insert(utf8Row.end(), text->begin(), text->end());
            utf8Row.push_back('\0');
        }
        gbk::appendFromUtf8(QByteArrayView(utf8Row.data(), static_cast<qsizetype>(utf8Row.size())), gbkText);
        if (gbkText.size() > std::numeric_limits<std::uint32_t>::max())   // rows start at 32-bit offsets
            return failure(texts::cannotOpenDatabase());
        ++rows;
    }
    // Missing data pages end the walk early without an error: the row count tells.
    if (rows != table->num_rows || !result.adoptRows(std::move(gbkText), rows))
        return failure(texts::cannotOpenDatabase());
    return {std::move(result), {}};
}

} // namespace pelund
