/*
 * Maps one trimmed ini value to an edition; an absent key becomes an empty array, which fails the
 * comparison.
 */
#include "client_edition.h"

#include "client_ini.h"

namespace tavrin {

Edition ReadEdition(const QString &iniPath) {
    wire::IniFile ini;
    ini.load(iniPath);
    const QByteArray value = ini.value(wire::kClientSection, "Edition").value_or(QByteArray()).trimmed();
    return value.compare("Chinese", Qt::CaseInsensitive) == 0 ? Edition::Chinese : Edition::English;
}

} // namespace tavrin
