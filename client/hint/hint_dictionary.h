#pragma once
// The input hint dictionary: for a character of the contest text, how to type it.
//
// The dictionary is a GBK text of CR LF lines "<char>①<PINYIN>②<WUBI>" (a character with
// several readings has one line per reading, most common first) ending with a line holding
// one space. The client carries it as the resource ":/TXT/tolm".
#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <vector>

namespace tavrin {

class HintDictionary {
public:
    // The hint of a double-byte character the dictionary does not hold.
    static const QByteArray kNotFound;   // 14 spaces
    static const QString kResourcePath;  // ":/TXT/tolm"

    // An empty dictionary: every double-byte lookup gives kNotFound.
    HintDictionary();

    // Reads the dictionary from a resource or file; empty when it cannot be read.
    static HintDictionary fromResource(const QString &path = kResourcePath);
    // Lines that break the line format are skipped.
    static HintDictionary fromBytes(const QByteArray &text);

    // The hint for the text of a source cell: empty for less than two bytes, the first line
    // of the character, or kNotFound. Constant time.
    QByteArray LookupHint(const QByteArray &cell) const;

    // The same result by searching the lines in order, as the dictionary was first used.
    // Kept as the baseline of the benchmark and the reference of the tests only.
    QByteArray LookupHintByScan(const QByteArray &cell) const;

    // The entry lines kept, in their order.
    const QByteArrayList &entries() const { return entries_; }

private:
    QByteArrayList entries_;
    // For every cell of the character range, the index in entries_ of the character's
    // first line, or -1.
    std::vector<int> firstEntry_;
};

} // namespace tavrin
