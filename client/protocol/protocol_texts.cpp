#include "protocol_texts.h"

#include "gbk.h"

namespace tavrin::texts {
namespace {

const QByteArray &clientCaption() {
    static const QByteArray caption = gbk::fromUtf8("网络Tavrin客户端");
    return caption;
}

} // namespace

QByteArray loginCaptionAfterCheck() { return gbk::fromUtf8("  登   陆"); }
QByteArray loginCaptionAfterRefusal() { return gbk::fromUtf8("  登  陆"); }
QByteArray loginCaptionAfterError() { return gbk::fromUtf8("登  陆"); }

Message versionRefused() {
    return {gbk::fromUtf8("\r信息提示:\r\r　　你的客户版本不符合服务器版本，需要更新客户端！　　 "), kProductCaption,
            MessageIcon::Error};
}

Message loginRefused(const QByteArray &reason) {
    return {gbk::fromUtf8("\r信息提示：\r\r　") + reason + gbk::fromUtf8("　　"), kNetworkCaption,
            MessageIcon::Warning};
}

Message inputMethodMissing(const QByteArray &name) {
    return {gbk::fromUtf8("\r信息提示：\r\r　　该机器没有 ") + name + gbk::fromUtf8("，请安装后再登陆！　　"),
            kNetworkCaption, MessageIcon::Warning};
}

Message restartOrdered() {
    return {gbk::fromUtf8("\r信息提示：\r\r　　服务器管理员要求你重新启动客户端软件！　　"), kNetworkCaption,
            MessageIcon::Warning};
}

Message transferFailed() {
    return {gbk::fromUtf8("\r信息提示:\r\r　　网络传输过程中出现错误，请重新登陆系统！　　\r\r"), kProductCaption,
            MessageIcon::Warning};
}

Message doubleByteText() {
    return {gbk::fromUtf8("\r信息提示:\r\r　　你选择英文比赛软件，但是传输是有中文，请选择正确登陆的系统！　　\r\r"),
            kProductCaption, MessageIcon::Warning};
}

Message connectionError() {
    return {gbk::fromUtf8("\r系统信息:\r\r　　网络连接出现错误，请检查服务端是否开考！　　"), clientCaption(),
            MessageIcon::Error};
}

// Our own: a server that accepted the connection but stopped answering during the login.
Message serverSilent() {
    return {gbk::fromUtf8("\r系统信息:\r\r　　服务器没有应答，请检查服务端是否开考！　　"), clientCaption(),
            MessageIcon::Error};
}

// Our own: the server went away after the text was accepted. The board keeps working and the
// submission writes the local record, so the contestant goes on.
Message connectionDropped() {
    return {gbk::fromUtf8("\r系统信息:\r\r　　与服务器的连接已经断开！请继续比赛，本机正在自动重新连接，"
                          "交卷后成绩会送到服务器，也保存在本机。　　"),
            clientCaption(), MessageIcon::Warning};
}

// The framework's own report of a failed integer conversion.
Message notAnInteger(const QByteArray &field) {
    return {"'" + field + "' is not a valid integer value", clientCaption(), MessageIcon::Error};
}

} // namespace tavrin::texts
