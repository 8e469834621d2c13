#pragma once
// The result as it leaves the client: the scrambled report for the server, and the local record
// in client.ini that lets a result be collected on the spot when the server never got it.
#include "client_ini.h"
#include "scramble.h"

#include <QByteArray>
#include <QString>

namespace tavrin {

struct ResultFields {
    QByteArray usernumb;
    QByteArray username;
    QByteArray usertime;
    QByteArray right;       // StaticText2
    QByteArray wrong;       // StaticText1
    QByteArray characters;  // totaolzishu
    QByteArray className;   // login Edit4
};

// number‖name‖seconds‖right‖wrong‖characters‖class‖
QByteArray PlainResultReport(const ResultFields &fields);
// The ResultReport message: the plain report scrambled (first 100 bytes) and framed.
QByteArray ResultReportMessage(const ResultFields &fields, const wire::ScrambleParams &params);

wire::LocalRecord LocalRecordOf(const ResultFields &fields);
// Writes "Server"/"IP" and the scrambled "Client"/"CurrentUser", keeping the rest of the file;
// another contestant's earlier record moves to the file's history.
// False (and the file untouched) when it exists but cannot be read, or cannot be written.
bool SaveLocalRecord(const QString &iniPath, const QByteArray &serverAddress, const wire::LocalRecord &record);

// The scrambler settings of client.ini ("Scramble" section), the defaults without one.
wire::ScrambleParams ClientScrambleParams(const QString &iniPath);

} // namespace tavrin
