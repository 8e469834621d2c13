// The client's windows need a widget application.
#include <QApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv) {
    // Offscreen on an 800 x 600 screen, as the client's windows are laid out for it.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" CONTEST_SCREEN_JSON);
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
