// pelund-host: loads libpelund.so as the teacher's host does and opens the score window; for
// scripts it also prints the rows or writes the text export with the module's own reading code.
#include "gbk.h"
#include "host_settings.h"
#include "pelund_texts.h"
#include "score_csv.h"
#include "score_query.h"
#include "text_export.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

constexpr int kExitUsage = 2;
constexpr int kExitFailure = 1;

void printUsage() {
    std::fputs("usage: pelund-host                       open the score window\n"
               "       pelund-host --rows number|score  print the rows as CSV\n"
               "       pelund-host --export-text FILE number|score\n",
               stderr);
}

// GBK message texts use CR as their line break; a terminal wants LF and UTF-8.
void printError(const QByteArray &gbkText) {
    QByteArray text = gbk::toDisplay(gbkText).toUtf8();
    text.replace('\r', '\n');
    std::fwrite(text.constData(), 1, static_cast<size_t>(text.size()), stderr);
    if (!text.endsWith('\n'))
        std::fputc('\n', stderr);
}

std::optional<pelund::ScoreOrder> parseOrder(const char *word) {
    if (std::strcmp(word, "number") == 0)
        return pelund::ScoreOrder::ByNumber;
    if (std::strcmp(word, "score") == 0)
        return pelund::ScoreOrder::ByScore;
    return std::nullopt;
}

// Opening fails exactly as the window's creation does: with the database warning.
std::optional<pelund::ScoreTable> openTable(pelund::ScoreOrder order) {
    pelund::ScoreQueryResult query = pelund::openScoreQuery(pelund::hostScoreSource(), order);
    if (!query.table)
        printError(pelund::texts::databaseWarning());
    return std::move(query.table);
}

int printRows(pelund::ScoreOrder order) {
    const auto table = openTable(order);
    if (!table)
        return kExitFailure;
    const bool written = pelund::writeScoreCsv(*table, [](QByteArrayView piece) {
        const auto size = static_cast<size_t>(piece.size());
        return std::fwrite(piece.data(), 1, size, stdout) == size;
    });
    return written && std::fflush(stdout) == 0 ? 0 : kExitFailure;
}

int exportText(const QString &target, pelund::ScoreOrder order) {
    const auto table = openTable(order);
    if (!table)
        return kExitFailure;
    const pelund::TextExport text = pelund::formatTextExport(*table);
    if (!text.error.isEmpty()) {
        printError(text.error);
        return kExitFailure;
    }
    if (!pelund::writeFileReplacing(target, text.content)) {
        printError(pelund::texts::saveWarning());
        return kExitFailure;
    }
    return 0;
}

int openWindow() {
    // The module beside the host first, then wherever the library path finds it.
    const QByteArray besideHost = QFile::encodeName(QDir(pelund::hostDirectory()).filePath("libpelund.so"));
    void *module = dlopen(besideHost.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module)
        module = dlopen("libpelund.so", RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "pelund-host: cannot load libpelund.so: %s\n", dlerror());
        return kExitFailure;
    }
    using EntryPoint = void (*)(const char *);
    auto pelundc = reinterpret_cast<EntryPoint>(dlsym(module, "pelundc"));
    if (!pelundc) {
        std::fprintf(stderr, "pelund-host: libpelund.so has no pelundc\n");
        dlclose(module);
        return kExitFailure;
    }
    pelundc(nullptr);
    // Qt keeps global state in the module; unloading it under a finished application is not safe.
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 1)
        return openWindow();
    if (argc == 3 && std::strcmp(argv[1], "--rows") == 0) {
        if (const auto order = parseOrder(argv[2]))
            return printRows(*order);
    }
    if (argc == 4 && std::strcmp(argv[1], "--export-text") == 0) {
        if (const auto order = parseOrder(argv[3]))
            return exportText(QFile::decodeName(argv[2]), *order);
    }
    printUsage();
    return kExitUsage;
}
