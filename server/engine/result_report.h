#pragma once
// Reading the scrambled result report (command 9). Its bytes may hold the frame's own mark and
// separator, so its end is found by unscrambling, not by looking for the closing mark.
#include "result_record.h"
#include "scramble.h"

#include <QByteArray>

namespace tavrin::server {

constexpr int kReportFields = 7;

struct ReportScan {
    qsizetype length = -1; // scrambled bytes up to the seventh plain separator; -1 if not reached
    QByteArray plain;      // unscrambled bytes looked at so far (all of them, or up to `length`)
};

// Unscrambles byte by byte (at most 100 bytes) and stops after the seventh plain separator.
ReportScan scanReport(const QByteArray &scrambled, const wire::ScrambleParams &params);

// A record from the report's bytes: its seven fields when `scan` found them all and the four
// numbers read as non-negative decimals, otherwise flagged unreadable with the reason.
// Scores are not applied here. Its text fields have no NUL bytes (removeNulBytes); `raw` stays as it came.
ResultRecord recordFromReport(const QByteArray &raw, const ReportScan &scan);

// The rule for a result's number, name and class wherever a result is taken in: NUL bytes are
// removed. The score database's readers end a text at a NUL that the journal and the CSV would
// keep, so without them every reader gets the same value ("Ann\0Lee" is kept as "AnnLee").
void removeNulBytes(ResultRecord &record);
// The same rule for one such text, as a number the client identified with.
QByteArray withoutNulBytes(QByteArray text);

} // namespace tavrin::server
