#pragma once
// What the console asks before it stops serving a contest that still needs it.
#include <QString>

namespace tavrin::server {

class ContestEngine;

// "还有 3 名考生在线，1 份成绩尚未确认，确定关闭？"; empty when nobody is online and no result waits
// for the disk, so there is nothing to ask.
QString closingQuestion(int online, int unconfirmed);
QString closingQuestion(const ContestEngine &engine);

} // namespace tavrin::server
