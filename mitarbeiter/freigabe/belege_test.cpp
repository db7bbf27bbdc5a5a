/*
 * Checks how a stored tool result becomes an action status and how a reconciliation pass settles
 * open actions. The tests write outbox orders and action rows, run the pass, then read the
 * action's status and result and the status of job 3 back from the database. Beleglage keeps the
 * mail store and the reading runtime over one data directory, so the pass sees the orders a test
 * queued. Postausgangslage adds a core and a scripted mailbox, so that orders are really carried
 * out by a flush before the pass looks at them. Orders and actions have to exist before the pass
 * runs, since it only reads what the outbox recorded.
 */
#include "mitarbeiter/freigabe/belege.hpp"

#include <gtest/gtest.h>

#include <memory>

#include "app/laufzeit/testdata/test_kern.hpp"
#include "mitarbeiter/speicher/auftraege/aktionen.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "store/mail/outbox.hpp"
#include "store/store.hpp"
#include "sync/auftrag.hpp"
#include "sync/test_postfach.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// The rows fix which field wins. A receipt outranks the bare queued flags: "confirmed" with
// eingereiht gives "erledigt", while eingereiht alone gives "queued". An error text outranks even
// a confirmed receipt. Flags count only as real booleans, so the string "ja" falls through to
// "erledigt", as does a result that is not an object.
TEST(Belege, StatusAusErgebnis) {
    const struct {
        json ergebnis;
        const char* status;
    } faelle[] = {
        {{{"receipt", {{"state", "failed"}}}}, "failed"},
        {{{"receipt", {{"state", "unknown"}}}}, "ausgang_pruefen"},
        {{{"receipt", {{"state", "uncertain"}}}, {"eingereiht", true}}, "ausgang_pruefen"},
        {{{"receipt", {{"state", "cancelled"}}}}, "cancelled"},
        {{{"receipt", {{"state", "confirmed"}}}, {"fehler", "x"}}, "failed"},
        {{{"receipt", {{"state", "confirmed"}}}, {"eingereiht", true}}, "erledigt"},
        {{{"receipt", {{"state", "queued"}}}}, "erledigt"},
        {{{"status", "cancelled"}}, "cancelled"},
        {{{"eingereiht", true}}, "queued"},
        {{{"entfernenEingereiht", true}}, "queued"},
        {{{"status", "waiting_user"}, {"requestId", 3}}, "queued"},
        {{{"error", "e"}}, "failed"},
        {{{"eingereiht", "ja"}}, "erledigt"},
        {json(5), "erledigt"},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(receipt_action_status(f.ergebnis), f.status) << f.ergebnis.dump();
}

TEST(Belege, WartendeBelegeAnhaengen) {
    // A queued flag without any token still gets a mail receipt. Its token list is empty and its
    // account comes from the arguments' konto.
    json nur{{"eingereiht", true}};
    attach_queued_receipt({{"konto", "k"}}, nur);
    EXPECT_EQ(
        nur["receipt"],
        json({{"kind", "mail"}, {"account", "k"}, {"tokens", json::array()}, {"state", "queued"}}));
    // Tokens from the list come first and the single marke is appended, giving A, B. Without konto
    // the account is null. A queued move has not happened yet, so verschoben is turned back to
    // false.
    json zwei{{"queued", true}, {"tokens", {"A"}}, {"marke", "B"}, {"verschoben", true}};
    attach_queued_receipt(json::object(), zwei);
    EXPECT_EQ(zwei["receipt"]["tokens"], json({"A", "B"}));
    EXPECT_TRUE(zwei["receipt"]["account"].is_null());
    EXPECT_EQ(zwei["verschoben"], false);
    // A waiting desktop request carries no queued flag; the status together with requestId is what
    // earns it a desktop receipt.
    json desktop{{"status", "waiting_user"}, {"requestId", 9}};
    attach_queued_receipt(json::object(), desktop);
    EXPECT_EQ(desktop["receipt"],
              json({{"kind", "desktop"}, {"requestId", 9}, {"state", "queued"}}));
    EXPECT_EQ(receipt_action_status(desktop), "queued");
    // A receipt that is already there must survive unchanged, otherwise an office receipt would be
    // overwritten by a mail one.
    json office{{"queued", true}, {"receipt", {{"kind", "office"}, {"state", "queued"}}}};
    const auto vorher = office;
    attach_queued_receipt(json::object(), office);
    EXPECT_EQ(office, vorher);
    // A receipt state alone is no queued marker: without a flag such as eingereiht the result
    // stays as it is.
    json fertig{{"receipt", {{"state", "queued"}}}};
    attach_queued_receipt(json::object(), fertig);
    EXPECT_EQ(fertig, json({{"receipt", {{"state", "queued"}}}}));
    // A failed editor request that never started is a clean rejection.
    json abgelehnt{{"receipt",
                    {{"kind", "office"},
                     {"state", "failed"},
                     {"proof", {{"result", {{"mutationStarted", false}}}}}}}};
    normalize_office_receipt(abgelehnt);
    EXPECT_EQ(abgelehnt["failureKind"], "validation");
    // Once the change had started, the failure may have left traces, so it must not be marked as a
    // validation failure.
    json begonnen{{"receipt",
                   {{"kind", "office"},
                    {"state", "failed"},
                    {"proof", {{"result", {{"mutationStarted", true}}}}}}}};
    normalize_office_receipt(begonnen);
    EXPECT_FALSE(begonnen.contains("failureKind"));
}

// Fixture with one job and one mail account. The initializer of b runs before the constructor body
// opens the mail store, which is why speicher is an optional filled in later.
struct Beleglage : test::Ablage {
    Beleglage() {
        auto s = store::store_open_in_data_dir(ordner.pfad());
        EXPECT_TRUE(s);
        speicher.emplace(std::move(*s));
        EXPECT_TRUE(speicher->db().stapel("INSERT INTO accounts VALUES ('k','K','k@x.de','imap')"));
        // Job 3 starts as pending_actions, the state from which a pass can close it; the actions
        // inserted by aktion() belong to it.
        sql("INSERT INTO arbeit(id,art,inhalt,zeit,status) "
            "VALUES(3,'chat','{}',0,'pending_actions')");
    }
    // Writes the action row directly, bypassing the normal path, so a test can pick any pairing of
    // status and result. The row always gets job 3 and conversation 1. A failed ASSERT leaves only
    // this helper, not the calling test.
    void aktion(std::int64_t id, const char* werkzeug, const json& argumente, const json& ergebnis,
                const char* status) {
        auto r = db.verbindung.ausfuehren(
            "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,ergebnis,zeit,gespraech) "
            "VALUES(?,3,?,?,?,?,0,1)",
            id, std::string(werkzeug), json_kompakt(argumente), std::string(status),
            json_kompakt(ergebnis));
        ASSERT_TRUE(r) << r.error().text();
    }
    json ergebnis(std::int64_t id) {
        return json::parse(text("SELECT ergebnis FROM aktionen WHERE id=" + std::to_string(id)));
    }
    std::string status(std::int64_t id) {
        return text("SELECT status FROM aktionen WHERE id=" + std::to_string(id));
    }
    std::optional<store::Store> speicher;
    app::Betrieb b = test::leserbetrieb(ordner.pfad());
};

// Seven actions cover the outcomes in one pass: confirmed, unknown token, still waiting, wrong
// kind of order, failed for good, lost desktop request and completed desktop request.
TEST(Belegabgleich, PostausgangUndOberflaeche) {
    Beleglage l;
    // T is queued at 1 and completed at 50; the 50 comes back below as confirmedAt in the proof.
    ASSERT_TRUE(store::store_enqueue_outbox(*l.speicher, "T", "k", R"({"Send":{}})", 1));
    ASSERT_TRUE(store::store_complete_outbox_entry(*l.speicher, "T", 50, std::nullopt));
    ASSERT_TRUE(store::store_enqueue_outbox(*l.speicher, "W", "k", R"({"Send":{}})", 1));
    ASSERT_TRUE(store::store_enqueue_outbox(*l.speicher, "D", "k", R"({"Delete":{"id":"x"}})", 1));
    ASSERT_TRUE(store::store_complete_outbox_entry(*l.speicher, "D", 50, std::nullopt));
    ASSERT_TRUE(store::store_enqueue_outbox(*l.speicher, "F", "k", R"({"SaveDraft":{}})", 1));
    // Five recorded failures use up the attempts of F, so the pass reports it as failed and not as
    // still waiting.
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(store::store_record_outbox_failure(*l.speicher, "F", "weg", 2));
    // Actions stored as "erledigt" are checked too as long as their receipt is not confirmed:
    // action 1 keeps the status, action 2 loses it because its token has no outbox row.
    l.aktion(1, "mail.senden", {{"konto", "k"}}, {{"marke", "T"}}, "erledigt");
    l.aktion(2, "mail.senden", {{"konto", "k"}}, {{"marke", "unbekannt"}}, "erledigt");
    l.aktion(3, "mail.senden", {{"konto", "k"}}, {{"marke", "W"}}, "queued");
    l.aktion(4, "mail.verschieben", {{"konto", "k"}}, {{"marke", "D"}, {"verschoben", true}},
             "erledigt");
    // A draft result names its order under entwurf. The pass finds it there and also stores it as
    // marke.
    l.aktion(5, "mail.entwurf", {{"konto", "k"}}, {{"entwurf", "F"}}, "erledigt");
    l.aktion(6, "desktop.choose_file", json::object(),
             {{"status", "waiting_user"}, {"requestId", 8}}, "queued");
    l.aktion(7, "desktop.print", json::object(), {{"status", "waiting_user"}, {"requestId", 9}},
             "queued");
    Belegquellen quellen;
    // Answers only for conversation 1 and request 9, so request 8 of action 6 counts as no longer
    // available.
    quellen.desktop_request_lookup = [](std::int64_t gespraech,
                                        std::int64_t id) -> std::optional<json> {
        if (gespraech == 1 && id == 9) return json{{"id", 9}, {"status", "completed"}};
        return std::nullopt;
    };
    ASSERT_TRUE(reconcile_action_receipts(l.db, l.b, 777, quellen));

    EXPECT_EQ(l.status(1), "erledigt");
    const auto e1 = l.ergebnis(1);
    // The stored result held only marke; the pass adds the queued flag along with the receipt.
    EXPECT_EQ(e1["eingereiht"], true);
    EXPECT_EQ(e1["receipt"]["state"], "confirmed");
    EXPECT_EQ(e1["receipt"]["checkedAt"], 777);
    EXPECT_EQ(e1["receipt"]["tokens"], json({"T"}));
    EXPECT_EQ(e1["receipt"]["proof"][0]["confirmedAt"], 50);
    EXPECT_EQ(l.status(2), "ausgang_pruefen");
    EXPECT_EQ(l.ergebnis(2)["receipt"]["proof"][0]["state"], "unknown");
    EXPECT_EQ(l.status(3), "queued");
    // A delete does not confirm a move.
    EXPECT_EQ(l.status(4), "ausgang_pruefen");
    EXPECT_EQ(l.ergebnis(4)["verschoben"], false);
    EXPECT_EQ(l.status(5), "failed");
    EXPECT_EQ(l.ergebnis(5)["marke"], "F");
    EXPECT_EQ(l.status(6), "ausgang_pruefen");
    EXPECT_EQ(l.ergebnis(6)["receipt"]["proof"], json({{"error", kOberflaecheFort}}));
    EXPECT_EQ(l.status(7), "erledigt");
    // The pass time doubles as the receipt revision, so 777 appears both in checkedAt and in this
    // meta row.
    EXPECT_EQ(l.text("SELECT wert FROM meta WHERE id='receiptRevision'"), "777");
    // Action 3 still waits: the job stays open; once it is done the job closes.
    EXPECT_EQ(l.text("SELECT status FROM arbeit WHERE id=3"), "pending_actions");
    // With W done, action 3 is confirmed and nothing waits any more. The job still ends as
    // "fehler", because actions 2, 4 and 6 have an unclear outcome and action 5 failed.
    ASSERT_TRUE(store::store_complete_outbox_entry(*l.speicher, "W", 60, std::nullopt));
    ASSERT_TRUE(reconcile_action_receipts(l.db, l.b, 778, quellen));
    EXPECT_EQ(l.status(3), "erledigt");
    EXPECT_EQ(l.text("SELECT status FROM arbeit WHERE id=3"), "fehler");
}

// An order whose outcome comes after the job's final answer gets one line per outcome: a send
// one "Nicht gesendet" line however many error texts its attempts bring, then its "Gesendet";
// a move one "Erledigt" line once it is confirmed; a later pass adds none.
TEST(Belegabgleich, EineZeileJeAuftragUndAusgang) {
    Beleglage l;
    ASSERT_TRUE(store::store_enqueue_outbox(*l.speicher, "S", "k", R"({"Send":{}})", 1));
    ASSERT_TRUE(store::store_enqueue_outbox(*l.speicher, "M", "k",
                                            R"({"Move":{"id":"x","to":"Archiv"}})", 1));
    l.aktion(1, "mail.senden", {{"konto", "k"}, {"betreff", "Zusage"}}, {{"marke", "S"}}, "queued");
    l.aktion(2, "mail.verschieben", {{"konto", "k"}, {"kennung", "x"}}, {{"marke", "M"}}, "queued");
    // Counts the assistant's messages by their beginning, so the subject or error text after the
    // prefix does not matter.
    const auto zeilen = [&](const std::string& anfang) {
        return l.zahl("SELECT count(*) FROM nachrichten WHERE rolle='assistent' AND text LIKE '" +
                      anfang + "%'");
    };
    // Two different error texts with a pass after each: the second must not add another line,
    // although its text is new.
    for (const char* fehler : {"Netzwerkfehler: weg", "Zeitüberschreitung nach 30000 ms"}) {
        ASSERT_TRUE(store::store_record_outbox_failure(*l.speicher, "S", fehler, 2));
        ASSERT_TRUE(reconcile_action_receipts(l.db, l.b, 700, {}));
        EXPECT_EQ(zeilen("Nicht gesendet: "), 1) << fehler;
    }
    ASSERT_TRUE(store::store_complete_outbox_entry(*l.speicher, "S", 50, std::nullopt));
    ASSERT_TRUE(store::store_complete_outbox_entry(*l.speicher, "M", 50, std::nullopt));
    // The passes run at 800 and 801. The first adds the success lines, the second finds them
    // already reported; the earlier "Nicht gesendet" line remains beside "Gesendet".
    for (int lauf = 0; lauf < 2; ++lauf) {
        ASSERT_TRUE(reconcile_action_receipts(l.db, l.b, 800 + lauf, {}));
        EXPECT_EQ(zeilen("Nicht gesendet: "), 1);
        EXPECT_EQ(zeilen("Gesendet: "), 1);
        EXPECT_EQ(zeilen("Erledigt: E-Mail verschieben"), 1);
    }
    EXPECT_EQ(l.status(1), "erledigt");
    EXPECT_EQ(l.status(2), "erledigt");
    EXPECT_EQ(l.text("SELECT status FROM arbeit WHERE id=3"), "erledigt");
}

TEST(Belegabgleich, AuftragsstatusAusAktionen) {
    Beleglage l;
    l.aktion(1, "mail.senden", json::object(), json::object(), "erledigt");
    // A validation failure with ausgefuehrt false changed nothing, so it does not pull the job
    // down: together with action 1 the result is "erledigt".
    l.aktion(2, "mail.senden", json::object(),
             {{"ausgefuehrt", false}, {"failureKind", "validation"}}, "failed");
    EXPECT_EQ(*job_status_from_actions(l.db.verbindung, 1, 3), "erledigt");
    // An unknown outcome counts against the job, whereas a queued action keeps it open.
    l.sql("UPDATE aktionen SET status='ausgang_unbekannt' WHERE id=1");
    EXPECT_EQ(*job_status_from_actions(l.db.verbindung, 1, 3), "fehler");
    l.sql("UPDATE aktionen SET status='queued' WHERE id=1");
    EXPECT_EQ(*job_status_from_actions(l.db.verbindung, 1, 3), "pending_actions");
    // A running action also holds the job open, so finalizing leaves pending_actions in place
    // until action 1 is done.
    l.sql("UPDATE aktionen SET status='laeuft' WHERE id=1");
    ASSERT_TRUE(finalize_pending_action_jobs(l.db.verbindung));
    EXPECT_EQ(l.text("SELECT status FROM arbeit WHERE id=3"), "pending_actions");
    l.sql("UPDATE aktionen SET status='erledigt' WHERE id=1");
    ASSERT_TRUE(finalize_pending_action_jobs(l.db.verbindung));
    EXPECT_EQ(l.text("SELECT status FROM arbeit WHERE id=3"), "erledigt");
}

// The running program over the same data directory: the core with account
// "k" as its main one, reached through the sync engine's test mailbox.
// Without a runtime a flush runs on the calling thread.
struct Postausgangslage : Beleglage {
    Postausgangslage() {
        postfach->ordner_anlegen("inbox", core::FolderRole::inbox);
        postfach->ordner_anlegen("archiv");
        postfach->ordner_anlegen("sent", core::FolderRole::sent);
        // The message goes into both the mailbox and the local store, since the later flag and
        // move orders name m1.
        auto m1 = store::test::nachricht("m1", 1000, "inbox", "k");
        postfach->ablegen(m1);
        EXPECT_TRUE(store::store_upsert_message(*speicher, m1));
        // The core takes ownership of its own store handle on the same directory; speicher stays
        // with the fixture for queuing and checking.
        auto kernspeicher = store::store_open_in_data_dir(ordner.pfad());
        EXPECT_TRUE(kernspeicher);
        app::Kern api{"k",     app::Kontozugang{std::move(*kernspeicher), postfach},
                      {},      app::test::index_im_speicher(),
                      nullptr, true};
        b.kern = std::make_shared<core::Gesperrt<app::Kernzustand>>(
            std::in_place, app::Kernzustand{std::move(api), {}, {}, {}});
        // Starts at zero so that tests can count how often a flush raises the stamp.
        b.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
    }
    // Queues the order as the mail use cases do and answers its token.
    std::string einreihen(const core::Mutation& m) {
        auto t = sync::outbox_mutation_einreihen(*speicher, "x", "k", m, 10);
        EXPECT_TRUE(t);
        // EXPECT does not stop the test, so a failed queuing yields an empty token.
        return t ? *t : std::string();
    }
    // A tool result naming the order, stored as job processing stores it,
    // then the flush of its receipt.
    void ausgefuehrt(std::int64_t id, const char* werkzeug, const std::string& marke) {
        // The order matters: the receipt is attached first because both the status and the flush
        // are derived from it, and the row is stored before the flush runs. The null runtime makes
        // the flush finish on this thread, so its effects can be checked on return.
        const json argumente{{"konto", "k"}};
        json ergebnis{{"eingereiht", true}, {"marke", marke}};
        attach_queued_receipt(argumente, ergebnis);
        aktion(id, werkzeug, argumente, ergebnis, receipt_action_status(ergebnis).c_str());
        flush_queued_mail_receipt(b, nullptr, ergebnis);
    }
    // Shared with the core, so a test can script answers and inspect what was sent after the core
    // has taken its copy of the pointer.
    std::shared_ptr<sync::test::TestPostfach> postfach =
        std::make_shared<sync::test::TestPostfach>();
};

// Orders carried out by the outbox executor against the test mailbox, each
// flushed right after its result was stored, then one pass: the action
// follows what the outbox recorded.
TEST(Belegabgleich, EchteAuftraegeDesPostausgangs) {
    Postausgangslage l;
    namespace mu = core::mutation;
    const auto gesendet = l.einreihen(mu::Send{"", {'x'}});
    l.ausgefuehrt(1, "mail.senden", gesendet);
    EXPECT_EQ(l.b.stand->load(), 2u);  // before and after the flush
    EXPECT_EQ(l.postfach->gesendet().size(), 1u);

    // Refused for good: the outbox spends all five attempts at once.
    const auto abgewiesen = l.einreihen(mu::Flag{"m1", true});
    // The scripted answer has to be set before the flush inside ausgefuehrt() consumes it.
    l.postfach->ergebnisse({core::outcome::Failed{"Markierung abgelehnt", 0}});
    l.ausgefuehrt(2, "mail.markieren", abgewiesen);

    // Begun at the provider, the answer lost: the move happened, unconfirmed.
    const auto verloren = l.einreihen(mu::Move{"m1", "archiv"});
    l.postfach->antwort_verlieren(sync::test::Op::apply_mutation,
                                  core::BackendError::timeout(60'000));
    l.ausgefuehrt(3, "mail.verschieben", verloren);

    // The token was never queued. The flush changes nothing in the action, which stays "queued"
    // until the pass finds no outbox row and marks it for checking.
    l.ausgefuehrt(4, "mail.senden", "nie-eingereiht");
    EXPECT_EQ(l.status(4), "queued");

    ASSERT_TRUE(reconcile_action_receipts(l.db, l.b, 900));
    EXPECT_EQ(l.status(1), "erledigt");
    EXPECT_EQ(l.ergebnis(1)["receipt"]["state"], "confirmed");
    EXPECT_EQ(l.ergebnis(1)["receipt"]["checkedAt"], 900);
    EXPECT_EQ(l.status(2), "failed") << l.ergebnis(2).dump();
    EXPECT_EQ(l.ergebnis(2)["receipt"]["proof"][0]["attempts"], 5);
    EXPECT_EQ(l.status(3), "ausgang_pruefen");
    EXPECT_EQ(l.ergebnis(3)["receipt"]["proof"][0]["state"], "uncertain");
    // The mailbox did move the message, but without a confirmation the result must not claim it.
    EXPECT_EQ(l.ergebnis(3)["verschoben"], false);
    EXPECT_EQ(l.status(4), "ausgang_pruefen");
    EXPECT_EQ(l.ergebnis(4)["receipt"]["proof"][0]["state"], "unknown");
    // The pass only reads: nothing is carried out again.
    EXPECT_EQ(l.postfach->gesendet().size(), 1u);
    EXPECT_EQ(l.postfach->angewandt().size(), 2u);
}

// Only a queued mail receipt of a named account starts a flush.
TEST(Belegabgleich, NurEingereihteMailStoesstAn) {
    Postausgangslage l;
    // A real order waits for account k, so a flush started by mistake would show up as a sent
    // mail.
    const auto wartet = l.einreihen(core::mutation::Send{"", {'x'}});
    // The cases in turn: empty account, account that is not a string, receipt of another kind,
    // receipt already confirmed, and no receipt.
    const json faelle[] = {
        {{"eingereiht", true},
         {"receipt", {{"kind", "mail"}, {"account", ""}, {"state", "queued"}}}},
        {{"eingereiht", true},
         {"receipt", {{"kind", "mail"}, {"account", 5}, {"state", "queued"}}}},
        {{"eingereiht", true},
         {"receipt", {{"kind", "desktop"}, {"account", "k"}, {"state", "queued"}}}},
        {{"receipt", {{"kind", "mail"}, {"account", "k"}, {"state", "confirmed"}}}},
        {{"eingereiht", true}},
    };
    for (const auto& e : faelle) flush_queued_mail_receipt(l.b, nullptr, e);
    // Zero shows that the calls returned before raising the stamp, not merely that the flush found
    // nothing to do.
    EXPECT_EQ(l.b.stand->load(), 0u);
    EXPECT_TRUE(l.postfach->gesendet().empty());
    EXPECT_EQ(store::test::text(*l.speicher, "SELECT count(*) FROM outbox WHERE done_at IS NULL"),
              "1");
    (void)wartet;
}

// A workflow-step call refused before any change is settled as a clean
// rejection, so its job is not failed for it.
TEST(Belegabgleich, AbgewieseneAblaufschritte) {
    Beleglage l;
    // The stored result is a bare JSON string. The pass recognises this refusal by its text and
    // replaces it with an object that says nothing was executed; the other text proves nothing and
    // keeps its status.
    l.aktion(1, "ablauf.schritt", json::object(), "Ablauf gehört nicht zu diesem Gespräch.",
             "ausgang_pruefen");
    l.aktion(2, "ablauf.schritt", json::object(), "Etwas anderes.", "ausgang_pruefen");
    ASSERT_TRUE(reconcile_action_receipts(l.db, l.b, 5));
    EXPECT_EQ(l.status(1), "failed");
    EXPECT_EQ(l.ergebnis(1)["failureKind"], "validation");
    EXPECT_EQ(l.ergebnis(1)["ausgefuehrt"], false);
    EXPECT_EQ(l.status(2), "ausgang_pruefen");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
