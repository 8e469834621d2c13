#pragma once
#include <QByteArray>

namespace vostrel {

// "CgiFrm1.txt" in the folder of the host process's executable (not the library's folder).
QByteArray recordFileName();

// Appends `line` whole or not at all. False when the file cannot be opened or created, another
// program holds a lock on it, or the write fails (then the file is cut back to its old end).
bool appendRecord(const QByteArray &fileName, const QByteArray &line);

} // namespace vostrel
