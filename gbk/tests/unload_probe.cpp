// A module that converts text, as the web and score modules do, for the unload test.
#include "gbk.h"

extern "C" int gbk_probe_roundtrip() {
    const QByteArray bytes("\xB3\xC9\xBC\xA8");
    return gbk::fromDisplay(gbk::toDisplay(bytes)) == bytes ? 1 : 0;
}
