#pragma once
// A byte-exact ini file (sections, key=value) for client.ini and the server's settings.
// Values may hold any byte: those an ini line cannot carry are written as \xHH escapes
// and read back unchanged. Section and key names match without regard to case.
#include <QByteArray>
#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace wire {

class IniFile {
public:
    // Reads the file; a missing or unreadable file gives an empty ini and false.
    bool load(const QString &path);
    // Parses ini text; lines that are neither a section, a key nor a comment are skipped.
    void parse(const QByteArray &text);

    std::optional<QByteArray> value(const QByteArray &section, const QByteArray &key) const;
    void setValue(const QByteArray &section, const QByteArray &key, const QByteArray &value);
    void removeSection(const QByteArray &section);

    QByteArray serialize() const;
    // Writes to a temporary file and renames it into place; false on any failure.
    bool save(const QString &path) const;

private:
    struct Entry {
        QByteArray key;
        QByteArray value; // unescaped
    };
    struct Section {
        QByteArray name;
        std::vector<Entry> entries;
    };
    Section *findSection(const QByteArray &name);
    const Section *findSection(const QByteArray &name) const;
    Section *addSection(const QByteArray &name);
    void clearSections();
    std::vector<Section> sections_;
    // Where each section is by its name with ASCII letters lowered: a file with a section per
    // contestant (the server's kept contest) is read and written without a scan per section.
    QHash<QByteArray, size_t> sectionIndex_;
};

QByteArray EscapeIniValue(const QByteArray &value);
QByteArray UnescapeIniValue(const QByteArray &text);

// The last contestant's record: number|name|right|wrong|seconds, stored scrambled.
struct LocalRecord {
    QByteArray number;
    QByteArray name;
    QByteArray right;
    QByteArray wrong;
    QByteArray seconds;

    QByteArray plain() const;
    // Number first, the last three values from the end, so a name holding "|" survives.
    static std::optional<LocalRecord> fromPlain(const QByteArray &plain);
};

inline const QByteArray kServerSection("Server");
inline const QByteArray kServerAddressKey("IP");
inline const QByteArray kClientSection("Client");
inline const QByteArray kCurrentUserKey("CurrentUser");

} // namespace wire
