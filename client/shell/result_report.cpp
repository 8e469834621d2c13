/*
 * Turns one set of result fields into a scrambled, framed message for the server and a record
 * stored in the ini file. The message takes its scramble settings as a parameter; saving reads
 * them from the file it updates.
 */
#include "result_report.h"

#include "frame.h"
#include "local_records.h"
#include "wire_constants.h"

#include <QFileInfo>

namespace tavrin {

QByteArray PlainResultReport(const ResultFields &f) {
    QByteArray plain;
    // Every field, the last included, is followed by a separator, so an empty one still keeps its
    // position.
    for (const QByteArray *field : {&f.usernumb, &f.username, &f.usertime, &f.right, &f.wrong, &f.characters, &f.className})
        plain += *field + wire::kFieldSeparator;
    return plain;
}

QByteArray ResultReportMessage(const ResultFields &fields, const wire::ScrambleParams &params) {
    return wire::BuildFrame(wire::ResultReport, wire::Scramble(PlainResultReport(fields), params));
}

// Filled by position: the time goes last here, not third as in the report.
wire::LocalRecord LocalRecordOf(const ResultFields &f) { return {f.usernumb, f.username, f.right, f.wrong, f.usertime}; }

bool SaveLocalRecord(const QString &iniPath, const QByteArray &serverAddress, const wire::LocalRecord &record) {
    wire::IniFile ini;
    // An existing file we cannot read would be replaced by our two keys alone: leave it be.
    if (!ini.load(iniPath) && QFileInfo::exists(iniPath))
        return false;
    ini.setValue(wire::kServerSection, wire::kServerAddressKey, serverAddress);
    wire::StoreLocalRecord(ini, record, wire::ScrambleParams::fromIni(ini));
    return ini.save(iniPath);
}

wire::ScrambleParams ClientScrambleParams(const QString &iniPath) {
    wire::IniFile ini;
    ini.load(iniPath);
    return wire::ScrambleParams::fromIni(ini);
}

} // namespace tavrin
