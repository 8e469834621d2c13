#pragma once
// The Jet sample files and the few byte-level changes the tests make to copies of them.
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace pelund::test {

QString fixturePath(const QString &name); // a file in tests/fixtures
QByteArray readFile(const QString &path);
QByteArray expectedCsv(const QString &sample, const QString &order); // expected/NAME.by_ORDER.csv

// Writes `bytes` as `name` into `dir`; returns the path.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes);

// A copy of a Jet file whose header holds `password` (empty: no password), masked as the
// engine masks it.
QByteArray withStoredPassword(QByteArray file, const QString &password);

// A copy of a Jet file with a column renamed in the table definition (same length, UTF-16).
QByteArray withColumnRenamed(QByteArray file, const QString &from, const QString &to);

} // namespace pelund::test
