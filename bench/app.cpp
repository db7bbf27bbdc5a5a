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

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "app/abgleich.hpp"
#include "app/kern.hpp"
#include "core/zitat.hpp"
#include "search/suchindex.hpp"
#include "store/abgleich.hpp"
#include "store/einbettung.hpp"
#include "store/konten.hpp"
#include "store/nachrichten.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"
#include "sync/test_postfach.hpp"

namespace fs = std::filesystem;
using namespace kelvo;
using Uhr = std::chrono::steady_clock;

namespace {

constexpr std::size_t kSeite = 500;
constexpr std::int64_t kJetzt = 1'700'000'000'000;

[[noreturn]] void abbruch(const std::string& text) {
    std::fprintf(stderr, "kelvo_bench_app: %s\n", text.c_str());
    std::exit(1);
}

template <class T, class E>
T pruefen(std::expected<T, E> r, const char* was) {
    if (!r) abbruch(std::string(was) + ": " + r.error().text());
    if constexpr (!std::is_void_v<T>) return std::move(*r);
}

double sekunden(Uhr::duration d) { return std::chrono::duration<double>(d).count(); }

core::Message nachricht(std::int64_t i) {
    static const char* woerter[] = {"Angebot",   "Rechnung",   "Termin",     "Projekt", "Vertrag",
                                    "Lieferung", "Bestellung", "Abstimmung", "Bericht", "Frist"};
    std::mt19937 z(static_cast<std::uint32_t>(i * 2654435761u));
    core::Message m;
    m.id = "m" + std::to_string(1'000'000 + i);
    m.folder = "INBOX";
    m.thread = "faden" + std::to_string(i / 20);
    const int absender = static_cast<int>(z() % 500);
    m.from = {"Absender " + std::to_string(absender),
              "absender" + std::to_string(absender) + "@firma.de"};
    m.to.push_back({std::string("Empfänger"), "empfaenger@kunde.de"});
    for (int k = 0; k < 5; ++k) m.subject += std::string(woerter[z() % 10]) + " ";
    std::string text = "Guten Tag,\n\n";
    for (int k = 0; k < 120; ++k)
        text += std::string(woerter[z() % 10]) + (k % 12 == 11 ? ".\n" : " ");
    m.body_text = text;
    m.received_at = 1'600'000'000'000 + i * 60'000;
    m.is_read = z() % 3 != 0;
    return m;
}

store::Store frischer_speicher(const fs::path& datei) {
    for (const char* endung : {"", "-wal", "-shm"}) fs::remove(datei.string() + endung);
    auto s = pruefen(store::store_oeffnen(datei), "oeffnen");
    pruefen(store::store_add_account(s, "a", "A", "a@x.de", "imap"), "konto");
    return s;
}

// The message writes of a first pass, called directly.
Uhr::duration roh_erster_lauf(store::Store& s, std::int64_t n) {
    const auto t0 = Uhr::now();
    pruefen(store::store_reset_baseline(s, "a", "INBOX"), "baseline");
    for (std::int64_t von = 0; von < n; von += static_cast<std::int64_t>(kSeite)) {
        auto t = pruefen(store::Transaktion::beginnen(s.db(), store::Transaktion::Art::Immediate),
                         "begin");
        std::vector<std::string> ids;
        for (std::int64_t i = von; i < std::min<std::int64_t>(n, von + kSeite); ++i) {
            auto m = nachricht(i);
            m.account = "a";
            ids.push_back(m.id);
            pruefen(store::store_upsert_message(s, m), "upsert");
            pruefen(store::store_enqueue_embedding(
                        s, core::join_with_slash("a", m.id), "a",
                        core::einbettungstext_bauen(m.subject, *m.body_text, 2000), 5),
                    "queue");
        }
        pruefen(store::store_add_baseline_ids(s, "a", "INBOX", ids), "baseline ids");
        pruefen(store::store_set_sync_state(s, "a", "INBOX", "t" + std::to_string(von), 5),
                "state");
        pruefen(t.commit(), "commit");
    }
    pruefen(store::store_list_baseline_ids(s, "a", "INBOX"), "baseline lesen");
    pruefen(store::store_clear_baseline(s, "a", "INBOX"), "baseline weg");
    return Uhr::now() - t0;
}

// The store calls of a folder step that finds nothing new.
Uhr::duration roh_leerlauf(store::Store& s) {
    const auto t0 = Uhr::now();
    pruefen(store::store_get_sync_state(s, "a", "INBOX"), "state");
    pruefen(store::store_clear_sync_completed(s, "a", "INBOX"), "clear");
    pruefen(store::store_count_baseline_marker(s, "a", "INBOX"), "marker");
    pruefen(store::store_set_sync_state(s, "a", "INBOX", "t", 6), "state");
    pruefen(store::store_list_message_stubs(s, "a", "INBOX", 100), "stubs");
    pruefen(store::store_set_sync_completed_at(s, 6, "a", "INBOX"), "completed");
    return Uhr::now() - t0;
}

void zeile(const char* was, std::int64_t n, Uhr::duration lauf, Uhr::duration roh,
           const std::string& mehr) {
    std::printf("%-34s %8lld  %10.3f s  %10.3f s  %7.2fx  %s\n", was, static_cast<long long>(n),
                sekunden(lauf), sekunden(roh), sekunden(lauf) / std::max(1e-9, sekunden(roh)),
                mehr.c_str());
}

void abgleichen(const fs::path& ordner, std::int64_t n) {
    auto postfach = std::make_shared<sync::test::TestPostfach>();
    postfach->ordner_anlegen("INBOX", core::FolderRole::inbox, "Posteingang");
    postfach->ordner_anlegen("Papierkorb", core::FolderRole::trash);
    postfach->ordner_anlegen("Gesendet", core::FolderRole::sent);
    postfach->seitengroesse_setzen(kSeite);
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

std::vector<std::int64_t> groessen() {
    std::vector<std::int64_t> n;
    const char* env = std::getenv("KELVO_BENCH_NACHRICHTEN");
    std::stringstream ss(env ? env : "10000,100000");
    for (std::string teil; std::getline(ss, teil, ',');)
        if (!teil.empty()) n.push_back(std::stoll(teil));
    return n;
}

}  // namespace

int main() {
    const char* env = std::getenv("KELVO_BENCH_ORDNER");
    const fs::path ordner = env ? fs::path(env) : fs::temp_directory_path() / "kelvo-bench-app";
    fs::create_directories(ordner);
    std::printf("%-34s %8s  %12s  %12s  %8s\n", "", "Anzahl", "Abgleich", "Speicher roh", "Faktor");
    for (std::int64_t n : groessen()) abgleichen(ordner, n);
    fs::remove_all(ordner);
}
