#include "sync/outbox.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>

#include "store/konten.hpp"
#include "store/mail/outbox.hpp"
#include "store/test_synczaehler.hpp"
#include "sync/auftrag.hpp"
#include "sync/postausgang.hpp"
#include "sync/test_hilfen.hpp"

namespace kelvo::sync {
namespace {

using test::Op;
using test::post;
using test::Umgebung;
namespace mu = core::mutation;
using core::BackendError;

constexpr std::string_view BEGONNEN =
    "Ausführung begonnen; Ergebnis noch nicht bestätigt. Vor erneutem Versand beim Anbieter "
    "prüfen.";

std::string einreihen(store::Store& s, const core::Mutation& m, std::int64_t wann = 10,
                      std::string_view konto = "a") {
    auto t = outbox_mutation_einreihen(s, "x", konto, m, wann);
    EXPECT_TRUE(t);
    return t ? *t : std::string{};
}

OutboxSummary ausfuehren(Kontext& ctx, std::int64_t now = 50'000, std::uint32_t limit = 50) {
    auto r = reconcile_outbox(ctx, now, limit);
    EXPECT_TRUE(r) << (r ? "" : r.error().text());
    return r ? *r : OutboxSummary{};
}

struct Zeile {
    std::int64_t attempts;
    std::string last_error;
    std::string done_at;
    std::string new_id;
    std::string payload;
};

Zeile zeile(Umgebung& u, const std::string& token) {
    const std::string w = " FROM outbox WHERE client_token='" + token + "'";
    return {u.zahl("SELECT attempts" + w), u.text("SELECT last_error" + w),
            u.text("SELECT done_at" + w), u.text("SELECT new_id" + w),
            u.text("SELECT payload" + w)};
}

Auftragstexte titel(std::string_view) { return {"Titel", "", ""}; }

TEST(OutboxExecutor, NothingQueuedAsksNoProvider) {
    Umgebung u;
    const auto t = einreihen(u.store, mu::Flag{"m1", true});
    ASSERT_TRUE(store::store_set_outbox_attempts(u.store, t, "nein", 5));
    EXPECT_EQ(ausfuehren(u.ctx), (OutboxSummary{0, 0, 1}));
    EXPECT_EQ(u.postfach.aufrufe(Op::apply_mutation), 0);
    EXPECT_EQ(u.postfach.aufrufe(Op::fetch_message), 0);
}

// How one failure of a background order counts, and what it leaves in the row.
TEST(OutboxExecutor, FailuresOfBackgroundOrders) {
    const struct {
        const char* name;
        std::function<void(test::TestPostfach&)> fehler;
        std::uint64_t deferred, failed;
        std::int64_t attempts;
        const char* last_error;
    } rows[] = {
        {"network", [](auto& p) { p.fehler(Op::apply_mutation, BackendError::network("weg")); }, 1,
         0, 1, "Netzwerkfehler: weg"},
        {"timeout", [](auto& p) { p.fehler(Op::apply_mutation, BackendError::timeout(30'000)); }, 1,
         0, 1, "Zeitüberschreitung nach 30000 ms"},
        {"server 503",
         [](auto& p) { p.fehler(Op::apply_mutation, BackendError::server(503, "voll")); }, 1, 0, 1,
         "Der Server meldet einen Fehler (503): voll"},
        {"server 404",
         [](auto& p) { p.fehler(Op::apply_mutation, BackendError::server(404, "weg")); }, 0, 1, 5,
         "Der Server meldet einen Fehler (404): weg"},
        {"unavailable",
         [](auto& p) { p.fehler(Op::apply_mutation, BackendError::unavailable("Graph", 503)); }, 1,
         0, 1,
         "Graph antwortet gerade nicht (503). Kelvo versucht es beim nächsten Abgleich erneut."},
        {"rate limited",
         [](auto& p) { p.fehler(Op::apply_mutation, BackendError::rate_limited(30)); }, 1, 0, 1,
         "Zu viele Anfragen, frühestens in 30 s erneut"},
        {"sign-in required",
         [](auto& p) { p.fehler(Op::apply_mutation, BackendError::auth("abgelaufen")); }, 0, 1, 5,
         "Anmeldung erforderlich: abgelaufen"},
        {"not found", [](auto& p) { p.fehler(Op::apply_mutation, BackendError::not_found("m1")); },
         0, 1, 5, "Nicht gefunden: m1"},
        {"outcome retryable",
         [](auto& p) {
             p.ergebnisse({core::outcome::Failed{"Später bitte", 1}});
         },
         1, 0, 1, "Später bitte"},
        {"outcome final",
         [](auto& p) {
             p.ergebnisse({core::outcome::Failed{"Nein", 0}});
         },
         0, 1, 5, "Nein"},
        {"empty answer", [](auto& p) { p.ergebnisse({}); }, 0, 1, 5,
         "Adapter lieferte kein Ergebnis. Vor einer Wiederholung den Ausgang prüfen."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Umgebung u;
        u.postfach.ablegen(post("m1"));
        const auto t = einreihen(u.store, mu::Flag{"m1", true});
        r.fehler(u.postfach);
        const auto s = ausfuehren(u.ctx);
        EXPECT_EQ(s, (OutboxSummary{0, r.deferred, r.failed}));
        const auto z = zeile(u, t);
        EXPECT_EQ(z.attempts, r.attempts);
        EXPECT_EQ(z.last_error, r.last_error);
        EXPECT_EQ(z.done_at, "NULL");
        EXPECT_FALSE(u.postfach.nachricht("m1")->is_flagged);
    }
}

TEST(OutboxExecutor, TransientFailureIsRetriedUpToFiveAttempts) {
    Umgebung u;
    u.postfach.ablegen(post("m1"));
    const auto t = einreihen(u.store, mu::MarkRead{"m1", true});
    u.postfach.fehler(Op::apply_mutation, BackendError::network("weg"), 5);
    std::int64_t jetzt = 50'000;
    for (std::uint32_t lauf = 1; lauf <= 4; ++lauf) {
        EXPECT_EQ(ausfuehren(u.ctx, jetzt), (OutboxSummary{0, 1, 0})) << lauf;
        EXPECT_EQ(zeile(u, t).attempts, lauf);
        // Runs close behind (one after each click) leave it waiting.
        const std::int64_t frei = jetzt + postausgang_wartezeit_ms(lauf);
        EXPECT_EQ(ausfuehren(u.ctx, frei - 1), (OutboxSummary{0, 0, 0})) << lauf;
        EXPECT_EQ(zeile(u, t).attempts, lauf);
        jetzt = frei;
    }
    EXPECT_EQ(ausfuehren(u.ctx, jetzt), (OutboxSummary{0, 0, 1}));
    EXPECT_EQ(zeile(u, t).attempts, 5);
    EXPECT_EQ(ausfuehren(u.ctx, jetzt + 3'600'000), (OutboxSummary{0, 0, 1}));
    EXPECT_EQ(u.postfach.aufrufe(Op::apply_mutation), 5);

    // The user puts it back; the provider works again.
    ASSERT_EQ(*store::store_discard_or_retry_outbox_entry(u.store, "a", t, true), 1);
    EXPECT_EQ(ausfuehren(u.ctx, 60'000), (OutboxSummary{1, 0, 0}));
    EXPECT_EQ(zeile(u, t).done_at, "60000");
    EXPECT_TRUE(u.postfach.nachricht("m1")->is_read);
}

// A claimed order, how its provider call fails, and the text it leaves.
struct Fehlschlag {
    const char* name;
    core::Mutation m;
    std::function<void(test::TestPostfach&)> fehler;
    const char* last_error;
};

// A move, a draft and a send whose call began are never repeated by the executor.
TEST(OutboxExecutor, ClaimedOrdersAreNotRepeated) {
    const Fehlschlag rows[] = {
        {"send, network error", mu::Send{"kp-1", {'x'}},
         [](auto& p) { p.fehler(Op::apply_mutation, BackendError::network("weg")); },
         "Netzwerkfehler: weg – Nicht automatisch wiederholt. Ergebnis beim Anbieter prüfen."},
        {"send, answer lost after sending", mu::Send{"kp-1", {'x'}},
         [](auto& p) { p.antwort_verlieren(Op::apply_mutation, BackendError::timeout(60'000)); },
         "Zeitüberschreitung nach 60000 ms – Nicht automatisch wiederholt. Ergebnis beim "
         "Anbieter prüfen."},
        {"draft, retryable outcome", mu::SaveDraft{"kp-entwurf-1", {'x'}},
         [](auto& p) {
             p.ergebnisse({core::outcome::Failed{"Später", 1}});
         },
         "Später – Nicht automatisch wiederholt. Ergebnis beim Anbieter prüfen."},
        {"move, server error 500", mu::Move{"m1", "Archiv"},
         [](auto& p) { p.fehler(Op::apply_mutation, BackendError::server(500, "intern")); },
         "Der Server meldet einen Fehler (500): intern – Nicht automatisch wiederholt. Ergebnis "
         "beim Anbieter prüfen."},
        // Without an answer the outcome is as open as after a lost one.
        {"send, empty answer", mu::Send{"kp-1", {'x'}}, [](auto& p) { p.ergebnisse({}); },
         "Adapter lieferte kein Ergebnis. Vor einer Wiederholung den Ausgang prüfen. – Nicht "
         "automatisch wiederholt. Ergebnis beim Anbieter prüfen."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Umgebung u;
        u.postfach.ablegen(post("m1"));
        const auto t = einreihen(u.store, r.m);
        r.fehler(u.postfach);
        EXPECT_EQ(ausfuehren(u.ctx), (OutboxSummary{0, 0, 1}));
        EXPECT_EQ(ausfuehren(u.ctx), (OutboxSummary{0, 0, 1}));
        EXPECT_EQ(u.postfach.aufrufe(Op::apply_mutation), 1);
        const auto z = zeile(u, t);
        EXPECT_EQ(z.attempts, 5);
        EXPECT_EQ(z.last_error, r.last_error);
        // Neither the user's retry nor a discard may touch it: it needs a look at the provider.
        EXPECT_EQ(*store::store_discard_or_retry_outbox_entry(u.store, "a", t, true), 0);
        EXPECT_EQ(*store::store_discard_or_retry_outbox_entry(u.store, "a", t, false), 0);
    }
}

// The provider proves the request never reached the server (no connection,
// sign-in refused): a claim is let go, and the order runs again like any
// pending one, with no attempt spent.
TEST(OutboxExecutor, ClaimedOrderThatNeverReachedTheServerIsReleased) {
    const auto nie = [](BackendError e) { return std::move(e).vor_dem_senden(); };
    const Fehlschlag rows[] = {
        {"move, connection refused", mu::Move{"m1", "Archiv"},
         [&](auto& p) { p.fehler(Op::apply_mutation, nie(BackendError::network("abgewiesen"))); },
         "Netzwerkfehler: abgewiesen"},
        {"move, outcome before sending", mu::Move{"m1", "Archiv"},
         [](auto& p) {
             p.ergebnisse({core::outcome::Failed{"Keine Verbindung", 0, true}});
         },
         "Keine Verbindung"},
        {"draft, sign-in refused", mu::SaveDraft{"kp-entwurf-1", {'x'}},
         [&](auto& p) { p.fehler(Op::apply_mutation, nie(BackendError::auth("abgelehnt"))); },
         "Anmeldung erforderlich: abgelehnt"},
        {"flag, connection refused", mu::Flag{"m1", true},
         [&](auto& p) { p.fehler(Op::apply_mutation, nie(BackendError::network("abgewiesen"))); },
         "Netzwerkfehler: abgewiesen"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Umgebung u;
        u.postfach.ablegen(post("m1"));
        u.postfach.ordner_anlegen("Archiv");
        const auto t = einreihen(u.store, r.m);
        r.fehler(u.postfach);
        EXPECT_EQ(ausfuehren(u.ctx), (OutboxSummary{0, 1, 0}));
        const auto z = zeile(u, t);
        EXPECT_EQ(z.attempts, 0);
        EXPECT_EQ(z.last_error, r.last_error);
        EXPECT_EQ(ausfuehren(u.ctx, 60'000).done, 1u);
        EXPECT_EQ(zeile(u, t).done_at, "60000");
        EXPECT_EQ(u.postfach.aufrufe(Op::apply_mutation), 2);
    }

    // However many runs find the server away, none blocks the order; with
    // nothing in doubt the user may still drop it.
    Umgebung u;
    u.postfach.ablegen(post("m1"));
    const auto t = einreihen(u.store, mu::Move{"m1", "Archiv"});
    u.postfach.fehler(Op::apply_mutation, nie(BackendError::network("abgewiesen")), 8);
    for (int lauf = 1; lauf <= 8; ++lauf) EXPECT_EQ(ausfuehren(u.ctx), (OutboxSummary{0, 1, 0}));
    EXPECT_EQ(zeile(u, t).attempts, 0);
    EXPECT_EQ(*store::store_discard_or_retry_outbox_entry(u.store, "a", t, false), 1);
}

// A fresh tarvex.db file with account "a" in a folder of its own.
struct Datei {
    std::filesystem::path ordner;
    std::filesystem::path pfad;
    explicit Datei(const std::string& name)
        : ordner(std::filesystem::temp_directory_path() /
                 ("kelvo-sync-" + std::to_string(::getpid()) + "-" + name)),
          pfad(ordner / "tarvex.db") {
        std::filesystem::remove_all(ordner);
        std::filesystem::create_directories(ordner);
        auto s = store::store_oeffnen(pfad);
        EXPECT_TRUE(s);
        if (s) {
            EXPECT_TRUE(store::store_add_account(*s, "a", "A", "a@x.de", "imap"));
        }
    }
    ~Datei() { std::filesystem::remove_all(ordner); }
};

// After a power loss the claim must still be there, or the next start sends
// again: its commit is synced before the provider is called, and so is the
// result, or the order would stay unconfirmed for good. An order whose
// repetition is harmless costs no sync at all.
TEST(OutboxExecutor, ClaimIsSyncedBeforeTheCall) {
    store::test::synczaehler_einschalten();
    const struct {
        const char* name;
        core::Mutation m;
        bool gesichert;
    } rows[] = {
        {"move", mu::Move{"m1", "Archiv"}, true},
        {"send", mu::Send{"kp-1", {'x'}}, true},
        {"draft", mu::SaveDraft{"kp-entwurf-1", {'x'}}, true},
        {"flag", mu::Flag{"m1", true}, false},
        {"delete", mu::Delete{"m1"}, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Datei d(r.name);
        auto s = store::store_oeffnen(d.pfad);
        ASSERT_TRUE(s);
        test::TestPostfach p;
        test::standardordner_anlegen(p);
        p.ablegen(post("m1"));
        Kontext ctx{"a", *s, p};
        einreihen(*s, r.m);

        const std::uint64_t vorher = store::test::syncs();
        std::uint64_t beim_aufruf = 0;
        p.vor_aufruf(Op::apply_mutation, [&](const auto&) { beim_aufruf = store::test::syncs(); });
        EXPECT_EQ(ausfuehren(ctx).done, 1u);
        if (r.gesichert) {
            EXPECT_GT(beim_aufruf, vorher);
            EXPECT_GT(store::test::syncs(), beim_aufruf) << "the completion too";
        } else {
            EXPECT_EQ(store::test::syncs(), vorher);
        }
        // Everything after the claim is back to the store's normal level.
        const std::uint64_t danach = store::test::syncs();
        ASSERT_TRUE(store::store_set_account_setting(*s, "a", "x", "1"));
        EXPECT_EQ(store::test::syncs(), danach);
    }
}

// The test mailbox behind a send journal whose state the test sets.
class MitJournal final : public core::Backend, public core::Versandjournal {
  public:
    explicit MitJournal(test::TestPostfach& p) : p_(p) {}
    core::Versandstand stand = core::Versandstand::unbekannt;

    [[nodiscard]] core::Faehigkeiten capabilities() const override { return p_.capabilities(); }
    core::BackendResult<std::vector<core::Folder>> list_folders() override {
        return p_.list_folders();
    }
    core::BackendResult<core::SyncBatch> sync_folder(std::string_view f,
                                                     core::SyncAnfrage a) override {
        return p_.sync_folder(f, std::move(a));
    }
    core::BackendResult<std::vector<core::Item>> fetch_message(
        const std::vector<std::string>& ids) override {
        return p_.fetch_message(ids);
    }
    core::BackendResult<std::vector<core::MutationOutcome>> apply_mutation(
        std::vector<core::Mutation> m) override {
        return p_.apply_mutation(std::move(m));
    }
    core::BackendResult<std::unique_ptr<core::ChangeSignal>> watch_changes(
        std::string_view f) override {
        return p_.watch_changes(f);
    }
    [[nodiscard]] bool can_rename_note_folders() const override { return false; }
    [[nodiscard]] core::Versandstand versandstand(const mu::Send&) const override { return stand; }

  private:
    test::TestPostfach& p_;
};

// A store (a file of its own, or one given) and the test mailbox behind a send journal.
struct Journalumgebung {
    explicit Journalumgebung(const std::string& name)
        : d(std::in_place, name), s(store::store_oeffnen(d->pfad).value()) {
        test::standardordner_anlegen(p);
    }
    explicit Journalumgebung(store::Store vorhanden) : s(std::move(vorhanden)) {
        test::standardordner_anlegen(p);
    }
    std::optional<Datei> d;
    store::Store s;
    test::TestPostfach p;
    MitJournal j{p};
    Kontext ctx{"a", s, j};
};

// A send claimed by a run that ended before its provider wrote the first
// journal entry has provably not left: the next run lets it go and sends it
// in the same flush. So does one whose entry shows no step with an open
// outcome, also after a failure recorded as unconfirmed. One with any other
// entry keeps waiting for the user, and so does one whose journal cannot say.
// The release after a failure that never reached the server is synced like
// the claim, or a power loss would bring the claim back.
TEST(OutboxExecutor, ClaimedSendWithoutJournalEntryIsReleased) {
    store::test::synczaehler_einschalten();
    const auto stand = [](store::Store& s, const std::string& t) {
        return store::test::text(s,
                                 "SELECT attempts || '|' || last_error FROM outbox WHERE "
                                 "client_token='" +
                                     t + "'");
    };
    const std::string unbestaetigt = "Zeitlimit" + std::string(POSTAUSGANG_NICHT_WIEDERHOLT);
    const struct {
        const char* name;
        core::Versandstand stand;
        bool nach_fehler;  // blocked as unconfirmed instead of left claimed
        std::uint64_t erledigt;
        int aufrufe;
    } rows[] = {
        {"no entry", core::Versandstand::unbekannt, false, 1, 1},
        {"no entry after a failure", core::Versandstand::unbekannt, true, 0, 0},
        {"nothing open", core::Versandstand::fortsetzbar, false, 1, 1},
        {"nothing open after a failure", core::Versandstand::fortsetzbar, true, 1, 1},
        {"begun", core::Versandstand::begonnen, false, 0, 0},
        {"begun after a failure", core::Versandstand::begonnen, true, 0, 0},
    };
    int nr = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Journalumgebung u("freigabe-" + std::to_string(++nr));
        u.j.stand = r.stand;
        const auto t = einreihen(u.s, mu::Send{"kp-1", {'x'}});
        ASSERT_EQ(*store::store_mark_outbox_started(u.s, "a", t, POSTAUSGANG_VERSUCHE), 1);
        const std::string vorher = r.nach_fehler ? unbestaetigt : std::string(BEGONNEN);
        if (r.nach_fehler) {
            ASSERT_TRUE(store::store_set_outbox_attempts(u.s, t, vorher, POSTAUSGANG_VERSUCHE));
        }
        EXPECT_EQ(ausfuehren(u.ctx).done, r.erledigt);
        EXPECT_EQ(u.p.aufrufe(Op::apply_mutation), r.aufrufe);
        EXPECT_EQ(u.p.gesendet().size(), r.erledigt);
        if (r.erledigt == 0) {
            EXPECT_EQ(stand(u.s, t), "5|" + vorher);
        }
    }

    Datei d("freigabe-gesichert");
    auto s = store::store_oeffnen(d.pfad);
    ASSERT_TRUE(s);
    test::TestPostfach p;
    MitJournal j(p);
    Kontext ctx{"a", *s, j};
    const auto t = einreihen(*s, mu::Send{"kp-2", {'x'}});
    p.ergebnisse({core::outcome::Failed{"SMTP-Verbindung gescheitert", 0, true}});
    std::uint64_t beim_aufruf = 0;
    p.vor_aufruf(Op::apply_mutation, [&](const auto&) { beim_aufruf = store::test::syncs(); });
    EXPECT_EQ(ausfuehren(ctx), (OutboxSummary{0, 1, 0}));
    EXPECT_GT(store::test::syncs(), beim_aufruf);
    EXPECT_EQ(stand(*s, t), "0|SMTP-Verbindung gescheitert");
}

// A blocked send with no journal entry is let go by the kind its failure was
// stored with, whatever its words: the provider's own journal failed before
// the first byte, so nothing went out. A server's text in the journal's words
// keeps it waiting for the user.
TEST(OutboxExecutor, ABlockedSendIsReleasedByTheStoredJournalKind) {
    const struct {
        const char* name;
        std::function<void(test::TestPostfach&)> antwort;
        const char* gespeichert;
        std::uint64_t danach_gesendet;
    } rows[] = {
        {"journal error",
         [](auto& p) {
             p.fehler(Op::apply_mutation,
                      BackendError::journalfehler("Auf dem Datenträger ist kein Platz mehr"));
         },
         "1", 1},
        {"journal failure as the outcome",
         [](auto& p) {
             core::outcome::Failed f{"Versandjournal: Eingabe-/Ausgabefehler", 0, false};
             f.journal = true;
             p.ergebnisse({f});
         },
         "1", 1},
        {"server text in the journal's words",
         [](auto& p) {
             p.ergebnisse({core::outcome::Failed{"Versandjournal: voll", 0, false}});
         },
         "0", 0},
        {"server error in the journal's words",
         [](auto& p) { p.fehler(Op::apply_mutation, BackendError::other("Versandjournal: voll")); },
         "0", 0},
    };
    int nr = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Journalumgebung u("journalart-" + std::to_string(++nr));
        const auto t = einreihen(u.s, mu::Send{"kp-1", {'x'}});
        r.antwort(u.p);
        EXPECT_EQ(ausfuehren(u.ctx).done, 0u);
        const std::string w = " FROM outbox WHERE client_token='" + t + "'";
        EXPECT_EQ(store::test::text(u.s, "SELECT attempts" + w), "5");
        EXPECT_EQ(store::test::text(u.s, "SELECT last_error_journal" + w), r.gespeichert);
        EXPECT_EQ(ausfuehren(u.ctx).done, r.danach_gesendet);
        EXPECT_EQ(u.p.gesendet().size(), r.danach_gesendet);
    }
}

// A file from before the step: its blocked sends carry no kind, and the
// journal's prefix of the text still tells the one to let go.
TEST(OutboxExecutor, ASendBlockedBeforeTheKindIsToldByItsText) {
    const struct {
        const char* name;
        const char* fehler;
        std::uint64_t gesendet;
    } rows[] = {
        {"journal failure", "Versandjournal: Auf dem Datenträger ist kein Platz mehr", 1},
        {"other failure", "Zeitlimit", 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string senden = mutation_als_json(mu::Send{"kp-1", {'x'}});
        const std::string fehler = r.fehler + std::string(POSTAUSGANG_NICHT_WIEDERHOLT);
        auto s = test::speicher_vom_vorigen_schritt(
            "INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'imap');"
            "INSERT INTO outbox (client_token, account, payload, attempts, last_error, "
            "created_at) VALUES ('senden', 'a', '" +
            senden + "', 5, '" + fehler + "', 1);");
        ASSERT_TRUE(s) << s.error().text();
        EXPECT_EQ(store::test::text(*s,
                                    "SELECT last_error_journal FROM outbox WHERE "
                                    "client_token = 'senden'"),
                  "NULL");
        Journalumgebung u(std::move(*s));
        EXPECT_EQ(ausfuehren(u.ctx).done, r.gesendet);
        EXPECT_EQ(u.p.gesendet().size(), r.gesendet);
    }
}

// A claimed send the provider refused for good is known not to have gone
// out: it waits with the provider's reason alone, the user may send it again
// or discard it, and no run repeats it by itself.
TEST(OutboxExecutor, ARefusedSendWaitsWithTheReasonForTheUser) {
    Umgebung u;
    const auto t = einreihen(u.store, mu::Send{"kp-1", {'x'}});
    core::outcome::Failed abgelehnt{"Nachricht zu groß (413)", 0, false};
    abgelehnt.abgelehnt = true;
    u.postfach.ergebnisse({abgelehnt});
    EXPECT_EQ(ausfuehren(u.ctx), (OutboxSummary{0, 0, 1}));
    EXPECT_EQ(zeile(u, t).last_error, "Nachricht zu groß (413)");
    EXPECT_EQ(ausfuehren(u.ctx), (OutboxSummary{0, 0, 1}));
    EXPECT_EQ(u.postfach.aufrufe(Op::apply_mutation), 1);
    ASSERT_EQ(*store::store_discard_or_retry_outbox_entry(u.store, "a", t, true), 1);
    EXPECT_EQ(ausfuehren(u.ctx).done, 1u);
    EXPECT_EQ(u.postfach.gesendet().size(), 1u);
}

TEST(OutboxExecutor, AppliedOrdersLeaveTheirMarkers) {
    Umgebung u;
    u.postfach.ablegen(post("m1"));
    const auto send = einreihen(
        u.store, mu::Send{"kp-1", {'S', 'u', 'b', 'j', 'e', 'c', 't', ':', ' ', 'H', 'i'}}, 10);
    const auto draft = einreihen(u.store, mu::SaveDraft{"kp-entwurf-1", {}}, 11);
    const auto move = einreihen(u.store, mu::Move{"m1", "Archiv"}, 12);
    const auto flag = einreihen(u.store, mu::Flag{"m1.Archiv", true}, 13);

    EXPECT_EQ(ausfuehren(u.ctx, 70'000), (OutboxSummary{4, 0, 0}));
    EXPECT_EQ(zeile(u, send).new_id, "gesendet-1");
    EXPECT_EQ(zeile(u, draft).new_id, "entwurf-2");
    EXPECT_EQ(zeile(u, move).new_id, "m1.Archiv");
    for (const auto& t : {send, draft, move, flag}) {
        EXPECT_EQ(zeile(u, t).done_at, "70000");
        EXPECT_EQ(zeile(u, t).last_error, "NULL");
    }
    auto setting = [&](const std::string& key) {
        return store::store_get_account_setting(u.store, "a", key).value_or(std::nullopt);
    };
    EXPECT_EQ(setting("outgoing_refresh_sent"), "1");
    EXPECT_EQ(setting("outgoing_refresh_drafts"), "1");
    EXPECT_EQ(setting("outgoing_move_refresh:" + move), "1");
    EXPECT_EQ(u.postfach.gesendet().size(), 1u);
    EXPECT_TRUE(u.postfach.nachricht("m1.Archiv")->is_flagged);
}

TEST(OutboxExecutor, OrdersFollowCompletedMoves) {
    Umgebung u;
    u.postfach.ablegen(post("m1"));
    const auto move = einreihen(u.store, mu::Move{"m1", "Archiv"}, 10);
    ASSERT_EQ(ausfuehren(u.ctx).done, 1u);

    // Queued under the old id, carried out under the new one; the rewrite stays stored.
    const auto flag = einreihen(u.store, mu::Flag{"m1", true}, 20);
    EXPECT_EQ(ausfuehren(u.ctx).done, 1u);
    EXPECT_EQ(zeile(u, flag).payload, R"({"Flag":{"id":"m1.Archiv","flagged":true}})");
    EXPECT_TRUE(u.postfach.nachricht("m1.Archiv")->is_flagged);

    // A second move to where the message already is: confirmed by a lookup, not repeated.
    const auto wieder = einreihen(u.store, mu::Move{"m1", "Archiv"}, 30);
    EXPECT_EQ(ausfuehren(u.ctx).done, 1u);
    EXPECT_EQ(u.postfach.aufrufe(Op::apply_mutation), 2);
    EXPECT_EQ(zeile(u, wieder).new_id, "m1.Archiv");
    EXPECT_EQ(zeile(u, wieder).payload, R"({"Move":{"id":"m1","to":"Archiv"}})");
    (void)move;
}

// A delete whose answer was lost has already happened: its retry meets a
// message the provider no longer knows, and that is the wanted outcome.
// A first attempt that meets it proves nothing and stays a failure.
TEST(OutboxExecutor, RetriedDeleteThatMeetsNotFoundIsDone) {
    const struct {
        const char* name;
        std::function<void(test::TestPostfach&)> zweiter_aufruf;
    } rows[] = {
        {"adapter text", [](auto&) {}},
        {"not-found error",
         [](auto& p) { p.fehler(Op::apply_mutation, BackendError::not_found("m1")); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Umgebung u;
        u.postfach.ablegen(post("m1"));
        const auto t = einreihen(u.store, mu::Delete{"m1"});
        u.postfach.antwort_verlieren(Op::apply_mutation, BackendError::network("weg"));
        EXPECT_EQ(ausfuehren(u.ctx), (OutboxSummary{0, 1, 0}));
        EXPECT_FALSE(u.postfach.nachricht("m1"));
        r.zweiter_aufruf(u.postfach);
        EXPECT_EQ(ausfuehren(u.ctx, 60'000), (OutboxSummary{1, 0, 0}));
        EXPECT_EQ(zeile(u, t).done_at, "60000");
        EXPECT_EQ(zeile(u, t).last_error, "NULL");
    }

    Umgebung u;
    const auto erstmals = einreihen(u.store, mu::Delete{"m9"});
    EXPECT_EQ(ausfuehren(u.ctx), (OutboxSummary{0, 0, 1}));
    EXPECT_EQ(zeile(u, erstmals).last_error, "m9 ist beim Server nicht (mehr) bekannt.");
}

// A delete refused for good leaves the message at the provider although
// its local row is gone: it is looked up once and stored again.
TEST(OutboxExecutor, DeleteRefusedForGoodIsLookedUpOnce) {
    Umgebung u;
    u.postfach.ablegen(post("m1"));
    const auto t = einreihen(u.store, mu::Delete{"m1"});
    u.postfach.ergebnisse({core::outcome::Failed{"Gesperrt", 0}});
    EXPECT_EQ(ausfuehren(u.ctx), (OutboxSummary{0, 0, 1}));
    EXPECT_EQ(zeile(u, t).last_error, "Gesperrt");
    EXPECT_EQ(u.zahl("SELECT count(*) FROM messages WHERE id='m1' AND folder='INBOX'"), 1);
}

TEST(OutboxExecutor, UnreadablePayloadIsBlocked) {
    Umgebung u;
    ASSERT_TRUE(store::store_enqueue_outbox(u.store, "kaputt", "a", R"({"Move":{"id":"1"}})", 1));
    EXPECT_EQ(ausfuehren(u.ctx), (OutboxSummary{0, 0, 1}));
    EXPECT_EQ(zeile(u, "kaputt").last_error,
              "Auftrag unlesbar: missing field `to` at line 1 column 18");
    EXPECT_EQ(u.postfach.aufrufe(Op::apply_mutation), 0);
}

TEST(OutboxExecutor, OrdersChangedDuringTheRunAreRespected) {
    Umgebung u;
    u.postfach.ablegen(post("m1"));
    const auto erste = einreihen(u.store, mu::Flag{"m1", true}, 10);
    const auto zweite = einreihen(u.store, mu::MarkRead{"m1", true}, 11);
    // While the first is at the provider, the user discards both; the first call also fails.
    u.postfach.fehler(Op::apply_mutation, BackendError::network("weg"));
    u.postfach.vor_aufruf(Op::apply_mutation, [&](const auto&) {
        ASSERT_EQ(*store::store_discard_or_retry_outbox_entry(u.store, "a", erste, false), 1);
        ASSERT_EQ(*store::store_discard_or_retry_outbox_entry(u.store, "a", zweite, false), 1);
    });
    EXPECT_EQ(ausfuehren(u.ctx), (OutboxSummary{0, 0, 0}));
    EXPECT_EQ(u.postfach.aufrufe(Op::apply_mutation), 1);
    EXPECT_EQ(u.zahl("SELECT COUNT(*) FROM outbox"), 0);
}

TEST(OutboxExecutor, LimitAndStopLeaveOrdersForTheNextRun) {
    Umgebung u;
    for (const char* id : {"m1", "m2", "m3"}) u.postfach.ablegen(post(id));
    for (int i = 1; i <= 3; ++i) einreihen(u.store, mu::Flag{"m" + std::to_string(i), true}, i);
    EXPECT_EQ(ausfuehren(u.ctx, 50'000, 2).done, 2u);
    EXPECT_FALSE(u.postfach.nachricht("m3")->is_flagged);

    for (int i = 1; i <= 3; ++i)
        einreihen(u.store, mu::MarkRead{"m" + std::to_string(i), true}, 10 + i);
    std::stop_source stop;
    u.ctx.grenze = Laufgrenze{stop.get_token(), std::nullopt};
    u.postfach.vor_aufruf(Op::apply_mutation, [&](const auto&) { stop.request_stop(); });
    EXPECT_EQ(ausfuehren(u.ctx).done, 1u);
    EXPECT_EQ(u.zahl("SELECT COUNT(*) FROM outbox WHERE done_at IS NULL"), 3);
}

// Runs the executor until the provider is called, and ends the process there.
void bis_zum_aufruf(const std::filesystem::path& datei) {
    auto s = store::store_oeffnen(datei);
    if (!s) std::_Exit(2);
    test::TestPostfach p;
    p.ordner_anlegen("Gesendet", core::FolderRole::sent);
    p.ordner_anlegen("Entwuerfe", core::FolderRole::drafts);
    p.ablegen(post("m1"));
    p.vor_aufruf(Op::apply_mutation, [](const auto&) { std::_Exit(7); });
    Kontext ctx{"a", *s, p};
    (void)reconcile_outbox(ctx, 1'000, 50);
    std::_Exit(1);
}

// The process ends after the claim, during the provider call. A new process
// must not carry the order out again; it shows it as unconfirmed.
TEST(OutboxExecutorDeathTest, ProcessEndingDuringTheCallLeavesTheOrderUnconfirmed) {
    // "fast": the child is forked right at the statement, with the test's state as it is.
    GTEST_FLAG_SET(death_test_style, "fast");
    const struct {
        const char* name;
        core::Mutation m;
    } rows[] = {
        {"send", mu::Send{"kp-1", {'x'}}},
        {"move", mu::Move{"m1", "Archiv"}},
        {"draft", mu::SaveDraft{"kp-entwurf-1", {'x'}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto ordner = std::filesystem::temp_directory_path() /
                            ("kelvo-sync-" + std::to_string(::getpid()) + "-" + r.name);
        std::filesystem::remove_all(ordner);
        std::filesystem::create_directories(ordner);
        const auto datei = ordner / "tarvex.db";
        std::string token;
        {
            auto s = store::store_oeffnen(datei);
            ASSERT_TRUE(s);
            ASSERT_TRUE(store::store_add_account(*s, "a", "A", "a@x.de", "imap"));
            token = einreihen(*s, r.m);
        }

        EXPECT_EXIT(bis_zum_aufruf(datei), ::testing::ExitedWithCode(7), "");

        auto s = store::store_oeffnen(datei);
        ASSERT_TRUE(s);
        test::TestPostfach p;
        p.ablegen(post("m1"));
        Kontext ctx{"a", *s, p};
        EXPECT_EQ(ausfuehren(ctx), (OutboxSummary{0, 0, 1}));
        EXPECT_EQ(p.aufrufe(Op::apply_mutation), 0);

        auto offen = store::store_list_pending_outbox(*s, "a");
        ASSERT_TRUE(offen);
        const auto eintraege = outbox_eintraege_aufbereiten(*offen, "a", 5, titel);
        ASSERT_EQ(eintraege.size(), 1u);
        EXPECT_EQ(eintraege[0].marke, token);
        EXPECT_TRUE(eintraege[0].haengt);
        EXPECT_EQ(eintraege[0].fehler, BEGONNEN);
        EXPECT_EQ(*store::store_discard_or_retry_outbox_entry(*s, "a", token, true), 0);
        EXPECT_EQ(*store::store_discard_or_retry_outbox_entry(*s, "a", token, false), 0);
        std::filesystem::remove_all(ordner);
    }
}

}  // namespace
}  // namespace kelvo::sync
