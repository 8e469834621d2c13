#include "server_startup.h"

#include "client_ini.h"
#include "contest_text.h"
#include "gbk.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace tavrin::server {
namespace {

QString besideProgram(const QString &fileName) {
    return QDir(QCoreApplication::applicationDirPath()).filePath(fileName);
}

} // namespace

std::optional<StartupConfig> configFromOptions(const ServerOptions &options, QString *error) {
    StartupConfig config;
    if (!options.listenAddress.isEmpty() && !config.setup.address.setAddress(options.listenAddress)) {
        *error = QStringLiteral("--listen: not an address: %1").arg(options.listenAddress);
        return std::nullopt;
    }
    config.setup.controlPort = static_cast<quint16>(options.controlPort);
    config.setup.transferPort = static_cast<quint16>(options.transferPort);
    config.setup.journalPath =
        options.journalPath.isEmpty() ? besideProgram(QStringLiteral("tavrin-results.journal")) : options.journalPath;
    const QString settingsPath =
        options.settingsPath.isEmpty() ? besideProgram(QStringLiteral("tavrin-server.ini")) : options.settingsPath;
    wire::IniFile ini;
    if (!ini.load(settingsPath) && !options.settingsPath.isEmpty()) {
        *error = QStringLiteral("--settings: cannot read %1").arg(settingsPath);
        return std::nullopt;
    }
    config.setup.scramble = wire::ScrambleParams::fromIni(ini);

    if (options.edition.isEmpty() || options.edition.compare(QLatin1String("english"), Qt::CaseInsensitive) == 0) {
        config.settings.edition = Edition::English;
    } else if (options.edition.compare(QLatin1String("chinese"), Qt::CaseInsensitive) == 0) {
        config.settings.edition = Edition::Chinese;
    } else {
        *error = QStringLiteral("--edition: english or chinese, not %1").arg(options.edition);
        return std::nullopt;
    }
    if (options.textFile.isEmpty()) {
        config.settings.text = sampleContestText(config.settings.edition);
        config.settings.textSource = kSampleTextSource;
    } else {
        const auto text = loadContestText(options.textFile, error, config.settings.edition);
        if (!text)
            return std::nullopt;
        config.settings.text = *text;
        config.settings.textSource = QFileInfo(options.textFile).fileName();
    }
    config.settings.contestSeconds = options.contestSeconds;
    config.settings.inputMethod = gbk::fromDisplay(options.inputMethod);
    return config;
}

std::vector<std::unique_ptr<ResultSink>> makeResultSinks() {
    std::vector<std::unique_ptr<ResultSink>> sinks;
#ifdef TAVRIN_SERVER_HAS_JET
    sinks.push_back(makeScoreDatabaseSink(QCoreApplication::applicationDirPath()));
#endif
    return sinks;
}

} // namespace tavrin::server
