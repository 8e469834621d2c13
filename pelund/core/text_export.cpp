#include "text_export.h"

#include "pelund_texts.h"
#include "whole_file.h"

namespace pelund {
namespace {

struct Slot {
    ScoreColumn column;
    int width; // in bytes; a longer value is written whole
};

constexpr Slot kSlots[] = {
    {Number, 8}, {Name, 10}, {Right, 6},    {Wrong, 6}, {Accuracy, 6},
    {TotalChars, 6}, {TimeUsed, 4}, {TotalTime, 6}, {Score, 6},
};
constexpr const char *kSlotGap = "   ";
constexpr const char *kLineEnd = "\r\n";

// Each list entry already ends in CR LF and is written followed by another line break.
void appendEntry(QByteArray &file, const QByteArray &entry) {
    file += entry;
    file += kLineEnd;
}

} // namespace

TextExport formatTextExport(const ScoreTable &table) {
    TextExport result;
    result.error = table.missingColumnError(
        {Number, Name, Right, Wrong, Accuracy, TotalChars, TimeUsed, TotalTime, Score});
    if (!result.error.isEmpty())
        return result;
    appendEntry(result.content, texts::textExportHeader());
    QByteArray line;
    for (std::size_t r = 0; r < table.rowCount(); ++r) {
        const ScoreFields row = table.row(r);
        line.resize(0); // keeps its room, which clear() would give back
        for (const Slot &slot : kSlots) {
            if (slot.column != Number)
                line += kSlotGap;
            const QByteArrayView value = row[slot.column];
            // Pads on the left, counting bytes: a name of two GBK characters is 4 bytes and gets 6
            // spaces in its slot of 10.
            if (value.size() < slot.width)
                line.append(slot.width - value.size(), ' ');
            line += value;
        }
        line += kLineEnd;
        appendEntry(result.content, line);
    }
    return result;
}

QString textExportTarget(const QString &chosenName) { return chosenName + QStringLiteral(".txt"); }

bool writeFileReplacing(const QString &path, const QByteArray &content) {
    return tavrin::saving::writeWholeFile(path, content);
}

} // namespace pelund
