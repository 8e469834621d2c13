/*
 * Builds a main window for tests with its link, input methods and program end replaced by recorded
 * or fixed ones, and answers modal windows through watches set before they open.
 */
#include "test_support.h"

#include "input_methods.h"
#include "message_box.h"
#include "mg_welcome.h"

#include <QMessageBox>

namespace tavrin::test {

QByteArray messageText(QWidget *box) { return box->property(kMessageTextProperty).toByteArray(); }
QByteArray messageCaption(QWidget *box) { return box->property(kMessageCaptionProperty).toByteArray(); }

void answerNextMessage(int button, QByteArray *text) {
    onNextModal<QMessageBox>([button, text](QMessageBox *box) {
        // Read before done(), which ends the box's modal loop and lets its owner go on.
        if (text)
            *text = messageText(box);
        box->done(button);
    });
}

MainFixture::MainFixture(const QString &idlePicture) {
    iniPath = dir.filePath("client.ini");
    // Must come before Tmain is made, as the splash runs modally during that construction.
    onNextModal<Twelcome>([](Twelcome *splash) { splash->Timer1Timer(); });
    TmainSetup setup;
    setup.iniPath = iniPath;
    setup.makeLink = [this](ContestClient &) {
        auto fake = std::make_unique<FakeControlLink>();
        // Tmain receives the ownership, so this raw pointer is only for looking at the link while
        // its owner keeps it.
        link = fake.get();
        return fake;
    };
    setup.endProgram = [this] { ++endRequests; };
    setup.inputMethods = std::make_unique<FixedInputMethods>(QList<QByteArray>{"wubi86"});
    setup.idlePicture = idlePicture;
    main = std::make_unique<Tmain>(std::move(setup));
}

MainFixture::~MainFixture() = default;

void acceptText(Tmain &main, const QByteArray &text) {
    main.setContestText(text);
    // The page count is derived from the text just set, so the order matters.
    main.setTotalPage(QByteArray::number(TypingBoard::pageCount(main.countTextChars())));
}

} // namespace tavrin::test
