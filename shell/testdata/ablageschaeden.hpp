#pragma once

// What the end-to-end tests of damaged files do to a stopped data folder: the store's damages
// (store/testdata/beschaedigung.hpp), a send queued before the damage, and a look into
// mitarbeiter.db.

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/mail/versand/testdata/wartende_sendung.hpp"
#include "store/sqlite.hpp"
#include "store/testdata/beschaedigung.hpp"

namespace kelvo::shell::test {

// Messages of that text in mitarbeiter.db, read-only; -1 when it cannot be read.
inline std::int64_t nachrichten_an_kel(const std::filesystem::path& mitarbeiter_db,
                                       const std::string& text) {
    auto v = store::Verbindung::oeffnen(mitarbeiter_db, store::Oeffnungsart{.nur_lesen = true});
    if (!v) return -1;
    auto a = v->vorbereiten("SELECT count(*) FROM nachrichten WHERE text = ?1");
    if (!a) return -1;
    auto n = a->binden(text).erste([](const store::Zeile& z) { return z.i64(0); });
    return n && *n ? **n : -1;
}

}  // namespace kelvo::shell::test
