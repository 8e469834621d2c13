#pragma once
// The printed score list (the window's report): A4 portrait, 10 mm margins, a page header on
// every page and one detail band per record, laid out in millimetres.
#include "score_table.h"

#include <QByteArray>
#include <QString>

class QPrinter;

namespace pelund {

class ScoreReport {
public:
    static QString title(); // 成绩打印预览: the caption of the preview window

    // Page size, margins and printer settings of the report.
    static void setUpPrinter(QPrinter &printer);

    // The GBK error report text when the table lacks a printed column, empty otherwise.
    static QByteArray missingColumnError(const ScoreTable &table);

    // Draws every page of `table` on `printer`; an empty table still gives one page with the header.
    static void print(QPrinter &printer, const ScoreTable &table);

    static int recordsPerPage();
};

} // namespace pelund
