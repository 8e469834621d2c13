#pragma once
// The shell's user-visible texts, byte-exact GBK, kept in one place.
#include "gbk.h"
#include "shared_texts.h"

#include <QByteArray>

namespace tavrin::texts {

inline const QByteArray kApplicationTitle = gbk::fromUtf8("专用网络Tavrin客户端");

// Main window.
inline const QByteArray kResolutionTooLow =
    gbk::fromUtf8("\r信息提示:\r\r　　分辨率也太低了，请设置成800X600再来！　　\r\r");
inline const QByteArray kLocalRecordFailed =
    gbk::fromUtf8("\r信息提示:\r\r　　Client.ini 未保留你的本地记录，感谢你参与本次活动！　　\r\r");
inline const QByteArray kFarewell = gbk::fromUtf8("\r信息提示:\r\r　　正常退出软件，感谢你参与本次活动！　　\r\r");
inline const QByteArray kSubmitQuestion =
    gbk::fromUtf8("\r交卷提示：\r\r　　确认你是否已经考试完成吗？点是将提交成绩！　　\r\r");
inline const QByteArray kSubmitCaption = gbk::fromUtf8("成绩上交");

// Buttons of the main window.
inline const QByteArray kBegin = gbk::fromUtf8("开始测试");
inline const QByteArray kRunning = gbk::fromUtf8("正在比赛");
inline const QByteArray kSubmit = gbk::fromUtf8("完成测试");
inline const QByteArray kQuit = gbk::fromUtf8("正常退出");

// How a result was submitted.
inline const QByteArray kByContestant = gbk::fromUtf8("用户提交");
inline const QByteArray kByClock = gbk::fromUtf8("自动提交");
inline const QByteArray kByServer = gbk::fromUtf8("强制提交");

} // namespace tavrin::texts
