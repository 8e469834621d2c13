#pragma once
// A data page of one table: rows stored from the page's end towards its row offsets.
#include <QByteArray>
#include <QtGlobal>

namespace tavrin::jet {

// An empty data page owned by the table defined on page `owner`.
QByteArray emptyDataPage(quint32 owner);

// The table the page belongs to (the page of its definition), and how many rows it holds.
quint32 dataPageOwner(const QByteArray &page);
int dataPageRowCount(const QByteArray &page);

// Whether `row` (encoded) still fits `page`, with its row offset.
bool dataPageHasRoom(const QByteArray &page, int rowSize);

// Puts `row` in front of the page's last row; the caller checked dataPageHasRoom.
void addRowToDataPage(QByteArray &page, const QByteArray &row);

} // namespace tavrin::jet
