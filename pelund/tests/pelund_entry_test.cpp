// libpelund.so loaded as a host loads it, from a process that already runs a QApplication.
#include "modal_answers.h"

#include "host_settings.h"
#include "pelund_texts.h"

#include <gtest/gtest.h>

#include <QFileInfo>
#include <QMessageBox>

#include <dlfcn.h>

using namespace pelund;
using namespace pelund::test;

namespace {

TEST(PelundEntry, ExportsOnlyPelundcAndUsesTheRunningApplication) {
    // Without a database beside this test program each call warns once and returns.
    if (QFileInfo::exists(hostScoreSource().databasePath))
        GTEST_SKIP() << "a pelund.dcd lies beside the test program";
    void *module = dlopen(PELUND_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(module) << dlerror();
    auto pelundc = reinterpret_cast<void (*)(const char *)>(dlsym(module, "pelundc"));
    ASSERT_TRUE(pelundc);
    EXPECT_FALSE(dlsym(module, "_ZN6pelund7Tmaincj10FormCreateEv")); // nothing else is exported

    ModalAnswers answers({ModalAnswers::press(QMessageBox::Ok), ModalAnswers::press(QMessageBox::Ok)});
    pelundc(nullptr);
    pelundc("ignored");
    ASSERT_EQ(answers.seen().size(), 2u);
    for (const auto &seen : answers.seen()) {
        EXPECT_EQ(seen.title, shown(texts::databaseWarningCaption()));
        EXPECT_EQ(seen.text, shown(texts::databaseWarning()));
    }
    dlclose(module);
}

} // namespace
