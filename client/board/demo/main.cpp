// Opens the board on the built-in sample text, or on a GBK text file given as the argument, so a
// person (or xdotool) can type into it.
#include "board_demo_window.h"
#include "sample_text.h"

#include <QApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    QByteArray text = tavrin::sampleContestText();
    if (argc > 1) {
        QFile file(QString::fromLocal8Bit(argv[1]));
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[1]);
            return 1;
        }
        text = file.readAll();
    }
    tavrin::BoardDemoWindow window;
    window.show();
    window.start(text);
    return app.exec();
}
