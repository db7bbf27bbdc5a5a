// The account-wide mail synchronisation pass of the application API against
// the in-memory test mailbox, on a tarvex.db file with the search index in a
// directory beside it:
//   - the first pass of 10,000 and 100,000 messages in one folder,
//   - a second pass without any change.
// The pass does everything a real one does around the sync engine: folder
// list and counts, the search index (documents and commit), the embedding
// queue (one batch of local word-hash vectors), the outbox and the refresh.
// Each is printed beside the raw store cost of the same message writes (the
// store operations called directly, one transaction per page), with the ratio.
//
// KELVO_BENCH_NACHRICHTEN=10000,100000 chooses the sizes; KELVO_BENCH_ORDNER
// the directory for the files (default: the system's temp directory).

#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "app/abgleich.hpp"
#include "app/kern.hpp"
#include "bench/abgleich_gemeinsam.hpp"
#include "search/suchindex.hpp"
#include "sync/test_postfach.hpp"

using namespace kelvo;
using namespace kelvo::bench;

namespace {

constexpr std::int64_t kJetzt = 1'700'000'000'000;

void abgleichen(const fs::path& ordner, std::int64_t n) {
    auto postfach = std::make_shared<sync::test::TestPostfach>();
    postfach->ordner_anlegen("INBOX", core::FolderRole::inbox, "Posteingang");
    postfach->ordner_anlegen("Papierkorb", core::FolderRole::trash);
    postfach->ordner_anlegen("Gesendet", core::FolderRole::sent);
    postfach->seitengroesse_setzen(seite);
    for (std::int64_t i = 0; i < n; ++i) postfach->ablegen(nachricht(i));

    const auto name = std::to_string(n);
    const auto indexordner = ordner / ("index-" + name);
    fs::remove_all(indexordner);
    app::Kern kern{
        "a",     app::Kontozugang{frischer_speicher(ordner / ("app-" + name + ".db")), postfach},
        {},      pruefen(search::suchindex_am_ordner_oeffnen(indexordner, {}), "index"),
        nullptr, true};
    app::Abgleichgrenzen grenzen;
    grenzen.je_postfach = std::chrono::hours(1);

    auto t0 = Uhr::now();
    auto erste = pruefen(app::postfaecher_abgleichen(kern, {}, kJetzt, grenzen), "erster lauf");
    const auto lauf = Uhr::now() - t0;
    if (erste.upserted != static_cast<std::uint64_t>(n)) abbruch("nicht alles gespeichert");

    auto roh = frischer_speicher(ordner / ("roh-" + name + ".db"));
    const auto roh_zeit = roh_erster_lauf(roh, n);
    std::ostringstream mehr;
    mehr.precision(0);
    mehr << std::fixed << n / sekunden(lauf) << " Nachrichten/s, "
         << search::suchindex_dokumentanzahl(kern.index) << " Dokumente";
    zeile("erster Abgleich aller Postfächer", n, lauf, roh_zeit, mehr.str());

    t0 = Uhr::now();
    auto zweite = pruefen(app::postfaecher_abgleichen(kern, {}, kJetzt + 1, grenzen), "zweiter");
    const auto leer = Uhr::now() - t0;
    if (zweite.upserted != 0 || zweite.deleted != 0) abbruch("zweiter Lauf änderte etwas");
    zeile("zweiter Abgleich ohne Änderung", n, leer, roh_leerlauf(roh), "");
}

}  // namespace

int main() {
    programm = "kelvo_bench_app";
    const fs::path ordner = arbeitsordner("kelvo-bench-app");
    kopfzeile();
    for (std::int64_t n : groessen()) abgleichen(ordner, n);
    fs::remove_all(ordner);
}
