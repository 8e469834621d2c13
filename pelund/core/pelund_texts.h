#pragma once
// The module's fixed user texts, as GBK bytes. Each is byte-exact; tests check the bytes.
#include <QByteArray>

namespace pelund::texts {

QByteArray databaseWarningCaption(); // 打开成绩数据库出错
QByteArray databaseWarning();        // 警告: ... 程序处理失效！
QByteArray saveWarningCaption();     // 保存文件失败
QByteArray saveWarning();            // 警告: ... 文件未作保存!
QByteArray textExportHeader();       // the first line of the text export, with its CR LF

// Error reports (the texts of the default error report box).
QByteArray missingColumn(const char *utf8ColumnName);
QByteArray cannotOpenDatabase();
QByteArray queryClosed();

} // namespace pelund::texts
