/*
 * Writes the ranking to a spreadsheet file through libxlsxwriter. A Sheet fills one worksheet row
 * by row and remembers the first error, so the export asks for it once, after the last row. The
 * library writes to a temporary file beside the target, which is renamed over the target only when
 * both filling and closing succeeded. On every failure path the temporary file removes itself.
 */
#include "ranking_workbook.h"

#include "gbk.h"
#include "ranking.h"
#include "score_rule.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <xlsxwriter.h>

namespace tavrin::server {
namespace {

struct Column {
    const char *title;
    double width;
};
// The order is the sheet's column order, and Sheet::row() must write its values in the same order.
const Column kColumns[] = {{"名次", 6},  {"编号", 10},        {"姓名", 14},        {"单位", 16},
                           {"得分", 8},  {"速度(字/分)", 11}, {"正确率(%)", 10},   {"正确字", 8},
                           {"错误字", 8}, {"用时(秒)", 9},     {"比赛时间(秒)", 12}};

// Texts as the sheet takes them: UTF-8, through the one GBK helper.
QByteArray utf8(const QByteArray &gbkText) { return gbk::toDisplay(gbkText).toUtf8(); }

class Sheet {
public:
    // The worksheet and the formats belong to the workbook and are freed with it, so this class
    // releases nothing and must not write once the workbook is closed.
    explicit Sheet(lxw_workbook *book) : sheet_(workbook_add_worksheet(book, "成绩排名")) {
        bold_ = workbook_add_format(book);
        format_set_bold(bold_);
        oneDecimal_ = workbook_add_format(book);
        format_set_num_format(oneDecimal_, "0.0");
        twoDecimals_ = workbook_add_format(book);
        format_set_num_format(twoDecimals_, "0.00");
    }
    // A worksheet that could not be created shows up here as a memory error; titles() and row() do
    // nothing in that case.
    lxw_error status() const { return sheet_ ? status_ : LXW_ERROR_MEMORY_MALLOC_FAILED; }

    void titles() {
        if (!sheet_)
            return;
        // Titles take row 0, which is why the results start at row 1; the freeze below keeps that
        // row in view while scrolling.
        for (lxw_col_t c = 0; c < std::size(kColumns); ++c) {
            check(worksheet_write_string(sheet_, 0, c, kColumns[c].title, bold_));
            check(worksheet_set_column(sheet_, c, c, kColumns[c].width, nullptr));
        }
        worksheet_freeze_panes(sheet_, 1, 0);
    }

    void row(lxw_row_t r, const RankedResult &ranked) {
        if (!sheet_)
            return;
        const ResultRecord &x = *ranked.record;
        // Each call moves one column on, so inserting a value shifts all those after it.
        lxw_col_t c = 0;
        number(r, c++, ranked.place);
        text(r, c++, x.number); // an identifier: leading zeros and all
        text(r, c++, x.name);
        text(r, c++, x.className);
        number(r, c++, x.score, oneDecimal_);
        number(r, c++, x.speed, oneDecimal_);
        // The same rounded figure as everywhere else, as a number.
        number(r, c++, accuracyPercent(x.right, x.wrong, 2).toDouble(), twoDecimals_);
        number(r, c++, x.right);
        number(r, c++, x.wrong);
        number(r, c++, x.secondsUsed);
        number(r, c++, x.contestSeconds);
    }

private:
    // Once an error is stored, later results are ignored, so the cause is reported and not its
    // aftermath.
    void check(lxw_error result) {
        if (status_ == LXW_NO_ERROR)
            status_ = result;
    }
    void number(lxw_row_t r, lxw_col_t c, double value, lxw_format *format = nullptr) {
        check(worksheet_write_number(sheet_, r, c, value, format));
    }
    // Written as strings, never as formulas: a name "=1+1" stays those characters.
    void text(lxw_row_t r, lxw_col_t c, const QByteArray &gbkText) {
        check(worksheet_write_string(sheet_, r, c, utf8(gbkText).constData(), nullptr));
    }

    lxw_worksheet *sheet_;
    lxw_format *bold_ = nullptr, *oneDecimal_ = nullptr, *twoDecimals_ = nullptr;
    lxw_error status_ = LXW_NO_ERROR;
};

} // namespace

bool exportRankingWorkbook(const std::vector<ResultRecord> &all, CountingResult rule, const QString &path,
                           QString *error) {
    const auto fail = [&](const QString &why) {
        *error = QStringLiteral("无法写入 %1：%2").arg(path, why);
        return false;
    };
    const QFileInfo target(path);
    // Placed in the target's own directory because a rename cannot cross file systems; the leading
    // dot hides it on Unix while it is being written.
    QTemporaryFile temporary(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!temporary.open())
        return fail(temporary.errorString());
    // Closing keeps the file and its name, and it is still removed automatically when `temporary`
    // goes out of scope.
    temporary.close(); // reserved; the library writes the file itself

    lxw_workbook *book = workbook_new(QFile::encodeName(temporary.fileName()).constData());
    if (!book)
        return fail(QStringLiteral("无法创建工作簿"));
    Sheet sheet(book);
    sheet.titles();
    lxw_row_t r = 1;
    for (const RankedResult &ranked : rankResults(all, rule))
        sheet.row(r++, ranked);
    const lxw_error filled = sheet.status();
    // Closing is also what writes the file, so it can fail although every cell was accepted. It
    // must run even after a filling error, or the workbook would leak.
    const lxw_error closed = workbook_close(book); // frees the workbook whatever happens
    // If both failed, the filling error is reported, being the earlier one.
    if (filled != LXW_NO_ERROR || closed != LXW_NO_ERROR)
        return fail(QString::fromUtf8(lxw_strerror(filled != LXW_NO_ERROR ? filled : closed)));
    // Replaces an existing target in one step on POSIX systems; until then the old file stays as
    // it was.
    if (std::rename(QFile::encodeName(temporary.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    temporary.setAutoRemove(false); // renamed: nothing left to remove
    return true;
}

} // namespace tavrin::server
