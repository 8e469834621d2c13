// The client's start and end: the contest screen mode, the self-check, the main window, the login,
// the event loop, and the screen mode given back however the program ends.
#include "control_channel.h"
#include "display_session.h"
#include "gbk.h"
#include "input_methods.h"
#include "mg_login.h"
#include "mg_main.h"
#include "self_verify.h"
#include "shell_texts.h"
#include "termination_signals.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <exception>
#include <functional>

using namespace tavrin;

namespace {

int runClient(QApplication &app) {
    bool ended = false;
    // A requested end takes effect in the event loop: every modal window closes at once, then
    // the main loop ends (later modal runs return at once as well).
    const auto endProgram = [&ended] {
        ended = true;
        QCoreApplication::exit(0);
    };
    // Until the main window exists there is no contest to keep: a signal just ends the program.
    std::function<void()> onSignal = endProgram;
    TerminationSignals signalWatch([&onSignal] { onSignal(); });
    if (TerminationSignals::received())
        endProgram();

    TmainSetup setup;
    setup.iniPath = QDir(QCoreApplication::applicationDirPath()).filePath("client.ini");
    setup.makeLink = [](ContestClient &client) { return std::make_unique<ControlChannel>(client); };
    setup.endProgram = endProgram;
    setup.inputMethods = std::make_unique<SystemInputMethods>();
    Tmain main(std::move(setup));
    onSignal = [&main] { main.endFromOutside(); };
    if (!ended)
        main.login()->exec();
    if (ended)
        return 0;
    main.show();
    return app.exec();
}

} // namespace

int main(int argc, char **argv) {
    TerminationSignals::install();
    const auto modes = platformDisplayModes();
    DisplaySession display(*modes);
    display.begin();

    // Checked before the toolkit starts, so a refusal shows nothing and says only its one line.
    const QString program = QStringLiteral("/proc/self/exe");
    const seal::Verdict verdict = seal::verifyFile(program);
    if (verdict != seal::Verdict::Intact) {
        display.restore();
        std::fprintf(stderr, "%s\n", qPrintable(seal::explain(verdict, QFile::symLinkTarget(program))));
        return 1;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(gbk::toDisplay(texts::kApplicationTitle));
    QApplication::setQuitOnLastWindowClosed(false); // the program ends only when it says so
    try {
        const int code = runClient(app);
        display.restore();
        return code;
    } catch (const std::exception &error) {
        display.restore();
        std::fprintf(stderr, "tavrin-client: %s\n", error.what());
        return 1;
    }
}
