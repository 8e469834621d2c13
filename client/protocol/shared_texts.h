#pragma once
// Texts that both the protocol and the windows write or compare, byte-exact GBK.
#include "gbk.h"

#include <QByteArray>

namespace tavrin::texts {

// Captions naming the product.
inline const QByteArray kProductCaption = gbk::fromUtf8("专用网络Tavrin软件");
inline const QByteArray kNetworkCaption = gbk::fromUtf8("网络Tavrin软件");

// The lock window's hidden state label.
inline const QByteArray kLocked = gbk::fromUtf8("加锁");
inline const QByteArray kUnlocking = gbk::fromUtf8("解锁");

} // namespace tavrin::texts
