// The sync engine against the in-memory test mailbox, on a tarvex.db file:
//   - the first collection pass of 10,000 and 100,000 messages (messages per
//     second, and the share of the time spent outside the provider, i.e. in
//     the store and the engine),
//   - a second pass without any change,
//   - the outbox executor working off 1,000 queued flag changes (runs of 50),
//   - 200 moves, each claimed with a synced commit, beside 200 flags (no claim).
// Each is printed beside the raw store cost of the same writes (the same
// store operations called directly, one transaction per page as the pass
// does), with the ratio of the two: the cost of the engine and the provider.
// Both sides run in KELVO_BENCH_PAARE pairs (default 5; 21 at least for the
// runs without change) of alternating order, each on an equally fresh file;
// the figures are medians.
//
// KELVO_BENCH_NACHRICHTEN=10000,100000 chooses the sizes; KELVO_BENCH_ORDNER
// the directory for the database files (default: the system's temp directory).

#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/abgleich_gemeinsam.hpp"
#include "core/backend.hpp"
#include "store/mail/outbox.hpp"
#include "sync/auftrag.hpp"
#include "sync/ordner_abgleich.hpp"
#include "sync/outbox.hpp"
#include "sync/test_postfach.hpp"

using namespace kelvo;
using namespace kelvo::bench;

namespace {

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

// Messages here carry a quoted part, as most mail does.
core::Message post(std::int64_t i) { return nachricht(i, true); }

// Seconds of `f`.
template <class F>
double zeit(F&& f) {
    const auto t0 = Uhr::now();
    f();
    return sekunden(Uhr::now() - t0);
}

void sammeln(const fs::path& ordner, std::int64_t n) {
    sync::test::TestPostfach postfach;
    postfach.ordner_anlegen("INBOX", core::FolderRole::inbox);
    postfach.seitengroesse_setzen(seite);
    for (std::int64_t i = 0; i < n; ++i) postfach.ablegen(post(i));
    Gemessen gemessen(postfach);

    // Each run on a new file; the last ones stay for the runs without change.
    const auto name = std::to_string(n);
    std::optional<store::Store> s, r;
    std::vector<double> aussen;
    auto erst = abwechselnd(
        paare(),
        [&] {
            s.reset();
            s.emplace(frischer_speicher(ordner / ("sync-" + name + ".db")));
            sync::Kontext ctx{"a", *s, gemessen};
            gemessen.zeit = {};
            const double t = zeit([&] {
                auto o = pruefen(sync::sync_folder_step(std::nullopt, ctx, "INBOX", 5, true),
                                 "erster lauf");
                if (o.stored != static_cast<std::uint64_t>(n)) abbruch("nicht alles gespeichert");
            });
            aussen.push_back(100.0 * (1.0 - sekunden(gemessen.zeit) / t));
            return t;
        },
        [&] {
            r.reset();
            r.emplace(frischer_speicher(ordner / ("roh-" + name + ".db")));
            return sekunden(roh_erster_lauf(*r, n, true));
        });
    std::ostringstream mehr;
    mehr.precision(0);
    mehr << std::fixed << n / erst.wir_median() << " Nachrichten/s, außerhalb des Anbieters "
         << median(aussen) << " %";
    zeile("erster Lauf", n, erst, mehr.str());

    std::vector<double> anbieter;
    std::int64_t jetzt = 6;
    auto leer = abwechselnd(
        std::max(paare(), 21),
        [&] {
            sync::Kontext ctx{"a", *s, gemessen};
            gemessen.zeit = {};
            const double t = zeit([&] {
                auto o = pruefen(sync::sync_folder_step(std::nullopt, ctx, "INBOX", jetzt++, true),
                                 "zweiter");
                if (o.stored != 0 || o.removed != 0) abbruch("zweiter Lauf änderte etwas");
            });
            anbieter.push_back(100.0 * sekunden(gemessen.zeit) / t);
            return t;
        },
        [&] { return sekunden(roh_leerlauf(*r)); });
    std::ostringstream mehr2;
    mehr2.precision(0);
    mehr2 << std::fixed << "Anbieter " << median(anbieter) << " %";
    zeile("zweiter Lauf ohne Änderung", n, leer, mehr2.str());
}

void postausgang(const fs::path& ordner) {
    constexpr int kAuftraege = 1'000;
    sync::test::TestPostfach postfach;
    postfach.ordner_anlegen("INBOX", core::FolderRole::inbox);
    for (int i = 0; i < kAuftraege; ++i) postfach.ablegen(post(i));
    // A new file with every order queued, not timed.
    const auto vorbereiten = [&](const char* datei) {
        auto s = frischer_speicher(ordner / datei);
        for (int i = 0; i < kAuftraege; ++i) {
            const core::Mutation m = core::mutation::Flag{nachricht(i).id, true};
            pruefen(sync::outbox_mutation_einreihen(s, sync::art::stern, "a", m, i), "einreihen");
        }
        return s;
    };

    auto p = abwechselnd(
        paare(),
        [&] {
            auto s = vorbereiten("outbox.db");
            sync::Kontext ctx{"a", s, postfach};
            return zeit([&] {
                std::uint64_t erledigt = 0;
                for (int lauf = 0; lauf < kAuftraege / 50; ++lauf)
                    erledigt += pruefen(sync::reconcile_outbox(ctx, 100, 50), "ausfuehren").done;
                if (erledigt != kAuftraege) abbruch("nicht alle Aufträge erledigt");
            });
        },
        [&] {
            // The store's side of each order: re-read, follow moves, complete.
            auto r = vorbereiten("outbox-roh.db");
            return zeit([&] {
                for (int lauf = 0; lauf < kAuftraege / 50; ++lauf) {
                    auto stapel = pruefen(store::store_next_outbox_batch(r, "a", 50, 5), "stapel");
                    for (const auto& z : stapel) {
                        pruefen(store::store_get_pending_outbox_payload(r, "a", z.client_token, 5),
                                "lesen");
                        pruefen(store::store_follow_completed_moves(r, "a", nachricht(0).id),
                                "folgen");
                        pruefen(store::store_complete_outbox_entry(r, z.client_token, 100,
                                                                   std::nullopt),
                                "erledigen");
                    }
                    pruefen(store::store_get_account_setting(r, "a", "outbox_recovery_after"),
                            "erholung");
                    pruefen(store::store_list_stuck_outbox_orders(r, "a", 5), "haengend");
                    pruefen(store::store_count_failed_outbox(r, "a", 5), "zaehlen");
                }
            });
        });
    std::ostringstream mehr;
    mehr.precision(0);
    mehr << std::fixed << kAuftraege / p.wir_median() << " Aufträge/s";
    zeile("Postausgang: Merker setzen", kAuftraege, p, mehr.str());
}

// A claimed order (a move: its claim is synced to disk before the provider
// call) beside an unclaimed one (a flag, no sync), as many of each, both on
// a tarvex.db file; the ratio is the price of the durable claim.
void anspruch(const fs::path& ordner) {
    constexpr int kAuftraege = 200;
    const auto laufen = [&](const char* datei, auto auftrag) {
        sync::test::TestPostfach postfach;
        postfach.ordner_anlegen("INBOX", core::FolderRole::inbox);
        postfach.ordner_anlegen("Archiv", core::FolderRole::archive);
        for (int i = 0; i < kAuftraege; ++i) postfach.ablegen(post(i));
        auto s = frischer_speicher(ordner / datei);
        for (int i = 0; i < kAuftraege; ++i)
            pruefen(sync::outbox_mutation_einreihen(s, "x", "a", auftrag(i), i), "einreihen");
        sync::Kontext ctx{"a", s, postfach};
        return zeit([&] {
            std::uint64_t erledigt = 0;
            while (erledigt < kAuftraege) {
                const auto n = pruefen(sync::reconcile_outbox(ctx, 100, 50), "ausfuehren").done;
                if (n == 0) abbruch("Aufträge bleiben liegen");
                erledigt += n;
            }
        });
    };
    auto p = abwechselnd(
        paare(),
        [&] {
            return laufen("anspruch-zug.db", [](int i) -> core::Mutation {
                return core::mutation::Move{nachricht(i).id, "Archiv"};
            });
        },
        [&] {
            return laufen("anspruch-merker.db", [](int i) -> core::Mutation {
                return core::mutation::Flag{nachricht(i).id, true};
            });
        });
    std::ostringstream mehr;
    mehr.precision(2);
    mehr << std::fixed << 1000.0 * p.wir_median() / kAuftraege << " ms je Verschieben, "
         << 1000.0 * p.sie_median() / kAuftraege << " ms je Merker (ohne Anspruch)";
    zeile("Postausgang: gesicherter Anspruch", kAuftraege, p, mehr.str());
}

}  // namespace

int main() {
    programm = "kelvo_bench_sync";
    const fs::path ordner = arbeitsordner("kelvo-bench-sync");
    kopfzeile();
    for (std::int64_t n : groessen()) sammeln(ordner, n);
    postausgang(ordner);
    anspruch(ordner);
    fs::remove_all(ordner);
}
