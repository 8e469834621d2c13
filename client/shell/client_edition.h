#pragma once
// Which contests this computer takes part in. The English edition refuses a text holding
// double-byte characters; the Chinese edition takes it (and English texts as well). The
// classroom's installer chooses with "Edition=Chinese" in client.ini's "Client" section.
#include <QString>

namespace tavrin {

enum class Edition { English, Chinese };

// "Chinese" in any case chooses the Chinese edition; anything else, or no file, the English one.
Edition ReadEdition(const QString &iniPath);

} // namespace tavrin
