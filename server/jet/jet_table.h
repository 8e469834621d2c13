#pragma once
// A table's columns, how its rows are laid out in data pages and its definition page.
#include <QByteArray>
#include <QString>

#include <variant>
#include <vector>

namespace tavrin::jet {

enum class ColumnType : quint8 {
    Boolean = 0x01,
    Byte = 0x02,
    Integer = 0x03,
    Long = 0x04,
    Money = 0x05,
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Binary = 0x09,
    Text = 0x0A,
    Ole = 0x0B,
    Memo = 0x0C,
};

struct Column {
    QString name;
    ColumnType type;
    int maxLength = 0;            // characters for Text, bytes for Binary
    bool compressedText = false;  // Text may be stored in the compressed form
};

// Null, a whole number (Boolean to Long), a real number (Single, Double, DateTime as a
// Jet date, Money), a text or bytes.
using Value = std::variant<std::monostate, qint64, double, QString, QByteArray>;
using Row = std::vector<Value>;

// Where a usage map row lives: page number and row number on that page.
struct RowPointer {
    quint32 page = 0;
    quint8 row = 0;
    quint32 packed() const { return page << 8 | row; }
};

struct TableDefinition {
    bool system = false;
    quint32 rowCount = 0;
    RowPointer usedPages;
    RowPointer freePages;
    // One pair (used, free) for each Memo or Ole column, in column order.
    std::vector<std::pair<RowPointer, RowPointer>> longValueMaps;
};

class TableLayout {
public:
    explicit TableLayout(std::vector<Column> columns);

    const std::vector<Column> &columns() const { return columns_; }
    int longValueColumnCount() const;

    // The row as stored in a data page; false with `error` when a value does not fit its
    // column (wrong kind, out of range, too long) or the row does not fit a page.
    bool encodeRow(const Row &row, QByteArray *out, QString *error) const;

    // The table definition page. False with `error` when the definition needs more
    // than one page.
    bool buildDefinitionPage(const TableDefinition &definition, QByteArray *page,
                             QString *error) const;

private:
    bool isFixed(const Column &c) const;
    int fixedSize(ColumnType type) const;
    bool encodeFixed(const Column &c, const Value &v, char *at, QString *error) const;
    bool encodeVariable(const Column &c, const Value &v, QByteArray *out, QString *error) const;

    std::vector<Column> columns_;
    std::vector<int> fixedOffset_;     // per column; -1 for variable columns
    std::vector<int> variableIndex_;   // per column: variable columns before it (its own index)
    int fixedAreaSize_ = 0;
    int variableCount_ = 0;
};

} // namespace tavrin::jet
