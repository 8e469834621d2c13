/*
 * Lays the score list out on paper from fixed millimetre tables, which MmPainter turns into device
 * pixels. print() draws the page header, then one band per record, and begins a further page once
 * recordsPerPage() bands are filled. The page constants describe the sheet that setUpPrinter()
 * chooses, so a printer has to go through setUpPrinter() before print(), and a change of paper or
 * margin has to be made in both places.
 */
#include "score_report.h"

#include "gbk.h"

#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>

#include <cmath>

namespace pelund {
namespace {

constexpr double kMarginMm = 10.0;
constexpr double kPageHeightMm = 297.0;
// The rule's box ends exactly here (21.70 + 2.38 = 24.08), and the first record's band begins
// here.
constexpr double kHeaderBandMm = 24.08;
// The detail boxes end at 1.32 + 4.50 = 5.82 mm, which leaves about 1 mm free between records.
constexpr double kDetailBandMm = 6.88;

struct Box {
    double left, top, width, height;
};

struct HeaderLabel {
    const char *text;
    double left, top;
};

constexpr HeaderLabel kHeadings[] = {
    {"用户编号", 6.35, 16.93}, {"用户姓名", 27.52, 16.93}, {"正确字数", 48.68, 16.93},
    {"错误字数", 67.73, 16.93}, {"正确率", 88.90, 16.93},   {"耗时", 105.83, 16.93},
    {"得   分", 120.65, 16.93}, {"单      位", 143.93, 16.93},
};
constexpr const char *kReportHeading = "Tavrin成绩公告";
constexpr Box kHeadingBox = {67.73, 2.12, 46.83, 5.56};
constexpr Box kRuleBox = {4.23, 21.70, 171.71, 2.38};

// Left and top count from the corner of the record's band, not of the page, so one table serves
// each record.
struct DetailField {
    ScoreColumn column;
    Box box;
};

// missingColumnError() names the same columns; one added here has to be added there too, or its
// absence goes unreported.
constexpr DetailField kDetailFields[] = {
    {Number, {8.47, 1.32, 15.08, 4.50}},   {Name, {27.52, 1.32, 17.20, 4.50}},
    {Right, {50.80, 1.32, 15.08, 4.50}},   {Wrong, {69.85, 1.32, 12.96, 4.50}},
    {Accuracy, {89.96, 1.32, 12.96, 4.50}}, {TimeUsed, {107.95, 1.32, 12.96, 4.50}},
    {Score, {121.97, 1.32, 17.20, 4.50}},  {Organisation, {141.02, 1.32, 32.81, 4.50}},
};

QFont reportFont() {
    QFont font;
    // WenQuanYi before Noto: Noto shares glyphs with the Kangxi radicals, and a PDF of it reads
    // back 用户 as ⽤⼾.
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSizeF(10);
    return font;
}

QFont headingFont() {
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Noto Serif CJK SC")});
    font.setPointSizeF(15);
    font.setBold(true);
    return font;
}

// Millimetres from the top-left corner of the printable area to device pixels.
class MmPainter {
public:
    MmPainter(QPainter &painter, double dotsPerMm) : p_(painter), scale_(dotsPerMm) {}

    QRectF rect(const Box &b, double bandTop) const {
        return {b.left * scale_, (bandTop + b.top) * scale_, b.width * scale_, b.height * scale_};
    }

    // drawText() wants the baseline, so the ascent is added to make `top` the upper edge of the
    // text. The painter's current font is measured, hence it has to be set before the call.
    void label(const QString &text, double left, double top, double bandTop) {
        p_.drawText(QPointF(left * scale_, (bandTop + top) * scale_ + p_.fontMetrics().ascent()), text);
    }

    // A fixed box: wraps at word boundaries, never grows. Lines below its height are left out
    // (not just hidden), the first one is always drawn, clipped to the box.
    void field(const QString &text, const Box &box, double bandTop) {
        const QRectF r = rect(box, bandTop);
        // Given the paint device, the layout measures text at the printer's resolution, the unit
        // in which the box width is expressed.
        QTextLayout layout(text, p_.font(), p_.device());
        QTextOption option(Qt::AlignLeft);
        option.setWrapMode(QTextOption::WordWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        for (double y = 0;;) {
            QTextLine line = layout.createLine();
            if (!line.isValid())
                break;
            // The width decides what the line holds, so it comes before the height is read for the
            // next line's position.
            line.setLineWidth(r.width());
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        p_.save();
        p_.setClipRect(r);
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            if (i > 0 && line.rect().bottom() > r.height())
                break;
            line.draw(&p_, r.topLeft());
        }
        p_.restore();
    }

    void horizontalRule(const Box &box, double bandTop) {
        const QRectF r = rect(box, bandTop);
        p_.save();
        p_.setPen(QPen(Qt::black, 0.25 * scale_));
        p_.drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
        p_.restore();
    }

private:
    QPainter &p_;
    double scale_;
};

void drawPageHeader(QPainter &painter, MmPainter &mm) {
    painter.setFont(headingFont());
    mm.field(QString::fromUtf8(kReportHeading), kHeadingBox, 0);
    painter.setFont(reportFont());
    for (const HeaderLabel &label : kHeadings)
        mm.label(QString::fromUtf8(label.text), label.left, label.top, 0);
    mm.horizontalRule(kRuleBox, 0);
}

void drawRecord(QPainter &painter, MmPainter &mm, const ScoreFields &row, double bandTop) {
    painter.setFont(reportFont());
    for (const DetailField &field : kDetailFields)
        mm.field(gbk::toDisplay(row[field.column]), field.box, bandTop);
}

} // namespace

QString ScoreReport::title() { return QString::fromUtf8("成绩打印预览"); }

// Counts whole bands only: 297 - 20 - 24.08 leaves 252.92 mm, which divided by 6.88 is 36.76, so
// 36 records fit.
int ScoreReport::recordsPerPage() {
    return static_cast<int>(std::floor((kPageHeightMm - 2 * kMarginMm - kHeaderBandMm) / kDetailBandMm));
}

void ScoreReport::setUpPrinter(QPrinter &printer) {
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
    // Keeps the painter's origin at the corner of the printable area, from which the layout's
    // millimetres are counted.
    printer.setFullPage(false);
    printer.setCopyCount(1);
    printer.setDuplex(QPrinter::DuplexNone);
    printer.setPrintRange(QPrinter::AllPages);
    printer.setPaperSource(QPrinter::Auto);
    printer.setDocName(title());
}

QByteArray ScoreReport::missingColumnError(const ScoreTable &table) {
    return table.missingColumnError({Number, Name, Right, Wrong, Accuracy, TimeUsed, Score, Organisation});
}

void ScoreReport::print(QPrinter &printer, const ScoreTable &table) {
    QPainter painter(&printer);
    if (!painter.isActive())
        return;
    // Dots per inch become dots per millimetre: 300 dpi gives about 11.81.
    MmPainter mm(painter, printer.resolution() / 25.4);
    const int perPage = recordsPerPage();
    std::size_t next = 0;
    // The test comes last so that an empty table still gets its header. With 37 records the first
    // page takes 36 and the second takes one; with exactly 36 no blank page follows.
    do {
        if (next > 0)
            printer.newPage();
        drawPageHeader(painter, mm);
        for (int slot = 0; slot < perPage && next < table.rowCount(); ++slot, ++next)
            drawRecord(painter, mm, table.row(next), kHeaderBandMm + slot * kDetailBandMm);
    } while (next < table.rowCount());
}

} // namespace pelund
