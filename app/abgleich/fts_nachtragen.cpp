#include "app/abgleich/fts_nachtragen.hpp"

#include <algorithm>
#include <optional>

#include "core/schlafen.hpp"
#include "store/mail/volltext.hpp"
#include "store/schreibstand.hpp"

namespace kelvo::app {

AppResult<std::uint64_t> fts_nachtragen_ausfuehren(store::Store& store, std::uint32_t stapel) {
    auto r = store::store_volltext_anwenden(store, stapel, true);
    if (!r) return std::unexpected(AppError::store(std::move(r.error())));
    return static_cast<std::uint64_t>(std::max<std::int64_t>(*r, 0));
}

Nachtragschritt fts_schritt(std::uint32_t stapel) {
    return [stapel](store::Store& db) -> std::expected<std::int64_t, std::string> {
        auto rest = fts_nachtragen_ausfuehren(db, stapel);
        if (!rest) return std::unexpected(rest.error().text());
        return static_cast<std::int64_t>(*rest);
    };
}

void fts_nachtragen_aufgabe(std::stop_token stop, core::Gesperrt<store::Store>& index,
                            Hinweisfach& hinweis, NachtragTakt takt, Nachtragschritt schritt) {
    if (!schritt) schritt = fts_schritt(takt.stapel);
    // The index file's log is copied beside the batches, not in their commits.
    store::Volltextlog log;
    struct Ende {
        core::Gesperrt<store::Store>& index;
        store::Volltextlog& log;
        ~Ende() {
            if (auto db = index.sperren()) log.beenden(**db);
        }
    } ende{index, log};
    // The searches of this process leave the notes to this thread while its steps succeed.
    std::optional<store::Volltextfaden> angemeldet;
    if (auto db = index.sperren()) angemeldet.emplace((**db).db().dateiname());
    // The segments the batches added, merged once nothing waits and the writes paused, a piece
    // at a time, so that a note written meanwhile goes first.
    store::Volltextverdichtung verdichtung;
    bool weiter_mergen = false;
    std::uint64_t nach_dem_mergen = 0;
    int fehler_in_folge = 0;
    while (!stop.stop_requested()) {
        // Read before the step: a commit during it wakes the next wait at once.
        const auto stand = store::schreibstand();
        std::expected<std::int64_t, std::string> ergebnis;
        {
            auto db = index.sperren();
            if (!db) return;
            log.nachfuehren(**db);
            const auto anfang = angemeldet ? angemeldet->schritt_beginnt() : 0;
            ergebnis = schritt(**db);
            if (angemeldet) angemeldet->schritt_endete(anfang, ergebnis.has_value());
        }
        if (ergebnis) {
            fehler_in_folge = 0;
            if (*ergebnis == 0) {
                // Nothing but the thread's own last piece since: the next piece at once.
                bool ruhig = weiter_mergen && stand == nach_dem_mergen;
                if (!ruhig) {
                    if (!store::schreibstand_abwarten(stop, stand, takt.vor_dem_mergen)) return;
                    ruhig = store::schreibstand() == stand;
                }
                weiter_mergen = false;
                if (ruhig) {
                    if (auto db = index.sperren()) weiter_mergen = verdichtung.schritt(**db);
                    nach_dem_mergen = store::schreibstand();
                    if (!weiter_mergen &&
                        !store::schreibstand_abwarten(stop, nach_dem_mergen, takt.ruhe))
                        return;
                }
            }
        } else if (++fehler_in_folge >= takt.fehlergrenze) {
            hinweis_setzen(hinweis,
                           "Der Volltextindex liess sich nicht aufbauen: " + ergebnis.error() +
                               " | Ältere Nachrichten bleiben so lange unauffindbar.");
            return;
        } else if (!core::schlafen(stop, takt.nach_fehler)) {
            return;
        }
    }
}

}  // namespace kelvo::app
