#include "score_csv.h"

#include "gbk.h"

#include <vector>

namespace pelund {
namespace {

constexpr std::size_t kPieceBytes = 64 * 1024;

bool needsQuotes(QByteArrayView field) {
    for (char c : field)
        if (c == ',' || c == '"' || c == '\n' || c == '\r')
            return true;
    return false;
}

// Quotes and commas are ASCII, and no GBK character has an ASCII byte below 0x40, so the fields
// are quoted as GBK and a whole piece of rows goes into UTF-8 at once.
void appendField(std::vector<char> &gbkPiece, QByteArrayView field) {
    if (!needsQuotes(field)) {
        gbkPiece.insert(gbkPiece.end(), field.begin(), field.end());
        return;
    }
    gbkPiece.push_back('"');
    for (char c : field) {
        if (c == '"')
            gbkPiece.push_back('"');
        gbkPiece.push_back(c);
    }
    gbkPiece.push_back('"');
}

} // namespace

bool writeScoreCsv(const ScoreTable &table, const std::function<bool(QByteArrayView)> &write) {
    QByteArray utf8;
    for (int c = 0; c < ColumnCount; ++c) {
        if (c > 0)
            utf8 += ',';
        utf8 += kColumnNames[c];
    }
    utf8 += '\n';

    std::vector<char> gbkPiece;
    gbkPiece.reserve(kPieceBytes + 4096);
    for (std::size_t r = 0; r < table.rowCount(); ++r) {
        const ScoreFields row = table.row(r);
        for (int c = 0; c < ColumnCount; ++c) {
            if (c > 0)
                gbkPiece.push_back(',');
            appendField(gbkPiece, row[c]);
        }
        gbkPiece.push_back('\n');
        if (gbkPiece.size() >= kPieceBytes || r + 1 == table.rowCount()) {
            gbk::appendToUtf8(QByteArrayView(gbkPiece.data(), static_cast<qsizetype>(gbkPiece.size())), utf8);
            gbkPiece.clear();
            if (!write(utf8))
                return false;
            utf8.resize(0); // keeps its room, which clear() would give back
        }
    }
    return utf8.isEmpty() || write(utf8);
}

QByteArray formatScoreCsv(const ScoreTable &table) {
    QByteArray csv;
    writeScoreCsv(table, [&csv](QByteArrayView piece) {
        csv += piece;
        return true;
    });
    return csv;
}

} // namespace pelund
