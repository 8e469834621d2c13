// Times one hint lookup per character of a long contest text, through the index and through
// the search over the dictionary's lines, in the same run and the same loop, and checks that
// both give the same hint for every cell.
// Usage: hint_bench [characters]   (default 200000)
#include "hint_dictionary.h"

#include "gbk.h"

#include <QByteArrayList>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// A contest text as a teacher would set one: common and rarer characters, punctuation,
// some ASCII.
const char kParagraph[] =
    "打字比赛开始以后，每位同学面前的屏幕上都会出现一段文字。请按照原文逐字输入，"
    "输入正确的字显示为蓝色，输入错误的字显示为红色。比赛时间由服务器统一控制，"
    "时间到了系统会自动交卷。Typing 2026: speed and accuracy both count. "
    "键盘上的每一个键都有它的位置，熟练的选手不看键盘也能准确击键。五笔字型输入法按照"
    "汉字的字形拆分字根，拼音输入法按照读音选字；两种方法各有长处，重要的是多练习。"
    "窗外的梧桐树在秋风里沙沙作响，教室里只听得见清脆的敲击声。裁判老师巡视着考场，"
    "偶尔停下来看一看屏幕上的进度。成绩公布以后，大家互相祝贺，约定下一次再比一场。";

QByteArrayList cellsOf(const QByteArray &text) {
    QByteArrayList cells;
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype width = static_cast<unsigned char>(text[i]) >= 0x80 && i + 1 < text.size() ? 2 : 1;
        cells.append(text.mid(i, width));
        i += width;
    }
    return cells;
}

// Each round keeps every cell's hint in `hints` (one slot per cell, made beforehand).
template <typename Lookup>
double nanosecondsPerLookup(const QByteArrayList &cells, int rounds, Lookup lookup, QByteArrayList &hints) {
    QElapsedTimer timer;
    timer.start();
    for (int round = 0; round < rounds; ++round)
        for (qsizetype i = 0; i < cells.size(); ++i)
            hints[i] = lookup(cells[i]);
    return double(timer.nsecsElapsed()) / (double(cells.size()) * rounds);
}

} // namespace

int main(int argc, char **argv) {
    const long wanted = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 200000;
    const QByteArrayList paragraph = cellsOf(gbk::fromUtf8(kParagraph));
    QByteArrayList cells;
    while (cells.size() < wanted)
        cells += paragraph;
    cells.resize(wanted);

    QElapsedTimer loading;
    loading.start();
    const tavrin::HintDictionary dictionary = tavrin::HintDictionary::fromResource();
    const double loadMs = loading.nsecsElapsed() / 1e6;
    if (dictionary.entries().isEmpty()) {
        std::fprintf(stderr, "hint_bench: the dictionary resource did not load\n");
        return 1;
    }

    QByteArrayList indexHints(cells.size()), scanHints(cells.size());
    const double index = nanosecondsPerLookup(
        cells, 20, [&](const QByteArray &c) { return dictionary.LookupHint(c); }, indexHints);
    const double scan = nanosecondsPerLookup(
        cells, 1, [&](const QByteArray &c) { return dictionary.LookupHintByScan(c); }, scanHints);
    qsizetype differing = 0;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (indexHints[i] == scanHints[i])
            continue;
        if (differing++ == 0)
            std::fprintf(stderr, "hint_bench: cell %lld (%s): index gives \"%s\", line search \"%s\"\n",
                         static_cast<long long>(i), cells[i].toHex().constData(),
                         gbk::toDisplay(indexHints[i]).toUtf8().constData(),
                         gbk::toDisplay(scanHints[i]).toUtf8().constData());
    }
    if (differing > 0) {
        std::fprintf(stderr, "hint_bench: the two lookups disagree on %lld of %lld cells\n",
                     static_cast<long long>(differing), static_cast<long long>(cells.size()));
        return 1;
    }
    std::printf("dictionary: %lld entries, loaded and indexed in %.2f ms\n",
                static_cast<long long>(dictionary.entries().size()), loadMs);
    std::printf("text: %ld cells, one lookup per cell; both lookups give the same hint for every cell\n", wanted);
    std::printf("%-28s %12s\n", "lookup", "ns/lookup");
    std::printf("%-28s %12.1f\n", "line search (baseline)", scan);
    std::printf("%-28s %12.1f\n", "index", index);
    std::printf("speed-up: %.0fx\n", scan / index);
    return 0;
}
