#pragma once
// Results from contestants' local records. A result that never reached the server is still in
// client.ini on the contestant's computer: the last one under [Client] CurrentUser, earlier
// contestants' under [History] Record1..RecordN (wire/local_records.h).
#include "result_record.h"
#include "scramble.h"

#include <QString>
#include <utility>
#include <vector>

namespace tavrin::server {

// What became of one record (or of a whole file) in an import.
struct ImportOutcome {
    enum class Kind {
        Imported,        // journaled now; `record` is the kept result
        AlreadyPresent,  // an equal result was kept before; `record` is that one
        Unreadable,      // a stored value that is no record, or whose counts are no numbers
        NotSaved,        // the journal could not be written; the server tries again
        FileUnreadable,  // the file could not be read at all
        NoRecords,       // the file holds no record
    };
    Kind kind;
    QString file;
    QByteArray key;      // "CurrentUser", "Record3"; empty when the outcome is the file's
    ResultRecord record;
    QString reason;      // for the kinds that are no result
    QString archive;     // AlreadyPresent: the archived contest's folder that holds it, else empty
};

struct RecordFile {
    bool readable = false;
    std::vector<std::pair<QByteArray, ResultRecord>> results; // key, result not yet kept
    std::vector<std::pair<QByteArray, QString>> unreadable;   // key (empty when unknown), why
};

// The records of one client.ini as results: number, name, counts and seconds from the record,
// the class empty and the text's characters and the contest length from the contest now set (a
// record holds neither), the peer naming the file, the raw bytes the stored (scrambled) value.
// The scrambler values are the server's, or the file's own [Scramble] section when it has one.
RecordFile readRecordFile(const QString &path, const wire::ScrambleParams &serverParams, const QByteArray &contestText,
                          int contestSeconds);

} // namespace tavrin::server
