#include "jet_table.h"

#include "jet_format.h"
#include "jet_text.h"

#include <QVarLengthArray>

#include <cmath>
#include <limits>

namespace tavrin::jet {
namespace {

constexpr quint8 kColumnFixed = 0x01;
constexpr quint8 kColumnNullable = 0x02;
constexpr quint8 kColumnSystem = 0x10;
constexpr quint8 kColumnCompressedText = 0x01;
constexpr quint16 kGeneralSortOrder = 0x0409;
constexpr int kColumnRecordSize = 25;
constexpr quint8 kUserTable = 0x4E;
constexpr quint8 kSystemTable = 0x53;

QString valueError(const Column &c, const char *what) {
    return QStringLiteral("column %1: %2").arg(c.name, QString::fromLatin1(what));
}

bool isText(ColumnType t) { return t == ColumnType::Text || t == ColumnType::Memo; }

} // namespace

TableLayout::TableLayout(std::vector<Column> columns) : columns_(std::move(columns)) {
    for (const Column &c : columns_) {
        variableIndex_.push_back(variableCount_);
        if (isFixed(c)) {
            fixedOffset_.push_back(fixedAreaSize_);
            fixedAreaSize_ += fixedSize(c.type);
        } else {
            fixedOffset_.push_back(-1);
            ++variableCount_;
        }
    }
}

bool TableLayout::isFixed(const Column &c) const {
    switch (c.type) {
    case ColumnType::Binary:
    case ColumnType::Text:
    case ColumnType::Ole:
    case ColumnType::Memo:
        return false;
    default:
        return true;
    }
}

int TableLayout::fixedSize(ColumnType type) const {
    switch (type) {
    case ColumnType::Boolean: return 0;   // held in the null mask
    case ColumnType::Byte: return 1;
    case ColumnType::Integer: return 2;
    case ColumnType::Long:
    case ColumnType::Single: return 4;
    default: return 8;
    }
}

int TableLayout::longValueColumnCount() const {
    int n = 0;
    for (const Column &c : columns_)
        n += c.type == ColumnType::Memo || c.type == ColumnType::Ole;
    return n;
}

bool TableLayout::encodeFixed(const Column &c, const Value &v, char *at, QString *error) const {
    const auto *whole = std::get_if<qint64>(&v);
    const auto *real = std::get_if<double>(&v);
    auto put = [at](quint64 bits, int size) {
        for (int i = 0; i < size; ++i)
            at[i] = char((bits >> (8 * i)) & 0xFF);
    };
    switch (c.type) {
    case ColumnType::Boolean:
        if (!whole)
            return *error = valueError(c, "needs a whole number"), false;
        return true;
    case ColumnType::Byte:
    case ColumnType::Integer:
    case ColumnType::Long: {
        if (!whole)
            return *error = valueError(c, "needs a whole number"), false;
        const int size = fixedSize(c.type);
        const qint64 low = c.type == ColumnType::Byte ? 0 : -(qint64(1) << (8 * size - 1));
        const qint64 high = c.type == ColumnType::Byte ? 255 : (qint64(1) << (8 * size - 1)) - 1;
        if (*whole < low || *whole > high)
            return *error = valueError(c, "number out of range"), false;
        put(quint64(*whole), size);
        return true;
    }
    case ColumnType::Single:
    case ColumnType::Double:
    case ColumnType::DateTime:
    case ColumnType::Money: {
        const double x = real ? *real : whole ? double(*whole) : std::nan("");
        if (!std::isfinite(x))
            return *error = valueError(c, "needs a finite number"), false;
        if (c.type == ColumnType::Single) {
            const float f = float(x);
            quint32 bits;
            std::memcpy(&bits, &f, 4);
            put(bits, 4);
        } else if (c.type == ColumnType::Money) {
            const double scaled = std::round(x * 10000.0);
            if (std::fabs(scaled) >= 9.2e18)
                return *error = valueError(c, "number out of range"), false;
            put(quint64(qint64(scaled)), 8);
        } else {
            quint64 bits;
            std::memcpy(&bits, &x, 8);
            put(bits, 8);
        }
        return true;
    }
    default:
        return *error = valueError(c, "is not a fixed column"), false;
    }
}

bool TableLayout::encodeVariable(const Column &c, const Value &v, QByteArray *out,
                                 QString *error) const {
    if (c.type == ColumnType::Text) {
        const auto *text = std::get_if<QString>(&v);
        if (!text)
            return *error = valueError(c, "needs a text"), false;
        if (text->size() > c.maxLength)
            return *error = valueError(c, "text longer than the column allows"), false;
        appendText(*out, *text, c.compressedText);
        return true;
    }
    if (c.type == ColumnType::Binary) {
        const auto *bytes = std::get_if<QByteArray>(&v);
        if (!bytes)
            return *error = valueError(c, "needs bytes"), false;
        if (bytes->size() > c.maxLength)
            return *error = valueError(c, "value longer than the column allows"), false;
        out->append(*bytes);
        return true;
    }
    // Long values would need their own pages; nothing here stores one.
    return *error = valueError(c, "long values are not supported"), false;
}

bool TableLayout::encodeRow(const Row &row, QByteArray *out, QString *error) const {
    if (row.size() != columns_.size())
        return *error = QStringLiteral("row has %1 values for %2 columns")
                            .arg(row.size()).arg(columns_.size()), false;
    const int columnCount = int(columns_.size());
    QByteArray data;
    data.reserve(2 + fixedAreaSize_ + 64 * variableCount_ + 4 + columnCount / 8);
    append16(data, quint16(columnCount));
    data.append(fixedAreaSize_, '\0');
    QVarLengthArray<char, 32> nullMask((columnCount + 7) / 8, '\0');
    QVarLengthArray<quint16, 32> variableStart;
    for (int i = 0; i < columnCount; ++i) {
        const Column &c = columns_[size_t(i)];
        const Value &v = row[size_t(i)];
        const bool present = !std::holds_alternative<std::monostate>(v);
        if (!isFixed(c))
            variableStart.push_back(quint16(data.size()));
        if (!present)
            continue;
        bool set = true;
        if (isFixed(c)) {
            if (!encodeFixed(c, v, data.data() + 2 + fixedOffset_[size_t(i)], error))
                return false;
            if (c.type == ColumnType::Boolean)
                set = std::get<qint64>(v) != 0;
        } else if (!encodeVariable(c, v, &data, error)) {
            return false;
        }
        if (set)
            nullMask[i / 8] = char(quint8(nullMask[i / 8]) | 1 << (i % 8));
    }
    if (variableCount_ > 0) {
        append16(data, quint16(data.size()));   // end of the variable data
        for (int i = int(variableStart.size()) - 1; i >= 0; --i)
            append16(data, variableStart[i]);
        append16(data, quint16(variableCount_));
    }
    data.append(nullMask.constData(), int(nullMask.size()));
    if (data.size() > kPageSize - kDataPageHeader - 2)
        return *error = QStringLiteral("row of %1 bytes does not fit a page").arg(data.size()),
               false;
    *out = data;
    return true;
}

bool TableLayout::buildDefinitionPage(const TableDefinition &definition, QByteArray *page,
                                      QString *error) const {
    const auto columnCount = quint16(columns_.size());
    QByteArray d;   // the definition from offset 8 on
    append32(d, 0);                            // length, filled in below
    append32(d, kDefinitionStamp);
    append32(d, definition.rowCount);
    append32(d, 0);                            // next autonumber
    append32(d, 1);                            // autonumber flag
    append32(d, 0);
    d.append(QByteArray(8, '\0'));
    d.append(char(definition.system ? kSystemTable : kUserTable));
    append16(d, columnCount);                  // columns ever created
    append16(d, quint16(variableCount_));
    append16(d, columnCount);
    append32(d, 0);                            // logical indexes
    append32(d, 0);                            // index entries
    append32(d, definition.usedPages.packed());
    append32(d, definition.freePages.packed());
    for (quint16 i = 0; i < columnCount; ++i) {
        const Column &c = columns_[i];
        QByteArray record(kColumnRecordSize, '\0');
        record[0] = char(c.type);
        put32(record, 1, kDefinitionStamp);
        put16(record, 5, i);
        put16(record, 7, quint16(variableIndex_[i]));
        put16(record, 9, i);
        put16(record, 11, isText(c.type) ? kGeneralSortOrder : 0);
        quint8 flags = kColumnNullable;
        if (isFixed(c))
            flags |= kColumnFixed;
        if (definition.system)
            flags |= kColumnSystem;
        record[15] = char(flags);
        record[16] = char(c.compressedText ? kColumnCompressedText : 0);
        put16(record, 21, quint16(isFixed(c) ? fixedOffset_[i] : 0));
        int length = 0;
        if (c.type == ColumnType::Text)
            length = 2 * c.maxLength;
        else if (c.type == ColumnType::Binary)
            length = c.maxLength;
        else if (c.type == ColumnType::Boolean)
            length = 1;
        else if (isFixed(c))
            length = fixedSize(c.type);
        put16(record, 23, quint16(length));
        d.append(record);
    }
    for (const Column &c : columns_) {
        const QByteArray name = ucs2(c.name);
        append16(d, quint16(name.size()));
        d.append(name);
    }
    size_t longValue = 0;
    for (quint16 i = 0; i < columnCount; ++i) {
        const ColumnType t = columns_[i].type;
        if (t != ColumnType::Memo && t != ColumnType::Ole)
            continue;
        if (longValue >= definition.longValueMaps.size())
            return *error = QStringLiteral("usage maps missing for long value columns"), false;
        append16(d, i);
        append32(d, definition.longValueMaps[longValue].first.packed());
        append32(d, definition.longValueMaps[longValue].second.packed());
        ++longValue;
    }
    append16(d, 0xFFFF);
    const int length = 8 + d.size();
    if (length > kPageSize)
        return *error = QStringLiteral("table definition needs more than one page"), false;
    put32(d, 0, quint32(length));
    QByteArray p(kPageSize, '\0');
    p[0] = char(kTableDefinitionPage);
    p[1] = 0x01;
    put16(p, 2, quint16(kPageSize - 8 - length));
    std::memcpy(p.data() + 8, d.constData(), size_t(d.size()));
    *page = p;
    return true;
}

} // namespace tavrin::jet
