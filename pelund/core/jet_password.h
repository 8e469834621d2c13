#pragma once
// The database password of a Jet 4 file, from its header page. The reading library does not
// check it, so the module does.
#include <QString>

#include <cstddef>
#include <optional>

namespace pelund {

// `page0` is the header page with its RC4 layer already removed (as libmdb keeps it after
// opening). Returns the stored password, empty when the file has none, or nothing when the
// header is too short or its creation date cannot be a mask.
std::optional<QString> jetStoredPassword(const unsigned char *page0, std::size_t size);

// A file without a password opens whatever the setting is.
bool jetPasswordAccepts(const QString &stored, const QString &setting);

} // namespace pelund
