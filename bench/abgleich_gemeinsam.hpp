#pragma once

// What the benchmarks of the sync engine and of the application's sync pass
// share: generated messages, a fresh tarvex.db, the raw store cost of the
// same writes (the store operations called directly, one transaction per
// page as the pass does), and the printed table: both sides in pairs of
// alternating order on equally fresh files (bench/paare.hpp).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/paare.hpp"
#include "core/backend.hpp"
#include "core/model.hpp"
#include "core/zitat.hpp"
#include "store/abgleich.hpp"
#include "store/konten.hpp"
#include "store/mail/einbettung.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"
#include "sync/ordner_abgleich.hpp"

namespace kelvo::bench {

namespace fs = std::filesystem;
using Uhr = std::chrono::steady_clock;

// Messages per page of the test mailbox and per raw transaction.
inline constexpr std::int64_t seite = 500;
// The program's name in failure lines; set by main.
inline const char* programm = "kelvo_bench";

[[noreturn]] inline void abbruch(const std::string& text) {
    std::fprintf(stderr, "%s: %s\n", programm, text.c_str());
    std::exit(1);
}

template <class T, class E>
T pruefen(std::expected<T, E> r, const char* was) {
    if (!r) abbruch(std::string(was) + ": " + r.error().text());
    if constexpr (!std::is_void_v<T>) return std::move(*r);
}

inline double sekunden(Uhr::duration d) { return std::chrono::duration<double>(d).count(); }

// Message number i of folder INBOX, the same for every run; `mit_zitat`
// appends a quoted part, which the embedding text leaves out.
inline core::Message nachricht(std::int64_t i, bool mit_zitat = false) {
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
    if (mit_zitat) text += "\n\nAm 1. März schrieb Anna:\n> Zitat aus der vorigen Nachricht\n";
    m.body_text = text;
    m.received_at = 1'600'000'000'000 + i * 60'000;
    m.is_read = z() % 3 != 0;
    return m;
}

// A new database file with the account "a".
inline store::Store frischer_speicher(const fs::path& datei) {
    for (const char* endung : {"", "-wal", "-shm"}) fs::remove(datei.string() + endung);
    auto s = pruefen(store::store_oeffnen(datei), "oeffnen");
    pruefen(store::store_add_account(s, "a", "A", "a@x.de", "imap"), "konto");
    return s;
}

// The store writes of a first pass over n messages, called directly.
inline Uhr::duration roh_erster_lauf(store::Store& s, std::int64_t n, bool mit_zitat = false) {
    const auto t0 = Uhr::now();
    pruefen(store::store_reset_baseline(s, "a", "INBOX"), "baseline");
    for (std::int64_t von = 0; von < n; von += seite) {
        auto t = pruefen(store::Transaktion::beginnen(s.db(), store::Transaktion::Art::Immediate),
                         "begin");
        std::vector<std::string> ids;
        for (std::int64_t i = von; i < std::min<std::int64_t>(n, von + seite); ++i) {
            auto m = nachricht(i, mit_zitat);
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
    // The end of the listing as the sync does it: the unlisted ids, the marker, then
    // the ids a piece at a time.
    pruefen(store::store_list_unlisted_message_ids(s, "a", "INBOX"), "ungelistet");
    pruefen(store::store_clear_baseline_marker(s, "a", "INBOX"), "marke weg");
    while (pruefen(store::store_clear_baseline_ids(s, "a", "INBOX", sync::GRUNDLINIE_JE_HALT),
                   "baseline weg") == sync::GRUNDLINIE_JE_HALT) {
    }
    return Uhr::now() - t0;
}

// The store calls of a folder step that finds nothing new.
inline Uhr::duration roh_leerlauf(store::Store& s, const std::string& ordner = "INBOX") {
    const auto t0 = Uhr::now();
    pruefen(store::store_get_sync_state(s, "a", ordner), "state");
    pruefen(store::store_clear_sync_completed(s, "a", ordner), "clear");
    pruefen(store::store_count_baseline_marker(s, "a", ordner), "marker");
    pruefen(store::store_set_sync_state(s, "a", ordner, "t", 6), "state");
    pruefen(store::store_list_message_stubs(s, "a", ordner, 100), "stubs");
    pruefen(store::store_set_sync_completed_at(s, 6, "a", ordner), "completed");
    return Uhr::now() - t0;
}

inline void kopfzeile() {
    std::printf("%-34s %8s  %12s  %12s  %8s\n", "", "Anzahl", "Abgleich", "Speicher roh", "Faktor");
}

// Pairs of the engine's run and the raw calls: KELVO_BENCH_PAARE, default 5.
inline int paare() { return paare_lesen("KELVO_BENCH_PAARE", 5); }

// The medians of both sides and the median of the per-pair ratio of ours
// over the raw calls.
inline void zeile(const char* was, std::int64_t n, const Paarung& p, const std::string& mehr) {
    std::printf("%-34s %8lld  %12s  %12s  %7.2fx  %s\n", was, static_cast<long long>(n),
                dauer(p.wir_median()).c_str(), dauer(p.sie_median()).c_str(), p.faktor(),
                mehr.c_str());
}

// KELVO_BENCH_NACHRICHTEN, default 10,000 and 100,000.
inline std::vector<std::int64_t> groessen() {
    std::vector<std::int64_t> n;
    const char* env = std::getenv("KELVO_BENCH_NACHRICHTEN");
    std::stringstream ss(env ? env : "10000,100000");
    for (std::string teil; std::getline(ss, teil, ',');)
        if (!teil.empty()) n.push_back(std::stoll(teil));
    return n;
}

// KELVO_BENCH_ORDNER, default a folder of that name in the temp directory.
inline fs::path arbeitsordner(const char* name) {
    const char* env = std::getenv("KELVO_BENCH_ORDNER");
    const fs::path ordner = env ? fs::path(env) : fs::temp_directory_path() / name;
    fs::create_directories(ordner);
    return ordner;
}

}  // namespace kelvo::bench
