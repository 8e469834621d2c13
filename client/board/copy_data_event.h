#pragma once
// The copy-data message: one keystroke token handed synchronously from the capture control to the
// main window with QCoreApplication::sendEvent.
#include <QByteArray>
#include <QEvent>
#include <QObject>

namespace tavrin {

class CopyDataEvent : public QEvent {
public:
    // `data` holds the token and its terminating zero byte; `byteCount` is the record's count.
    CopyDataEvent(QObject *sender, const QByteArray &data, int byteCount)
        : QEvent(eventType()), sender_(sender), data_(data), byteCount_(byteCount) {}

    static QEvent::Type eventType();

    QObject *sender() const { return sender_; }
    const QByteArray &data() const { return data_; }
    int byteCount() const { return byteCount_; }

    // The bytes up to the first zero byte, never more than the byte count nor the data held.
    QByteArray token() const;

private:
    QObject *sender_;
    QByteArray data_;
    int byteCount_;
};

} // namespace tavrin
