#pragma once
// A score window over a copy of a Jet sample in a folder of its own, shown as pelundc shows it.
#include "jet_fixtures.h"

#include "Unit1.h"
#include "score_query.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

#include <memory>

namespace pelund::test {

class ScoreWindowFixture : public ::testing::Test {
protected:
    std::unique_ptr<Tmaincj> openWindow(const char *sample) {
        QFile::remove(dir.filePath("pelund.dcd"));
        EXPECT_TRUE(QFile::copy(fixturePath(QString::fromLatin1(sample)), dir.filePath("pelund.dcd")));
        auto window = std::make_unique<Tmaincj>(ScoreSource{dir.filePath("pelund.dcd"), "plumtea"});
        EXPECT_TRUE(window->FormCreate());
        window->show();
        return window;
    }
    static void click(Tmaincj &w, const char *name) {
        w.findChild<QAbstractButton *>(QString::fromLatin1(name))->click();
    }
    static QTableView *grid(Tmaincj &w) { return w.findChild<QTableView *>("DBGrid1"); }
    QTemporaryDir dir;
};

} // namespace pelund::test
