// The score module's Jet reader on damaged files: the input is written to a file and opened
// with the samples' password. It gives a table or an error text, never both or neither, and
// never crashes; the header's password decoding stays inside the page it is given.
#include "fuzz_check.h"
#include "jet_password.h"
#include "jet_score_reader.h"

#include <QFile>
#include <QTemporaryDir>

namespace {

const QString &scratchFile() {
    static QTemporaryDir dir; // removed when the run ends
    static const QString path = dir.filePath(QStringLiteral("fuzz.mdb"));
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::vector<uint8_t> page(data, data + size); // exactly its size: a read past it is reported
    if (const auto stored = pelund::jetStoredPassword(page.data(), page.size()))
        FUZZ_CHECK(stored->size() <= 20);

    QFile file(scratchFile());
    FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    FUZZ_CHECK(file.write(reinterpret_cast<const char *>(data), static_cast<qint64>(size)) == static_cast<qint64>(size));
    file.close();
    const pelund::JetReadResult result = pelund::readJetScoreTable(scratchFile(), QStringLiteral("plumtea"));
    FUZZ_CHECK(result.table.has_value() == result.error.isEmpty());
    return 0;
}
