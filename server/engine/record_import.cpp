/*
 * Turns one client.ini into scored results that are not yet journaled. The scrambler values are
 * settled first, because both reading the stored records and rebuilding their raw bytes depend on
 * them. Each record then becomes either a result or an entry in `unreadable`, so one bad record
 * does not stop the rest.
 */
#include "record_import.h"

#include "client_ini.h"
#include "contest_text.h"
#include "local_records.h"
#include "read_count.h"
#include "result_report.h"
#include "score_rule.h"

#include <QDateTime>

namespace tavrin::server {
namespace {

// The client writes its own scrambler values to client.ini when it does not use the defaults.
wire::ScrambleParams paramsFor(const wire::IniFile &ini, const wire::ScrambleParams &serverParams) {
    // Any one of the three keys makes the file's own section win over the server's values.
    for (const char *key : {"Key", "Multiplier", "Addend"})
        if (ini.value("Scramble", key))
            return wire::ScrambleParams::fromIni(ini);
    return serverParams;
}

} // namespace

RecordFile readRecordFile(const QString &path, const wire::ScrambleParams &serverParams, const QByteArray &contestText,
                          int contestSeconds) {
    RecordFile file;
    wire::IniFile ini;
    file.readable = ini.load(path);
    if (!file.readable)
        return file;
    const wire::ScrambleParams params = paramsFor(ini, serverParams);
    const int characters = textCharacters(contestText);
    const int typeable = typeableCharacters(contestText);
    int undecoded = 0;
    for (const wire::StoredRecord &stored : wire::ReadLocalRecords(ini, params, &undecoded)) {
        const wire::LocalRecord &local = stored.record;
        ResultRecord r;
        r.number = local.number;
        r.name = local.name;
        if (!readCount(local.right, &r.right) || !readCount(local.wrong, &r.wrong) ||
            !readCount(local.seconds, &r.secondsUsed)) {
            file.unreadable.emplace_back(stored.key, QStringLiteral("正确字、错误字或用时不是数字"));
            continue;
        }
        removeNulBytes(r);
        r.textCharacters = characters;
        r.typeableCharacters = typeable;
        r.contestSeconds = contestSeconds;
        r.peer = kImportedPeerPrefix + path;
        r.received = QDateTime::currentDateTimeUtc();
        r.raw = wire::Scramble(local.plain(), params); // the stored value, byte for byte
        // The rule is handed nothing but `r`, so the counts and the text's figures must be in it
        // by now.
        applyScoreRule(r);
        file.results.emplace_back(stored.key, r);
    }
    // ReadLocalRecords() reports these as a bare number, so their key stays empty.
    for (int i = 0; i < undecoded; ++i)
        file.unreadable.emplace_back(QByteArray(), QStringLiteral("保存的值解不出成绩记录"));
    return file;
}

} // namespace tavrin::server
