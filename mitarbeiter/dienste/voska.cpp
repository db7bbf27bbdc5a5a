/*
 * Each run deletes the old rows, stops if an outcome is already recorded, and otherwise counts one
 * more attempt and asks for the stored sign-in to be revoked. The database is opened once before
 * and once after that request, so the attempt number crosses the gap in a local variable. An
 * outcome that has a text ends the clean-up; one without a text only stores the new count.
 */
#include "mitarbeiter/dienste/voska.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"

#include <climits>
#include <cstdio>
#include <string>
#include <system_error>

#include "auth/voska.hpp"

namespace kelvo::mitarbeiter {

namespace {

void melden(const std::string& text) {
    std::fprintf(stderr, "VOSKA-Anmeldung ließ sich nicht zurückgeben: %s\n", text.c_str());
}

Ergebnis<void> bereinigen(const std::filesystem::path& datenordner, auth::Anmeldespeicher& speicher,
                          std::string_view basis,
                          const std::optional<std::filesystem::path>& lokale_daten) {
    std::int64_t versuch = 1;
    {
        auto db = mitarbeiter_db_oeffnen(datenordner);
        if (!db) return std::unexpected(db.error());
        if (auto r = voska_meta_loeschen(db->verbindung); !r) return r;
        auto fertig = meta_lesen(*db, "retiredVoska");
        if (!fertig) return std::unexpected(fertig.error());
        // The rows above are already gone by now, so a finished clean-up still deletes them at
        // each start but leaves the stored sign-in alone.
        if (*fertig) return {};
        auto versuche = meta_lesen(*db, "retiredVoskaTries");
        if (!versuche) return std::unexpected(versuche.error());
        const auto bisher = auth::versuche_lesen(
            *versuche ? std::optional<std::string_view>(**versuche) : std::nullopt);
        // A count at the top of the range has nothing left to grow into.
        const std::int64_t n = bisher.value_or(0);
        versuch = n == INT64_MAX ? n : n + 1;
    }  // no connection is held while the server is asked
    // With a limit of 5, a stored count of 3 gives attempt 4 and passes false; a stored 4 gives
    // attempt 5 and passes true.
    auto ausgang = auth::voska_widerrufen(speicher, basis, versuch >= kLetzterVoskaVersuch);
    // Returning here skips the write of the count, so this run does not bring the limit nearer.
    if (!ausgang) return kontext::ohne_art(ausgang.error());
    auto db = mitarbeiter_db_oeffnen(datenordner);
    if (!db) return std::unexpected(db.error());
    const auto text = auth::voska_ausgang_text(*ausgang);
    if (!text) return meta_schreiben(*db, "retiredVoskaTries", std::to_string(versuch));
    // Recorded before the files go: if this write fails, they stay and the next start tries again.
    if (auto r = meta_schreiben(*db, "retiredVoska", *text); !r) return r;
    if (lokale_daten) {
        const auto ordner = *lokale_daten / "Fenra Kelvo" / "OAuth";
        std::error_code egal;
        std::filesystem::remove(ordner / "session.lock", egal);
        std::filesystem::remove(ordner, egal);  // only when empty
    }
    return {};
}

}  // namespace

void voska_bereinigung(const std::filesystem::path& datenordner, auth::Anmeldespeicher& speicher,
                       std::string_view basis,
                       const std::optional<std::filesystem::path>& lokale_daten) {
    if (auto r = bereinigen(datenordner, speicher, basis, lokale_daten); !r) melden(r.error().text);
}

}  // namespace kelvo::mitarbeiter
