/*
 * Converts UTF-8 literals to GBK on each call, keeping nothing here between calls.
 */
#include "pelund_texts.h"

#include "gbk.h"

#include <QString>

namespace pelund::texts {

QByteArray databaseWarningCaption() { return gbk::fromUtf8("打开成绩数据库出错"); }

QByteArray databaseWarning() {
    // Lines break at bare CRs and the padding mixes full-width and ASCII spaces, so tidying the
    // whitespace would change the bytes.
    return gbk::fromUtf8("警告:\r\r　　成绩数据库出错或者被损坏，程序处理失效！　   \r");
}

QByteArray saveWarningCaption() { return gbk::fromUtf8("保存文件失败"); }

QByteArray saveWarning() { return gbk::fromUtf8("警告:\r\r　　请注意,文件未作保存!   "); }

QByteArray textExportHeader() {
    return gbk::fromUtf8(
        "　编　号     用户姓名   正确字   错误字   正确率   总字数   耗时   总时间   分　数\r\n");
}

// The name is put in while the text is still Unicode; GBK conversion comes last.
QByteArray missingColumn(const char *utf8ColumnName) {
    return gbk::fromDisplay(
        QString::fromUtf8("表“成绩”中没有字段“%1”").arg(QString::fromUtf8(utf8ColumnName)));
}

QByteArray cannotOpenDatabase() { return gbk::fromUtf8("无法打开成绩数据库“pelund.dcd”"); }

QByteArray queryClosed() { return gbk::fromUtf8("成绩数据库没有打开，不能进行此操作"); }

} // namespace pelund::texts
