#pragma once
// Answers the modal windows a test action opens, in order, from a timer in the nested loop.
#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QTimer;
class QWidget;

namespace pelund::test {

class ModalAnswers {
public:
    using Answer = std::function<void(QWidget *modal)>;

    // Each answer handles the next modal window that appears; every window seen is recorded.
    explicit ModalAnswers(std::vector<Answer> answers);
    ~ModalAnswers();

    struct Seen {
        QString className;
        QString title;
        QString text; // a message box's text
        int icon = 0; // a message box's icon
    };
    const std::vector<Seen> &seen() const { return seen_; }
    bool allAnswered() const { return next_ == answers_.size(); }

    static Answer press(int standardButton); // a message box button
    static Answer acceptFile(const QString &path); // a file dialog: this name, then accept
    static Answer reject();                         // any dialog: cancel / close

private:
    void poll();

    std::vector<Answer> answers_;
    std::size_t next_ = 0;
    std::vector<Seen> seen_;
    QPointer<QWidget> stillShowing_; // cleared when the window goes, whatever reuses its address
    QTimer *timer_;
};

// The message box text as the module shows it, from GBK bytes.
QString shown(const QByteArray &gbk);

} // namespace pelund::test
