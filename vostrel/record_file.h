#pragma once
#include <QByteArray>

namespace vostrel {

// "CgiFrm1.txt" in the folder of the host process's executable (not the library's folder).
QByteArray recordFileName();

// Appends `line` whole or not at all. Empty on success; otherwise why not, as GBK text: another
// program holds a lock on the file, or the name of the error that kept it from being opened,
// created or written (then the file is cut back to its old end).
QByteArray appendRecord(const QByteArray &fileName, const QByteArray &line);

} // namespace vostrel
