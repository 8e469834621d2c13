/*
 * Turns parsed command-line options into what main needs to build and start a contest engine.
 * configFromOptions fills in addresses, ports and paths, then lets the kept contest and the
 * options together decide the settings; it changes nothing about a damaged kept contest but
 * carries the reason along in the config. Once the journal is claimed, setAsideDamagedKeptContest
 * acts on that reason, and makeResultSinks builds the stores the engine feeds. Failures come back
 * as a false or empty result with the reason in `error`, which the code writes without a null
 * check.
 */
#include "server_startup.h"

#include "client_ini.h"
#include "contest_text.h"
#include "gbk.h"
#ifdef TAVRIN_SERVER_HAS_JET
#include "score_database_sink.h"
#endif

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tavrin::server {
namespace {

QString besideProgram(const QString &fileName) {
    return QDir(QCoreApplication::applicationDirPath()).filePath(fileName);
}

std::optional<Edition> editionFromOption(const QString &value, QString *error) {
    if (value.isEmpty() || value.compare(QLatin1String("english"), Qt::CaseInsensitive) == 0)
        return Edition::English;
    if (value.compare(QLatin1String("chinese"), Qt::CaseInsensitive) == 0)
        return Edition::Chinese;
    *error = QStringLiteral("--edition: english or chinese, not %1").arg(value);
    return std::nullopt;
}

// The text: the file named, else the kept contest's (when the edition takes it), else the sample.
bool chooseText(const ServerOptions &options, const std::optional<KeptContest> &kept, ContestSettings &settings,
                QString *error) {
    // The edition must be settled before this call, since the text is loaded or checked against
    // it. Only the file name is kept as the source: texts/a.txt is shown as a.txt.
    if (!options.textFile.isEmpty()) {
        const auto text = loadContestText(options.textFile, error, settings.edition);
        if (!text)
            return false;
        settings.text = *text;
        settings.textSource = QFileInfo(options.textFile).fileName();
        return true;
    }
    // A kept sample is not carried over but falls through to the end, so a changed edition gets
    // its own sample. A kept text of the teacher's own is checked again, because --edition may
    // have changed under it; if it does not fit, the start fails instead of quietly swapping the
    // text.
    if (kept && kept->settings.textSource != kSampleTextSource) {
        QString reason;
        if (!checkContestText(kept->settings.text, &reason, settings.edition)) {
            *error = QStringLiteral("保存的比赛文本 %1 不能用于%2比赛：%3")
                         .arg(kept->settings.textSource, editionName(settings.edition), reason);
            return false;
        }
        settings.text = kept->settings.text;
        settings.textSource = kept->settings.textSource;
        return true;
    }
    settings.text = sampleContestText(settings.edition); // the sample follows the edition
    settings.textSource = kSampleTextSource;
    return true;
}

// The settings of the kept contest, or of a new one, with the options given put over them.
bool chooseSettings(const ServerOptions &options, const std::optional<KeptContest> &kept, ContestSettings &settings,
                    QStringList &notes, QString *error) {
    // The values in `options` cannot tell a default from a choice, so the names given decide. A
    // kept contest of 300 seconds stays at 300 without --seconds, although options.contestSeconds
    // then holds 600.
    const auto given = [&](const char *name) { return options.given.contains(QLatin1String(name)); };
    if (kept)
        settings = kept->settings;
    if (!kept || given("edition")) {
        const auto edition = editionFromOption(options.edition, error);
        if (!edition)
            return false;
        settings.edition = *edition;
    }
    if (!chooseText(options, kept, settings, error))
        return false;
    if (!kept || given("seconds"))
        settings.contestSeconds = options.contestSeconds;
    if (!kept || given("ime"))
        settings.inputMethod = gbk::fromDisplay(options.inputMethod);
    if (!kept || given("counting")) {
        const auto counting = options.counting.isEmpty() ? CountingResult::First : countingResultFromKey(options.counting);
        if (!counting) {
            *error = QStringLiteral("--counting: first, last or best, not %1").arg(options.counting);
            return false;
        }
        settings.counting = *counting;
    }
    if (!kept)
        return true;
    const ContestSettings &was = kept->settings;
    // Notes only what was both named and different: --seconds 600 over a kept 600 leaves no note.
    // A sample text that changed along with the edition is covered by the edition's note, as
    // --text was not given.
    const auto note = [&](const char *option, bool changed, const QString &from, const QString &to) {
        if (given(option) && changed)
            notes << QStringLiteral("命令行参数 --%1 取代了保存的比赛设置：%2 → %3").arg(QLatin1String(option), from, to);
    };
    note("edition", settings.edition != was.edition, editionName(was.edition), editionName(settings.edition));
    // The text itself is compared too, so an edited file under the same name is still noted, with
    // that name on both sides of the arrow.
    note("text", settings.text != was.text || settings.textSource != was.textSource, was.textSource, settings.textSource);
    note("seconds", settings.contestSeconds != was.contestSeconds, QStringLiteral("%1 秒").arg(was.contestSeconds),
         QStringLiteral("%1 秒").arg(settings.contestSeconds));
    note("ime", settings.inputMethod != was.inputMethod, gbk::toDisplay(was.inputMethod), gbk::toDisplay(settings.inputMethod));
    note("counting", settings.counting != was.counting, countingResultName(was.counting), countingResultName(settings.counting));
    return true;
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
    // Derived from the journal's path, so another journal brings its own kept contest with it.
    config.setup.keptContestPath = keptContestPath(config.setup.journalPath);
#ifdef TAVRIN_SERVER_HAS_JET
    // `error` here is the callback's own parameter, not the one of configFromOptions, which has
    // returned by the time a contest is archived.
    config.setup.archiveScoreDatabase = [](const QString &folder, const std::vector<ResultRecord> &all,
                                           CountingResult counting, QString *error) {
        return jet::rebuildScoreDatabase(QCoreApplication::applicationDirPath(), all, counting, error, folder);
    };
#endif
    const QString settingsPath =
        options.settingsPath.isEmpty() ? besideProgram(QStringLiteral("tavrin-server.ini")) : options.settingsPath;
    wire::IniFile ini;
    // The default file may be absent, and the values then come from an empty `ini`; a file named
    // with --settings must load.
    if (!ini.load(settingsPath) && !options.settingsPath.isEmpty()) {
        *error = QStringLiteral("--settings: cannot read %1").arg(settingsPath);
        return std::nullopt;
    }
    config.setup.scramble = wire::ScrambleParams::fromIni(ini);

    config.kept = readKeptContest(config.setup.keptContestPath, &config.damagedKept);
    // Runs before the kept contest may be dropped below, so its settings and text are already
    // copied into config.settings by then.
    if (!chooseSettings(options, config.kept, config.settings, config.notes, error))
        return std::nullopt;
    // A server has its journal from its start on: a kept contest without one was archived by a
    // 新比赛 that ended before it could keep the next contest. Reopened, its rows would point at
    // the next contest's results; the next contest starts now, with its settings.
    if (config.kept && !QFileInfo::exists(config.setup.journalPath)) {
        config.notes << QStringLiteral("保存的比赛没有成绩日志 %1（已归档？），按其设置开始新比赛")
                            .arg(config.setup.journalPath);
        config.kept.reset();
    }
    return config;
}

bool setAsideDamagedKeptContest(StartupConfig &config, QString *error) {
    if (config.damagedKept.isEmpty())
        return true;
    const QString path = config.setup.keptContestPath;
    QString aside = path + QStringLiteral(".damaged");
    // With .damaged and .damaged2 both taken, the third damaged file becomes .damaged3.
    for (int n = 2; QFile::exists(aside); ++n)
        aside = path + QStringLiteral(".damaged%1").arg(n);
    if (!QFile::rename(path, aside)) {
        *error = QStringLiteral("%1，也无法改名为 %2").arg(config.damagedKept, aside);
        return false;
    }
    config.notes << QStringLiteral("%1，已改名为 %2，按命令行设置开始新比赛").arg(config.damagedKept, aside);
    return true;
}

std::vector<std::unique_ptr<ResultSink>> makeResultSinks(const ContestEngine &engine) {
    std::vector<std::unique_ptr<ResultSink>> sinks;
#ifdef TAVRIN_SERVER_HAS_JET
    // The rule is asked of the engine at each call rather than copied, because the teacher can
    // change it while the server runs. The sink holds a reference, so it may ask only while the
    // engine exists.
    sinks.push_back(std::make_unique<jet::ScoreDatabaseSink>(QCoreApplication::applicationDirPath(),
                                                             [&engine] { return engine.settings().counting; }));
#else
    static_cast<void>(engine);
#endif
    return sinks;
}

} // namespace tavrin::server
