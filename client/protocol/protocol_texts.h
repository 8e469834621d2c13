#pragma once
// What the contest protocol says to the contestant, byte-exact GBK, with the boxes' captions.
#include "contest_client.h"
#include "shared_texts.h"

#include <QByteArray>

namespace tavrin::texts {

struct Message {
    QByteArray text;
    QByteArray caption;
    MessageIcon icon;
};

// Login button captions of the different failure paths (they differ in their spacing).
QByteArray loginCaptionAfterCheck();   // version, input method, text check, failed transfer
QByteArray loginCaptionAfterRefusal(); // the server refused the contestant
QByteArray loginCaptionAfterError();   // connection error or silent server

Message versionRefused();
Message loginRefused(const QByteArray &reason);
Message inputMethodMissing(const QByteArray &name);
Message restartOrdered();
Message transferFailed();
Message doubleByteText();
Message connectionError();
Message serverSilent();
Message connectionDropped();
Message notAnInteger(const QByteArray &field);

} // namespace tavrin::texts
