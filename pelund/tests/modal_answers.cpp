/*
 * Answers modal windows without a user. A modal window holds its caller in a nested event loop in
 * which the 10 ms timer still fires; each tick may record the active modal window and pass it to
 * the next unused answer, which normally ends that loop. The object must therefore exist before
 * the action that opens the window. The static functions build the usual answers.
 */
#include "modal_answers.h"

#include "gbk.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

namespace pelund::test {

ModalAnswers::ModalAnswers(std::vector<Answer> answers) : answers_(std::move(answers)), timer_(new QTimer) {
    QObject::connect(timer_, &QTimer::timeout, [this] { poll(); });
    timer_->start(10);
}

ModalAnswers::~ModalAnswers() { delete timer_; }

void ModalAnswers::poll() {
    QWidget *modal = QApplication::activeModalWidget();
    // Once the answers are used up, further windows are neither recorded nor closed.
    if (!modal || modal == stillShowing_ || !modal->isVisible() || next_ >= answers_.size())
        return;
    Seen seen{QString::fromLatin1(modal->metaObject()->className()), modal->windowTitle(), {}, 0};
    if (auto *box = qobject_cast<QMessageBox *>(modal)) {
        seen.text = box->text();
        seen.icon = box->icon();
    }
    // Recorded first, since the answer may destroy the window. The index moves on before the
    // answer runs, so a window opened from inside it gets the following answer.
    seen_.push_back(seen);
    answers_[next_++](modal);
    // An answer normally closes its window; one that did not must not be answered twice.
    stillShowing_ = modal->isVisible() ? modal : nullptr;
}

ModalAnswers::Answer ModalAnswers::press(int standardButton) {
    return [standardButton](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        // A box without the wanted button is rejected instead, so that it does not keep the test
        // blocked.
        if (box && box->button(static_cast<QMessageBox::StandardButton>(standardButton)))
            box->button(static_cast<QMessageBox::StandardButton>(standardButton))->click();
        else if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    };
}

ModalAnswers::Answer ModalAnswers::acceptFile(const QString &path) {
    return [path](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        if (!dialog)
            return;
        // As the operator does it: go to the folder, type the name.
        dialog->setDirectory(QFileInfo(path).absolutePath());
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(QFileInfo(path).fileName());
        // QFileDialog's accept is protected, so it is called by name through the meta-object.
        QMetaObject::invokeMethod(dialog, "accept");
    };
}

ModalAnswers::Answer ModalAnswers::reject() {
    return [](QWidget *modal) {
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
    };
}

QString shown(const QByteArray &gbk) { return gbk::toDisplay(gbk); }

} // namespace pelund::test
