#pragma once
// The client's modal message box: caption and text are GBK bytes. The text's carriage returns
// break its lines on screen; the bytes themselves stay on the box for whoever checks them.
#include "contest_client.h"

#include <QByteArray>
#include <QMessageBox>

namespace tavrin {

inline constexpr char kMessageTextProperty[] = "gbkText";
inline constexpr char kMessageCaptionProperty[] = "gbkCaption";

QMessageBox::StandardButton ShowMessageBox(QWidget *owner, MessageIcon icon, const QByteArray &caption,
                                           const QByteArray &text,
                                           QMessageBox::StandardButtons buttons = QMessageBox::Ok);

} // namespace tavrin
