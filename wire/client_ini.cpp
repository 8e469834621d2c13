#include "client_ini.h"

#include "whole_file.h"

#include <QFile>

#include <algorithm>

namespace wire {
namespace {

bool sameName(const QByteArray &a, const QByteArray &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

} // namespace

QByteArray EscapeIniValue(const QByteArray &value) {
    static const char digits[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(value.size() * 2);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const auto b = static_cast<unsigned char>(value[i]);
        // parse trims a value before unescaping it, so a plain space at either end would be lost;
        // inner spaces stay as they are.
        const bool edgeSpace = b == ' ' && (i == 0 || i == value.size() - 1);
        // The backslash is escaped too, so that a value holding the literal text \x41 is written
        // as \x5Cx41 and read back as those four characters, not as "A".
        if (b < 0x20 || b == 0x7F || b == '\\' || edgeSpace) {
            out += "\\x";
            out += digits[b >> 4];
            out += digits[b & 0xF];
        } else {
            out += static_cast<char>(b);
        }
    }
    return out;
}

QByteArray UnescapeIniValue(const QByteArray &text) {
    QByteArray out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Needs all four characters of an escape; anything else, such as "\x4" at the end or the
        // backslash in "C:\temp", is copied unchanged.
        if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' && hexDigit(text[i + 2]) >= 0 &&
            hexDigit(text[i + 3]) >= 0) {
            out += static_cast<char>(hexDigit(text[i + 2]) * 16 + hexDigit(text[i + 3]));
            // Together with the loop's own step this passes the whole escape, so a decoded
            // backslash cannot begin another one.
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool IniFile::load(const QString &path) {
    clearSections();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    parse(file.readAll());
    return true;
}

void IniFile::parse(const QByteArray &text) {
    clearSections();
    // Points into sections_, whose elements may move when a section is added. In this loop that
    // happens only at a section line, which sets the pointer anew.
    Section *current = nullptr;
    for (QByteArray line : text.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const QByteArray trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(';') || trimmed.startsWith('#'))
            continue;
        if (trimmed.startsWith('[') && trimmed.endsWith(']')) {
            const QByteArray name = trimmed.mid(1, trimmed.size() - 2).trimmed();
            // A section name that comes up again continues the earlier section instead of starting
            // a second one.
            current = findSection(name);
            if (!current)
                current = addSection(name);
            continue;
        }
        // Only the first '=' separates, so "a=b=c" gives key "a" and value "b=c". Lines before the
        // first section are dropped.
        const qsizetype eq = line.indexOf('=');
        if (!current || eq <= 0)
            continue;
        const QByteArray key = line.left(eq).trimmed();
        const QByteArray value = UnescapeIniValue(line.mid(eq + 1).trimmed());
        // The last of several equal keys wins but keeps the first one's place and spelling: "a=1"
        // and then "A=2" leave a single entry "a" with value 2.
        bool replaced = false;
        for (Entry &entry : current->entries)
            if (sameName(entry.key, key)) {
                entry.value = value;
                replaced = true;
            }
        if (!replaced)
            current->entries.push_back({key, value});
    }
}

IniFile::Section *IniFile::findSection(const QByteArray &name) {
    // A name of ASCII bytes matches only names that equal it with ASCII letters lowered; a byte
    // above 7F may fold otherwise in the comparison, so such a name is looked for one by one.
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        const auto found = sectionIndex_.constFind(name.toLower());
        return found == sectionIndex_.constEnd() ? nullptr : &sections_[*found];
    }
    for (Section &s : sections_)
        if (sameName(s.name, name))
            return &s;
    return nullptr;
}

// The name must not be present yet, as a second insert would redirect its index entry. The size
// before the push is the new section's position. The returned pointer holds only until sections
// are next added or cleared.
IniFile::Section *IniFile::addSection(const QByteArray &name) {
    sectionIndex_.insert(name.toLower(), sections_.size());
    sections_.push_back({name, {}});
    return &sections_.back();
}

void IniFile::clearSections() {
    sections_.clear();
    sectionIndex_.clear();
}

const IniFile::Section *IniFile::findSection(const QByteArray &name) const {
    return const_cast<IniFile *>(this)->findSection(name);
}

std::optional<QByteArray> IniFile::value(const QByteArray &section, const QByteArray &key) const {
    if (const Section *s = findSection(section))
        for (const Entry &entry : s->entries)
            if (sameName(entry.key, key))
                return entry.value;
    return std::nullopt;
}

void IniFile::setValue(const QByteArray &section, const QByteArray &key, const QByteArray &value) {
    Section *s = findSection(section);
    if (!s)
        s = addSection(section);
    for (Entry &entry : s->entries)
        if (sameName(entry.key, key)) {
            entry.value = value;
            return;
        }
    s->entries.push_back({key, value});
}

void IniFile::removeSection(const QByteArray &section) {
    std::vector<Section> kept;
    kept.reserve(sections_.size());
    for (Section &s : sections_)
        if (!sameName(s.name, section))
            kept.push_back(std::move(s));
    // Removing a section shifts the positions of those behind it, so the index is rebuilt from the
    // kept sections in their old order.
    clearSections();
    for (Section &s : kept)
        addSection(s.name)->entries = std::move(s.entries);
}

QByteArray IniFile::serialize() const {
    QByteArray out;
    for (const Section &s : sections_) {
        out += '[' + s.name + "]\r\n";
        for (const Entry &entry : s.entries)
            out += entry.key + '=' + EscapeIniValue(entry.value) + "\r\n";
        out += "\r\n";
    }
    return out;
}

bool IniFile::save(const QString &path) const {
    return tavrin::saving::writeWholeFile(path, serialize());
}

QByteArray LocalRecord::plain() const {
    return number + '|' + name + '|' + right + '|' + wrong + '|' + seconds;
}

std::optional<LocalRecord> LocalRecord::fromPlain(const QByteArray &plain) {
    const QList<QByteArray> parts = plain.split('|');
    if (parts.size() < 5)
        return std::nullopt;
    LocalRecord record;
    const qsizetype n = parts.size();
    record.number = parts[0];
    record.right = parts[n - 3];
    record.wrong = parts[n - 2];
    record.seconds = parts[n - 1];
    // With "7|A|B|3|1|42" there are n = 6 parts: the last three are right, wrong and seconds, and
    // the n - 4 = 2 parts after the number are joined again to the name "A|B".
    record.name = parts.mid(1, n - 4).join('|');
    return record;
}

} // namespace wire
