// The account-wide mail synchronisation pass of the application API against
// the in-memory test mailbox, on a tarvex.db file with the search index in a
// directory beside it:
//   - the first pass of 10,000 and 100,000 messages in one folder,
//   - a second pass without any change (the median of repeated passes),
//   - the start's check for index entries of deleted mail on that index: how
//     long it holds the core with the print of the store's keys read before
//     and without one, beside the bare walk of the index's keys.
// The pass does everything a real one does around the sync engine: folder
// list and counts, the search index's key queue (its documents are built by
// the drain after the answer, timed after the pass on its own), filling the
// embedding queue (drained after the answer, outside the timed pass), the
// outbox and the refresh.
// Each is printed beside the raw store cost of the same message writes (the
// store operations called directly, one transaction per page), with the ratio;
// both sides run in pairs of alternating order on equally fresh files (the
// first pass KELVO_BENCH_PAARE times, default 5), the figures are medians.
//
// KELVO_BENCH_NACHRICHTEN=10000,100000 chooses the sizes; KELVO_BENCH_ORDNER
// the directory for the files (default: the system's temp directory);
// KELVO_BENCH_RUNDEN the number of measured passes without change.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/abgleich/abgleich.hpp"
#include "app/abgleich/suchpflege.hpp"
#include "app/laufzeit/kern.hpp"
#include "bench/abgleich_gemeinsam.hpp"
#include "search/suchindex.hpp"
#include "store/mail/einbettung.hpp"
#include "store/mail/ordner.hpp"
#include "store/mail/outbox.hpp"
#include "sync/test_postfach.hpp"

using namespace kelvo;
using namespace kelvo::bench;

namespace {

constexpr std::int64_t kJetzt = 1'700'000'000'000;

// KELVO_BENCH_RUNDEN: pairs of passes without change to take the median of (default
// 51: right after writing a large mailbox the machine is still flushing it,
// and a few passes meet that).
int wiederholungen() {
    const char* env = std::getenv("KELVO_BENCH_RUNDEN");
    return env ? std::max(1, std::atoi(env)) : 51;
}

// The store calls that an account-wide pass without change makes: the
// folder list and counts, each folder's step, the outbox and the refresh.
Uhr::duration roh_leerer_abgleich(store::Store& s, const std::vector<core::Folder>& ordner) {
    const auto t0 = Uhr::now();
    pruefen(store::store_get_account_setting(s, "a", "aufbewahrung_tage"), "tage");
    pruefen(store::store_count_messages(s, "a"), "zahl");
    pruefen(store::store_count_messages_by_folder(s, "a"), "zahlen");
    pruefen(store::store_replace_folders(s, "a", ordner), "ordner");
    for (const auto& f : ordner) {
        pruefen(store::store_count_messages(s, "a"), "zahl");
        roh_leerlauf(s, f.id);
    }
    pruefen(store::store_next_outbox_batch(s, "a", 50, 5), "postausgang");
    pruefen(store::store_count_failed_outbox(s, "a", 5), "gesperrt");
    pruefen(store::store_list_moves_awaiting_refresh(s, "a"), "nachlauf");
    pruefen(store::store_count_embed_queue(s), "warteschlange");
    pruefen(store::store_count_outbox_pending_failed(s, 5), "haengt");
    return Uhr::now() - t0;
}

double zeit_von(Uhr::time_point t0) { return sekunden(Uhr::now() - t0); }

void abgleichen(const fs::path& ordner, std::int64_t n) {
    auto postfach = std::make_shared<sync::test::TestPostfach>();
    postfach->ordner_anlegen("INBOX", core::FolderRole::inbox, "Posteingang");
    postfach->ordner_anlegen("Papierkorb", core::FolderRole::trash);
    postfach->ordner_anlegen("Gesendet", core::FolderRole::sent);
    postfach->seitengroesse_setzen(seite);
    for (std::int64_t i = 0; i < n; ++i) postfach->ablegen(nachricht(i));
    const auto ordner_liste = pruefen(postfach->list_folders(), "ordner");

    const auto name = std::to_string(n);
    const auto indexordner = ordner / ("index-" + name);
    app::Abgleichgrenzen grenzen;
    grenzen.je_postfach = std::chrono::hours(1);

    // Each run on a new database and index; the last ones stay for the
    // passes without change.
    std::unique_ptr<app::Kern> kern;
    std::optional<store::Store> roh;
    int laeufe = 0;
    auto erst = abwechselnd(
        paare(),
        [&] {
            kern.reset();
            fs::remove_all(indexordner);
            kern = std::make_unique<app::Kern>(app::Kern{
                "a",
                app::Kontozugang{frischer_speicher(ordner / ("app-" + name + ".db")), postfach},
                {},
                pruefen(search::suchindex_am_ordner_oeffnen(indexordner, {}), "index"),
                nullptr,
                true});
            // A folder step takes at most MAX_SEITEN pages, so a large mailbox
            // comes in over several passes, as it does for the user.
            const auto t0 = Uhr::now();
            std::uint64_t gespeichert = 0;
            laeufe = 0;
            while (gespeichert < static_cast<std::uint64_t>(n)) {
                auto erste =
                    pruefen(app::postfaecher_abgleichen(*kern, {}, kJetzt, grenzen), "erster lauf");
                if (erste.upserted == 0) abbruch("nicht alles gespeichert");
                gespeichert += erste.upserted;
                ++laeufe;
            }
            const double t = zeit_von(t0);
            if (gespeichert != static_cast<std::uint64_t>(n)) abbruch("nicht alles gespeichert");
            return t;
        },
        [&] {
            roh.reset();
            roh.emplace(frischer_speicher(ordner / ("roh-" + name + ".db")));
            return sekunden(roh_erster_lauf(*roh, n));
        });
    // The drain after the last pass: the documents the index is to hold.
    const auto t_nachtrag = Uhr::now();
    while (pruefen(app::suchindex_weiterfuehren(*kern), "nachtrag")) {
    }
    const double nachtrag = zeit_von(t_nachtrag);
    std::ostringstream mehr;
    mehr.precision(0);
    mehr << std::fixed << n / erst.wir_median() << " Nachrichten/s, " << laeufe
         << (laeufe == 1 ? " Lauf" : " Läufe") << "; Suchindex danach in " << bench::dauer(nachtrag)
         << ", " << search::suchindex_dokumentanzahl(kern->index) << " Dokumente";
    zeile("erster Abgleich aller Postfächer", n, erst, mehr.str());

    // The orphan check of the start on the full index (nothing orphaned):
    // how long it holds the core, with the print of the store's keys read
    // before without the core and without one, beside the bare walk of the
    // index's keys that any such check makes under the core.
    const auto blanker_gang = [&] {
        const auto t0 = Uhr::now();
        std::size_t schluessel = 0;
        pruefen(search::suchindex_schluessel_durchgehen(kern->index,
                                                        [&](std::string_view) { ++schluessel; }),
                "schlüssel");
        const double t = zeit_von(t0);
        if (schluessel < static_cast<std::size_t>(n)) abbruch("Schlüssel fehlen");
        return t;
    };
    const auto pruefung = [&](std::span<const std::uint64_t> gespeichert) {
        const auto t0 = Uhr::now();
        const auto weg = pruefen(
            app::verwaiste_indexeintraege_entfernen(kern->haupt.speicher, *kern, gespeichert),
            "verwaiste");
        const double t = zeit_von(t0);
        if (weg != 0) abbruch("verwaiste Einträge gefunden");
        return t;
    };
    const auto t_abdruck = Uhr::now();
    const auto abdruck =
        pruefen(app::gespeicherte_schluessel_lesen(kern->haupt.speicher), "abdruck");
    const double abdruck_lesen = zeit_von(t_abdruck);
    const auto ohne = abwechselnd(
        paare(), [&] { return pruefung({}); }, blanker_gang);
    const auto mit = abwechselnd(
        paare(), [&] { return pruefung(abdruck); }, blanker_gang);
    char ohne_faktor[32];
    std::snprintf(ohne_faktor, sizeof ohne_faktor, " (%.2fx)", ohne.faktor());
    zeile("Indexprüfung beim Start, Kern", n, mit,
          "Abdruck der Ablage vorher ohne Kern in " + bench::dauer(abdruck_lesen) +
              "; ohne Abdruck " + bench::dauer(ohne.wir_median()) + ohne_faktor);

    // The pass without change, in the steady state after the embedding queue
    // has been worked off (else every pass embeds a batch and saves the
    // vectors; the raw calls would count a full queue): pairs of alternating
    // order after one unmeasured pass of each side.
    pruefen(kern->haupt.speicher.db().stapel("DELETE FROM embed_queue"), "warteschlange");
    pruefen(roh->db().stapel("DELETE FROM embed_queue"), "warteschlange roh");
    // Nor do they pay for copying that clean-up back from the write-ahead log.
    pruefen(kern->haupt.speicher.db().stapel("PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint");
    pruefen(roh->db().stapel("PRAGMA wal_checkpoint(TRUNCATE)"), "checkpoint roh");
    std::int64_t runde = 0;
    const auto app_leer = [&] {
        const auto t0 = Uhr::now();
        auto zweite = pruefen(app::postfaecher_abgleichen(*kern, {}, kJetzt + 1 + runde++, grenzen),
                              "zweiter");
        const double t = zeit_von(t0);
        if (zweite.upserted != 0 || zweite.deleted != 0) abbruch("zweiter Lauf änderte etwas");
        return t;
    };
    const auto roh_leer = [&] { return sekunden(roh_leerer_abgleich(*roh, ordner_liste)); };
    app_leer();
    roh_leer();
    const auto leer = abwechselnd(wiederholungen(), app_leer, roh_leer);
    zeile("zweiter Abgleich ohne Änderung", n, leer, "Median von Paaren");
}

}  // namespace

int main() {
    programm = "kelvo_bench_app";
    const fs::path ordner = arbeitsordner("kelvo-bench-app");
    kopfzeile();
    for (std::int64_t n : groessen()) abgleichen(ordner, n);
    fs::remove_all(ordner);
}
