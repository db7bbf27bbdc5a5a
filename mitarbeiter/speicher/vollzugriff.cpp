/*
 * Turns the accounts that `app::vollzugriff_konten` names into a set, over a connection handed in
 * or the one of the reader locked for the call.
 */
#include "mitarbeiter/speicher/vollzugriff.hpp"

#include "app/ki_umfang.hpp"
#include "mitarbeiter/speicher/leser.hpp"

namespace kelvo::mitarbeiter {

Ergebnis<Vollzugriff> ki_zugriff_laden(store::Verbindung& maildb) {
    auto konten = app::vollzugriff_konten(maildb);
    if (!konten) return kontext::ohne_art(konten.error().text());
    return Vollzugriff(konten->begin(), konten->end());
}

Ergebnis<Vollzugriff> ki_zugriff_laden(app::Betrieb& b) {
    // `leser` lives until the return value is built, so the reader stays held during the read.
    auto leser = leser_sperren(b);
    if (!leser) return std::unexpected(std::move(leser.error()));
    return ki_zugriff_laden((*leser)->db());
}

}  // namespace kelvo::mitarbeiter
