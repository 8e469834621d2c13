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
// Scores are not applied here.
ResultRecord recordFromReport(const QByteArray &raw, const ReportScan &scan);

} // namespace tavrin::server
