/*
 * Works through the messages still waiting for the full-text index in batches, and separately
 * reads the known address names under one lock. The loop sees a step only as a remaining count or
 * an error text, so a caller can pass its own step in place of the default.
 */
#include "app/abgleich/volltext_nachtragen.hpp"

#include "core/schlafen.hpp"
#include "app/mail/adressen.hpp"
#include "app/status.hpp"

namespace kelvo::app {

Nachtragschritt volltext_schritt(std::uint32_t stapel) {
    return [stapel](store::Store& db) -> std::expected<std::int64_t, std::string> {
        auto rest = volltext_nachtragen_ausfuehren(db, stapel);
        if (!rest) return std::unexpected(rest.error().text());
        return static_cast<std::int64_t>(*rest);
    };
}

std::expected<std::vector<store::BekannterName>, std::string> bekannte_namen_auftrag(
    core::Gesperrt<store::Store>& speicher) {
    auto db = speicher.sperren();
    if (!db) return std::unexpected(std::string(kKernUnklar));
    auto namen = bekannte_namen_laden(**db);
    if (!namen) return std::unexpected(namen.error().text());
    return std::move(*namen);
}

void volltext_nachtragen_aufgabe(std::stop_token stop, core::Gesperrt<store::Store>& leser,
                                 Hinweisfach& hinweis, NachtragTakt takt, Nachtragschritt schritt) {
    if (!schritt) schritt = volltext_schritt(takt.stapel);
    if (!core::schlafen(stop, takt.anfang)) return;
    int fehler_in_folge = 0;
    for (;;) {
        std::expected<std::int64_t, std::string> ergebnis;
        {
            // The lock lives only in this block, so it is released before the waits below and
            // others can use the reader between two steps.
            auto db = leser.sperren();
            if (!db) return;
            ergebnis = schritt(**db);
        }
        if (ergebnis) {
            if (*ergebnis == 0) return;
            // Only failures in a row count: with a limit of 20, 19 failures and one success start
            // again at 0.
            fehler_in_folge = 0;
        } else if (++fehler_in_folge >= takt.fehlergrenze) {
            hinweis_setzen(hinweis,
                           "Der Volltextindex liess sich nicht aufbauen: " + ergebnis.error() +
                               " | Ältere Nachrichten bleiben so lange unauffindbar.");
            return;
        } else if (!core::schlafen(stop, takt.nach_fehler)) {
            return;
        }
        if (!core::schlafen(stop, takt.pause)) return;
    }
}

}  // namespace kelvo::app
