// The sync engine against the in-memory test mailbox, on a tarvex.db file:
//   - the first collection pass of 10,000 and 100,000 messages (messages per
//     second, and the share of the time spent outside the provider, i.e. in
//     the store and the engine),
//   - a second pass without any change,
//   - the outbox executor working off 1,000 queued flag changes (runs of 50).
// Each is printed beside the raw store cost of the same writes (the same
// store operations called directly, one transaction per page as the pass
// does), with the ratio of the two: the cost of the engine and the provider.
//
// KELVO_BENCH_NACHRICHTEN=10000,100000 chooses the sizes; KELVO_BENCH_ORDNER
// the directory for the database files (default: the system's temp directory).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/backend.hpp"
#include "core/zitat.hpp"
#include "store/abgleich.hpp"
#include "store/einbettung.hpp"
#include "store/konten.hpp"
#include "store/nachrichten.hpp"
#include "store/outbox.hpp"
#include "store/sqlite.hpp"
#include "store/store.hpp"
#include "sync/auftrag.hpp"
#include "sync/ordner_abgleich.hpp"
#include "sync/outbox.hpp"
#include "sync/test_postfach.hpp"

namespace fs = std::filesystem;
using namespace kelvo;
using Uhr = std::chrono::steady_clock;

namespace {

constexpr std::size_t kSeite = 500;

[[noreturn]] void abbruch(const std::string& text) {
    std::fprintf(stderr, "kelvo_bench_sync: %s\n", text.c_str());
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
    text += "\n\nAm 1. März schrieb Anna:\n> Zitat aus der vorigen Nachricht\n";
    m.body_text = text;
    m.received_at = 1'600'000'000'000 + i * 60'000;
    m.is_read = z() % 3 != 0;
    return m;
}

// Counts the time the engine spends waiting for the provider.
class Gemessen final : public core::Backend {
  public:
    explicit Gemessen(core::Backend& innen) : innen_(innen) {}
    Uhr::duration zeit{};

    template <class F>
    std::invoke_result_t<F> messen(F&& f) {
        const auto t0 = Uhr::now();
        auto r = f();
        zeit += Uhr::now() - t0;
        return r;
    }

    core::Faehigkeiten capabilities() const override { return innen_.capabilities(); }
    core::BackendResult<std::vector<core::Folder>> list_folders() override {
        return messen([&] { return innen_.list_folders(); });
    }
    core::BackendResult<core::SyncBatch> sync_folder(std::string_view f,
                                                     core::SyncAnfrage a) override {
        return messen([&] { return innen_.sync_folder(f, std::move(a)); });
    }
    core::BackendResult<std::vector<core::Item>> fetch_message(
        const std::vector<std::string>& ids) override {
        return messen([&] { return innen_.fetch_message(ids); });
    }
    core::BackendResult<std::vector<core::MutationOutcome>> apply_mutation(
        std::vector<core::Mutation> m) override {
        return messen([&] { return innen_.apply_mutation(std::move(m)); });
    }
    core::BackendResult<std::unique_ptr<core::ChangeSignal>> watch_changes(
        std::string_view f) override {
        return innen_.watch_changes(f);
    }

  private:
    core::Backend& innen_;
};

store::Store frischer_speicher(const fs::path& ordner, const std::string& name) {
    const auto datei = ordner / name;
    for (const char* endung : {"", "-wal", "-shm"}) fs::remove(datei.string() + endung);
    auto s = pruefen(store::store_oeffnen(datei), "oeffnen");
    pruefen(store::store_add_account(s, "a", "A", "a@x.de", "imap"), "konto");
    return s;
}

// The same store writes as a first pass, called directly.
Uhr::duration roh_erster_lauf(store::Store& s, std::int64_t n) {
    const auto t0 = Uhr::now();
    pruefen(store::store_reset_baseline(s, "a", "INBOX"), "baseline");
    for (std::int64_t von = 0; von < n; von += kSeite) {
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

// The store calls of a pass that finds nothing new.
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
    std::printf("%-34s %8lld  %10.3f s  %10.3f s  %6.2fx  %s\n", was, static_cast<long long>(n),
                sekunden(lauf), sekunden(roh), sekunden(lauf) / std::max(1e-9, sekunden(roh)),
                mehr.c_str());
}

void sammeln(const fs::path& ordner, std::int64_t n) {
    sync::test::TestPostfach postfach;
    postfach.ordner_anlegen("INBOX", core::FolderRole::inbox);
    postfach.seitengroesse_setzen(kSeite);
    for (std::int64_t i = 0; i < n; ++i) postfach.ablegen(nachricht(i));
    Gemessen gemessen(postfach);

    auto s = frischer_speicher(ordner, "sync-" + std::to_string(n) + ".db");
    sync::Kontext ctx{"a", s, gemessen};
    auto t0 = Uhr::now();
    auto erste =
        pruefen(sync::sync_folder_step(std::nullopt, ctx, "INBOX", 5, true), "erster lauf");
    const auto lauf = Uhr::now() - t0;
    if (erste.stored != static_cast<std::uint64_t>(n)) abbruch("nicht alles gespeichert");

    auto r = frischer_speicher(ordner, "roh-" + std::to_string(n) + ".db");
    const auto roh = roh_erster_lauf(r, n);

    std::ostringstream mehr;
    mehr.precision(0);
    mehr << std::fixed << n / sekunden(lauf) << " Nachrichten/s, außerhalb des Anbieters "
         << 100.0 * (1.0 - sekunden(gemessen.zeit) / sekunden(lauf)) << " %";
    zeile("erster Lauf", n, lauf, roh, mehr.str());

    gemessen.zeit = {};
    t0 = Uhr::now();
    auto zweite = pruefen(sync::sync_folder_step(std::nullopt, ctx, "INBOX", 6, true), "zweiter");
    const auto leer = Uhr::now() - t0;
    if (zweite.stored != 0 || zweite.removed != 0) abbruch("zweiter Lauf änderte etwas");
    std::ostringstream mehr2;
    mehr2.precision(0);
    mehr2 << std::fixed << "Anbieter " << 100.0 * sekunden(gemessen.zeit) / sekunden(leer) << " %";
    zeile("zweiter Lauf ohne Änderung", n, leer, roh_leerlauf(r), mehr2.str());
}

void postausgang(const fs::path& ordner) {
    constexpr int kAuftraege = 1'000;
    sync::test::TestPostfach postfach;
    postfach.ordner_anlegen("INBOX", core::FolderRole::inbox);
    for (int i = 0; i < kAuftraege; ++i) postfach.ablegen(nachricht(i));

    auto s = frischer_speicher(ordner, "outbox.db");
    auto r = frischer_speicher(ordner, "outbox-roh.db");
    std::vector<std::string> roh_tokens;
    for (int i = 0; i < kAuftraege; ++i) {
        const core::Mutation m = core::mutation::Flag{nachricht(i).id, true};
        pruefen(sync::outbox_mutation_einreihen(s, sync::art::stern, "a", m, i), "einreihen");
        roh_tokens.push_back(
            pruefen(sync::outbox_mutation_einreihen(r, sync::art::stern, "a", m, i), "einreihen"));
    }

    sync::Kontext ctx{"a", s, postfach};
    const auto t0 = Uhr::now();
    std::uint64_t erledigt = 0;
    for (int lauf = 0; lauf < kAuftraege / 50; ++lauf)
        erledigt += pruefen(sync::reconcile_outbox(ctx, 100, 50), "ausfuehren").done;
    const auto lauf = Uhr::now() - t0;
    if (erledigt != kAuftraege) abbruch("nicht alle Aufträge erledigt");

    // The store's side of each order: re-read, follow moves, complete.
    const auto t1 = Uhr::now();
    for (int lauf = 0; lauf < kAuftraege / 50; ++lauf) {
        auto stapel = pruefen(store::store_next_outbox_batch(r, "a", 50, 5), "stapel");
        for (const auto& z : stapel) {
            pruefen(store::store_get_pending_outbox_payload(r, "a", z.client_token, 5), "lesen");
            pruefen(store::store_follow_completed_moves(r, "a", nachricht(0).id), "folgen");
            pruefen(store::store_complete_outbox_entry(r, z.client_token, 100, std::nullopt),
                    "erledigen");
        }
        pruefen(store::store_get_account_setting(r, "a", "outbox_recovery_after"), "erholung");
        pruefen(store::store_list_stuck_outbox_orders(r, "a", 5), "haengend");
        pruefen(store::store_count_failed_outbox(r, "a", 5), "zaehlen");
    }
    const auto roh = Uhr::now() - t1;
    std::ostringstream mehr;
    mehr.precision(0);
    mehr << std::fixed << kAuftraege / sekunden(lauf) << " Aufträge/s";
    zeile("Postausgang: Merker setzen", kAuftraege, lauf, roh, mehr.str());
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
    const fs::path ordner = env ? fs::path(env) : fs::temp_directory_path() / "kelvo-bench-sync";
    fs::create_directories(ordner);
    std::printf("%-34s %8s  %12s  %12s  %7s\n", "", "Anzahl", "Abgleich", "Speicher roh", "Faktor");
    for (std::int64_t n : groessen()) sammeln(ordner, n);
    postausgang(ordner);
    fs::remove_all(ordner);
}
