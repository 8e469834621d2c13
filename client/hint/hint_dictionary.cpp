#include "hint_dictionary.h"

#include <QFile>

// The resource is compiled into this static library; registering it from here makes the
// linker keep it in every program that uses the dictionary.
static void registerHintResource() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(tolm);
        return true;
    }();
    (void)registered;
}

namespace tavrin {
namespace {

// Every entry's character lies in B0A1..F7FE.
constexpr unsigned char kFirstLead = 0xB0, kLastLead = 0xF7;
constexpr unsigned char kFirstTrail = 0xA1, kLastTrail = 0xFE;
constexpr int kTrailsPerLead = kLastTrail - kFirstTrail + 1;
constexpr int kIndexSize = (kLastLead - kFirstLead + 1) * kTrailsPerLead;

constexpr char kFirstMarker[] = "\xA2\xD9";   // ①
constexpr char kSecondMarker[] = "\xA2\xDA";  // ②
constexpr int kMaxPinyin = 6, kMaxWubi = 4;

// Index slot of a two-byte character, or -1 outside the dictionary's range.
int slotOf(unsigned char lead, unsigned char trail) {
    if (lead < kFirstLead || lead > kLastLead || trail < kFirstTrail || trail > kLastTrail)
        return -1;
    return (lead - kFirstLead) * kTrailsPerLead + (trail - kFirstTrail);
}

unsigned char byteAt(const QByteArray &text, qsizetype i) {
    return static_cast<unsigned char>(text[i]);
}

// Length of the run of letters first..last starting at pos.
qsizetype letterRun(const QByteArray &line, qsizetype pos, char first, char last) {
    qsizetype end = pos;
    while (end < line.size() && line[end] >= first && line[end] <= last)
        ++end;
    return end - pos;
}

// "<char>①<A-Z x1..6>②<A-Y x1..4>" and nothing else.
bool isEntryLine(const QByteArray &line) {
    if (line.size() < 2 || slotOf(byteAt(line, 0), byteAt(line, 1)) < 0)
        return false;
    qsizetype pos = 2;
    if (line.mid(pos, 2) != kFirstMarker)
        return false;
    pos += 2;
    const qsizetype pinyin = letterRun(line, pos, 'A', 'Z');
    if (pinyin < 1 || pinyin > kMaxPinyin)
        return false;
    pos += pinyin;
    if (line.mid(pos, 2) != kSecondMarker)
        return false;
    pos += 2;
    const qsizetype wubi = letterRun(line, pos, 'A', 'Y');
    return wubi >= 1 && wubi <= kMaxWubi && pos + wubi == line.size();
}

// Lines end at CR, LF or the pair of both.
QByteArrayList splitLines(const QByteArray &text) {
    QByteArrayList lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.append(text.mid(start));
    return lines;
}

} // namespace

const QByteArray HintDictionary::kNotFound(14, ' ');
const QString HintDictionary::kResourcePath = QStringLiteral(":/TXT/tolm");

HintDictionary::HintDictionary() : firstEntry_(kIndexSize, -1) {}

HintDictionary HintDictionary::fromResource(const QString &path) {
    registerHintResource();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return fromBytes(file.readAll());
}

HintDictionary HintDictionary::fromBytes(const QByteArray &text) {
    HintDictionary dictionary;
    for (const QByteArray &line : splitLines(text)) {
        if (!isEntryLine(line))
            continue;
        int &first = dictionary.firstEntry_[slotOf(byteAt(line, 0), byteAt(line, 1))];
        if (first < 0)
            first = static_cast<int>(dictionary.entries_.size());
        dictionary.entries_.append(line);
    }
    return dictionary;
}

QByteArray HintDictionary::LookupHint(const QByteArray &cell) const {
    if (cell.size() < 2)
        return {};
    if (cell.size() > 2)
        return kNotFound;  // no line starts with more than one character
    const int slot = slotOf(byteAt(cell, 0), byteAt(cell, 1));
    const int entry = slot < 0 ? -1 : firstEntry_[slot];
    return entry < 0 ? kNotFound : entries_[entry];
}

QByteArray HintDictionary::LookupHintByScan(const QByteArray &cell) const {
    if (cell.size() < 2)
        return {};
    // Every kept line is longer than two bytes, so "its first two bytes equal the cell"
    // is a prefix match of a two-byte cell.
    for (const QByteArray &line : entries_) {
        if (cell.size() == 2 && line.startsWith(cell))
            return line;
    }
    return kNotFound;
}

} // namespace tavrin
