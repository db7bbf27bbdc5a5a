/*
 * Tests compaction from the choice of rounds to the booked usage, each case in a fresh workshop
 * and with a fake model server where a call is involved. The helpers fit together through message
 * ids: runden_anlegen numbers messages from 1, auftrag adds an open job after them, and antwort
 * builds a model reply that claims to cover given ids. Selection tests call
 * verdichtung_vorbereiten directly; the others go through verlauf_verdichten, a worker cycle or
 * the memory tool. The last test covers the rules the history is loaded with.
 */
#include "mitarbeiter/lauf/verdichtung.hpp"

#include <gtest/gtest.h>

#include "agent/einbett_testserver.hpp"
#include "core/json.hpp"
#include "mitarbeiter/anfrage/modellanfrage.hpp"
#include "mitarbeiter/briefing/tagesbriefing.hpp"
#include "mitarbeiter/briefing/testdata/test_arbeitsplan.hpp"
#include "mitarbeiter/kontext/auswahl.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/verdichtung.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/testdata/test_verarbeitung.hpp"
#include "mitarbeiter/verteiler/eigene_werkzeuge.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using test::schritt;
using test::Werkstatt;
namespace k = kontext;
using Antwort = agent::EinbettTestserver::Antwort;

// `runden` answered rounds of a user message and an answer, texts of `laenge` bytes; the
// message ids run from 1.
void runden_anlegen(Werkstatt& w, int runden, std::size_t laenge = 20) {
    for (int i = 0; i < runden; ++i) {
        // Round i gets the ids 2i+1 and 2i+2, so six rounds are the messages 1 to 12. A failing
        // ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(nachricht_einfuegen(
            w.ablage.db, "nutzer", "Frage " + std::to_string(i) + std::string(laenge, 'f'), w.uhr));
        ASSERT_TRUE(nachricht_einfuegen(w.ablage.db, "assistent",
                                        "Antwort " + std::to_string(i) + std::string(laenge, 'a'),
                                        w.uhr));
    }
}

// The open chat job of a new user message after the rounds.
std::int64_t auftrag(Werkstatt& w) {
    // EXPECT instead of ASSERT, because ASSERT cannot be used in a function that returns a value.
    // After six rounds the new message has id 13.
    const auto m = nachricht_einfuegen(w.ablage.db, "nutzer", "weiter", w.uhr);
    EXPECT_TRUE(m);
    return w.einreihen("chat", {{"text", "weiter"}, {"nachricht", m ? *m : 0}});
}

// A model reply covering `ids`, with one note whose evidence is the first of them; `ids` must
// therefore not be empty when notes are wanted. Without notes a field the schema requires is
// missing.
std::string antwort(const std::vector<std::int64_t>& ids, bool mit_notizen = true) {
    json a = {{"zusammenfassung", "Projekt Atlas: Budget geklärt."},
              {"behandelteNachrichten", ids}};
    if (mit_notizen)
        a["notizen"] = {
            {{"art", "entscheidung"}, {"text", "Budget 5000 Euro."}, {"belege", {ids[0]}}}};
    return a.dump();
}

// Keeps the order of the request, so a comparison with the result checks the order as well as the
// choice.
std::vector<std::int64_t> ids_von(const k::Verdichtungsanfrage& a) {
    std::vector<std::int64_t> ids;
    for (const auto& n : a.nachrichten) ids.push_back(n["id"].get<std::int64_t>());
    return ids;
}

// The ids 1 to n: bis(4) stands for the two oldest rounds.
std::vector<std::int64_t> bis(std::int64_t n) {
    std::vector<std::int64_t> ids;
    for (std::int64_t i = 1; i <= n; ++i) ids.push_back(i);
    return ids;
}

// The budget grows with the window up to a cap of 12,000, first reached at 20,589. A window too
// small for any selection gives 0 and does not wrap around.
TEST(Verdichtung, BudgetSchemaUndAnweisung) {
    EXPECT_EQ(k::verdichtungsbudget(16'384), 8'426U);
    EXPECT_EQ(k::verdichtungsbudget(250'000), 12'000U);
    EXPECT_EQ(k::verdichtungsbudget(20'589), 12'000U);
    EXPECT_LT(k::verdichtungsbudget(20'588), 12'000U);
    EXPECT_EQ(k::verdichtungsbudget(1'000), 0U);
    // Lengths in bytes, not characters: an umlaut counts as two in UTF-8.
    EXPECT_EQ(k::kVerdichtungsanweisung.size(), 667U);
    EXPECT_EQ(k::kVerdichtungUnvollstaendig.size(), 69U);
    // The JSON object sorts its keys, so the dump is stable; the `required` array keeps its
    // declared order.
    EXPECT_EQ(
        k::verdichtungsschema().dump(),
        R"({"additionalProperties":false,"properties":{"behandelteNachrichten":{"items":{"type":"integer"},"type":"array"},"notizen":{"items":{"additionalProperties":false,"properties":{"art":{"enum":["fakt","entscheidung","offen","widerspruch"],"type":"string"},"belege":{"items":{"type":"integer"},"type":"array"},"text":{"type":"string"}},"required":["art","text","belege"],"type":"object"},"type":"array"},"zusammenfassung":{"type":"string"}},"required":["zusammenfassung","behandelteNachrichten","notizen"],"type":"object"})");
}

// Which rounds a compaction may send: never the last ones, nothing open work refers to, no
// unanswered oldest round, nothing over the budget.
TEST(Verdichtung, AuswahlDerRunden) {
    struct Fall {
        const char* name;
        int runden;
        std::uint64_t letzte;
        std::int64_t offen_ab;  // the message an open chat job answers; 0: none
        std::vector<std::int64_t> erwartet;
        std::size_t laenge = 20;
        std::uint32_t fenster = 250'000;
    };
    // Kept rounds count back from open work. Message 5 opens round three with two rounds before
    // it: keeping two leaves nothing, keeping one leaves ids 1 and 2. For the budget, reckon about
    // three bytes a token: a window of 16,384 allows 8,426 tokens. A round of 52,000 bytes is over
    // 17,000 tokens and never fits; rounds of 12,000 bytes are about 4,000 each, so two fit and a
    // third does not.
    const std::vector<Fall> faelle{
        {"genau die letzten Runden", 4, 4, 0, {}},
        {"zwei ältere Runden", 6, 4, 0, bis(4)},
        {"offene Arbeit in Runde drei", 6, 2, 5, {}},
        {"offene Arbeit, eine Runde bleibt", 6, 1, 5, bis(2)},
        {"älteste Runde über dem Budget", 6, 4, 0, {}, 26'000, 16'384},
        {"Budget begrenzt die Auswahl", 6, 0, 0, bis(4), 6'000, 16'384},
    };
    for (const auto& f : faelle) {
        Werkstatt w;
        runden_anlegen(w, f.runden, f.laenge);
        // This job answers one of the existing messages, so no further round is added.
        if (f.offen_ab > 0) w.einreihen("chat", {{"text", "x"}, {"nachricht", f.offen_ab}});
        auto a = k::verdichtung_vorbereiten(w.ablage.db.verbindung, 1, f.fenster, f.letzte, {});
        ASSERT_TRUE(a) << f.name << ": " << a.error().text;
        // Nothing to send means no request at all, not a request with an empty list.
        if (f.erwartet.empty()) {
            EXPECT_FALSE(*a) << f.name;
            continue;
        }
        ASSERT_TRUE(*a) << f.name;
        EXPECT_EQ(ids_von(**a), f.erwartet) << f.name;
        // The messages the request lists and those in the text for the model must be the same,
        // since the answer is later checked against the list.
        const auto kontext = json::parse((*a)->kontext);
        EXPECT_EQ(kontext["nachrichten"], (*a)->nachrichten) << f.name;
        EXPECT_TRUE(kontext.contains("thema")) << f.name;
        // Compared on the raw text, because parsing sorts the keys and would hide the order they
        // were sent in.
        EXPECT_TRUE((*a)->kontext.starts_with(R"({"nachrichten":)")) << f.name;
    }
    // An oldest round without an answer stops the selection, answered later ones too.
    Werkstatt w;
    // No rounds are held back and the window is wide, so only the missing answer can explain the
    // empty result.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(nachricht_einfuegen(w.ablage.db, "nutzer", "x", w.uhr));
    auto a = k::verdichtung_vorbereiten(w.ablage.db.verbindung, 1, 250'000, 0, {});
    ASSERT_TRUE(a);
    EXPECT_FALSE(*a);
}

// A round whose pair with the empty selection estimates exactly the budget is taken.
TEST(Verdichtung, SchaetzungGleichBudgetGenuegt) {
    Werkstatt w;
    runden_anlegen(w, 2, 9'000);
    auto verlauf = k::gespraechsverlauf_laden(w.ablage.db.verbindung, 1, std::nullopt, {});
    ASSERT_TRUE(verlauf);
    // Rebuilds the value whose size is estimated: the empty selection first, then both messages of
    // the oldest round.
    const json paar = json::array({json::array(), json::array({(*verlauf)[0], (*verlauf)[1]})});
    const auto token = k::token_schaetzen_laenge(core::json::dump(paar).size());
    // 0 stands for not found yet; the loop keeps the first window for each of the two budgets.
    std::uint32_t genau = 0, knapp = 0;
    // The search ends at 20,589, where the cap begins and a larger window no longer changes the
    // budget.
    for (std::uint32_t f = 6'000; f < 20'589 && (genau == 0 || knapp == 0); ++f) {
        if (k::verdichtungsbudget(f) == token) genau = genau ? genau : f;
        if (k::verdichtungsbudget(f) == token - 1) knapp = knapp ? knapp : f;
    }
    // Fails the test if no window hits the exact figure, instead of running on with a window of 0.
    ASSERT_NE(genau, 0U);
    ASSERT_NE(knapp, 0U);
    auto ja = k::verdichtung_vorbereiten(w.ablage.db.verbindung, 1, genau, 0, {});
    ASSERT_TRUE(ja && *ja);
    // Only the first round is taken: a second of the same size would roughly double the estimate.
    EXPECT_EQ(ids_von(**ja), bis(2));
    // One token less than the estimate and the same round is refused.
    auto nein = k::verdichtung_vorbereiten(w.ablage.db.verbindung, 1, knapp, 0, {});
    ASSERT_TRUE(nein);
    EXPECT_FALSE(*nein);
}

// What the model answers and what happens meanwhile decide what is stored; the usage is written
// and booked in every case that asked the model.
TEST(Verdichtung, AusgaengeDesModellaufrufs) {
    // `antwort` is a function of the workshop so that a case can reach its database. The default
    // usage of 11 and 7 is what the fake server reports when a case sets no other.
    struct Fall {
        const char* name;
        std::function<Antwort(Werkstatt&)> antwort;
        // "-" expects an error but leaves its text unchecked.
        std::string fehler;  // empty: success with `verdichtet`
        bool verdichtet = false;
        std::string verbrauch = "{\"eingabe_token\":11,\"ausgabe_token\":7}";
    };
    // While the model writes, another connection changes the database.
    const auto zwischendurch = [](Werkstatt& w, std::function<void(store::Verbindung&)> tun) {
        // Runs while verlauf_verdichten waits for the reply. It holds the workshop by reference,
        // so the workshop must outlive the server.
        return [&w, tun](const json& a, httplib::Response& res) {
            auto db = mitarbeiter_db_oeffnen(w.ablage.ordner.pfad());
            ASSERT_TRUE(db);
            tun(db->verbindung);
            // The reply itself is complete and valid, so only the change made just before can keep
            // it from being stored.
            agent::EinbettTestserver::chat(antwort(bis(4)))(a, res);
        };
    };
    const std::vector<Fall> faelle{
        {"vollständig", [](Werkstatt&) { return agent::EinbettTestserver::chat(antwort(bis(4))); },
         "", true},
        {"ohne notizen",
         [](Werkstatt&) { return agent::EinbettTestserver::chat(antwort(bis(4), false)); },
         std::string(k::kVerdichtungUnvollstaendig)},
        {"Chatantwort statt Verdichtung",
         [](Werkstatt&) { return agent::EinbettTestserver::chat(schritt("Hallo")); },
         std::string(k::kVerdichtungUnvollstaendig)},
        {"fehlende Nachricht",
         [](Werkstatt&) {
             // Message 4 was sent but is not listed as covered, so the whole answer is refused.
             return agent::EinbettTestserver::chat(antwort({1, 2, 3}));
         },
         std::string(k::kNichtAbgedeckt)},
        {"Beleg außerhalb",
         [](Werkstatt&) {
             // Message 9 exists in the conversation but was not among the four sent, so it cannot
             // serve as evidence.
             auto a = json::parse(antwort(bis(4)));
             a["notizen"][0]["belege"] = {9};
             return agent::EinbettTestserver::chat(a.dump());
         },
         std::string(k::kOhneOriginalbeleg)},
        {"Auftrag abgebrochen",
         [&](Werkstatt& w) {
             // Cancels every job, the running one included. It still has to be noticed after the
             // call, and the result is false rather than an error.
             return zwischendurch(w, [](store::Verbindung& v) {
                 ASSERT_TRUE(v.stapel("UPDATE arbeit SET status='abgebrochen'"));
             });
         },
         "", false},
        {"Gedächtnis geändert",
         [&](Werkstatt& w) {
             // The memory of conversation 1 counts as changed since the request was prepared, so
             // the answer is discarded without an error.
             return zwischendurch(w, [](store::Verbindung& v) {
                 ASSERT_TRUE(k::gedaechtnis_geaendert_melden(v, 1));
             });
         },
         "", false},
        {"Modell meldet 500",
         [](Werkstatt&) { return agent::EinbettTestserver::mit_status(500, "{}"); }, "-", false,
         "{\"eingabe_token\":0,\"ausgabe_token\":0}"},
    };
    for (const auto& f : faelle) {
        Werkstatt w;
        // Six rounds and the job's own message. The last four rounds are kept, which leaves
        // messages 1 to 4 for the request.
        runden_anlegen(w, 6);
        const auto job = auftrag(w);
        // Declared after the workshop and so destroyed before it, which keeps the reference held
        // by the reply handlers valid.
        agent::EinbettTestserver fake;
        fake.antworten(f.antwort(w));
        w.modell_an(fake.basis());
        // Not forced: this relies on automatic compaction being on in the default settings.
        auto r = verlauf_verdichten(w.ablage.db, *w.modell, w.anwendung, job, false, w.uhr);
        const auto abschnitte = w.ablage.zahl("SELECT count(*) FROM gedaechtnis_abschnitte");
        if (f.fehler.empty()) {
            ASSERT_TRUE(r) << f.name << ": " << r.error().text;
            EXPECT_EQ(*r, f.verdichtet) << f.name;
        } else {
            ASSERT_FALSE(r) << f.name;
            if (f.fehler != "-") {
                EXPECT_EQ(r.error().text, f.fehler) << f.name;
            }
        }
        // The section and its summary message appear together or not at all.
        EXPECT_EQ(abschnitte, f.verdichtet ? 1 : 0) << f.name;
        EXPECT_EQ(w.ablage.zahl("SELECT count(*) FROM nachrichten WHERE rolle='zusammenfassung'"),
                  f.verdichtet ? 1 : 0)
            << f.name;
        // The originals stay whatever happened.
        EXPECT_EQ(w.ablage.zahl("SELECT count(*) FROM nachrichten WHERE rolle IN "
                                "('nutzer','assistent')"),
                  13)
            << f.name;
        // The row is filled after a refused answer, a cancelled job and a failed call too; the
        // failed one reports zeros.
        EXPECT_EQ(w.meta("kompressionVerbrauch:1"), f.verbrauch) << f.name;
        const auto v = json::parse(f.verbrauch);
        // Exactly one booking per call, as input/output: "11/7", or "0/0" for the status 500.
        EXPECT_EQ(w.verbrauch("desktop-gedaechtnis"),
                  std::vector<std::string>{std::to_string(v["eingabe_token"].get<int>()) + "/" +
                                           std::to_string(v["ausgabe_token"].get<int>())})
            << f.name;
        const auto [system, nutzer] = fake.letzte_nachrichten();
        EXPECT_EQ(system, k::kVerdichtungsanweisung) << f.name;
        if (f.verdichtet) {
            // The next load starts after the section.
            auto verlauf = k::gespraechsverlauf_laden(w.ablage.db.verbindung, 1, std::nullopt, {});
            ASSERT_TRUE(verlauf);
            EXPECT_EQ((*verlauf)[0]["id"], 5) << f.name;
            // The limit for the reply, kVerdichtungAntwortReserve, reaches the server as
            // `max_tokens`.
            EXPECT_EQ(fake.letzte_anfrage()["max_tokens"], 3000) << fake.letzte_anfrage();
        }
    }
}

// Automatic compaction asks nothing while it is switched off; the tool's call compacts all the
// same. With nothing to compact the model is not asked and nothing is booked.
TEST(Verdichtung, AutomatischAusUndNichtsZuTun) {
    // Everything expected below follows from `erzwingen`: unforced there is no result, no request
    // and no booking, forced there is one of each.
    for (const bool erzwingen : {false, true}) {
        Werkstatt w;
        w.einstellen(R"({"kontext":{"automatisch":false}})");
        runden_anlegen(w, 6);
        const auto job = auftrag(w);
        agent::EinbettTestserver fake;
        // A valid answer is ready in both runs, so its absence from the result comes from the
        // setting alone.
        fake.antworten(agent::EinbettTestserver::chat(antwort(bis(4))));
        w.modell_an(fake.basis());
        auto r = verlauf_verdichten(w.ablage.db, *w.modell, w.anwendung, job, erzwingen, w.uhr);
        ASSERT_TRUE(r) << r.error().text;
        EXPECT_EQ(*r, erzwingen);
        EXPECT_EQ(fake.anfragen().size(), erzwingen ? 1U : 0U);
        EXPECT_EQ(w.verbrauch("desktop-gedaechtnis").size(), erzwingen ? 1U : 0U);
    }
    // Three rounds all belong to the ones kept, so nothing is left to select.
    Werkstatt w;
    runden_anlegen(w, 3);
    agent::EinbettTestserver fake;
    w.modell_an(fake.basis());
    // The job id 0 is never looked up: the function returns before it asks whether the job was
    // cancelled.
    auto r = verlauf_verdichten(w.ablage.db, *w.modell, w.anwendung, 0, true, w.uhr);
    ASSERT_TRUE(r);
    EXPECT_FALSE(*r);
    EXPECT_TRUE(fake.anfragen().empty());
    EXPECT_EQ(w.meta("kompressionVerbrauch:1"), "");
    EXPECT_TRUE(w.verbrauch("desktop-gedaechtnis").empty());
    EXPECT_EQ(verdichtung_ergebnis(false),
              json({{"hinweis", kNichtsZuVerdichten}, {"verdichtet", false}}));
}

// A long conversation is compacted before the chat step's context is built, once per job; the
// step's context then carries the section instead of its rounds.
TEST(Verdichtung, ImModellschrittEinmalProAuftrag) {
    Werkstatt w;
    w.einstellen(R"({"kontext":{"verdichtenAbProzent":40}})");
    // 20 rounds of 15,000 bytes: 100,000 tokens of history, 40 % of the default window.
    runden_anlegen(w, 20, 7'500);
    agent::EinbettTestserver fake;
    // Shared between the test and the handler, which the server stores as its own copy.
    auto verdichtungen = std::make_shared<int>(0);
    fake.antworten([verdichtungen](const json& a, httplib::Response& res) {
        const auto system = a["messages"][0].value("content", "");
        // One server answers both kinds of call; the opening words of the instruction tell the
        // compaction from the chat step.
        if (system.starts_with("Du verdichtest")) {
            ++*verdichtungen;
            // Usage of 40 and 5 differs from the default, so the booking checked below can only
            // come from the compaction call.
            agent::EinbettTestserver::chat(antwort(bis(4)), 40, 5)(a, res);
        } else {
            agent::EinbettTestserver::chat(schritt("Erledigt."))(a, res);
        }
    });
    w.modell_an(fake.basis());
    const auto job = w.chat("Wie war der Stand?");
    w.zyklus();
    EXPECT_EQ(w.status(job), "erledigt");
    EXPECT_EQ(*verdichtungen, 1);
    // The mark in the job's content records that compaction was tried for it.
    EXPECT_EQ(w.inhalt(job)["kompressionVersucht"], true);
    EXPECT_EQ(w.ablage.text("SELECT von||'-'||bis FROM gedaechtnis_abschnitte"), "1-4");
    EXPECT_EQ(w.verbrauch("desktop-gedaechtnis"), std::vector<std::string>{"40/5"});
    // The last request is the chat step's, since the compaction came before it. Messages 1 to 4
    // are gone from its history and the summary stands in the text instead.
    const auto kontext = json::parse(fake.letzte_nachrichten().second);
    for (const auto& n : kontext["verlauf"]) EXPECT_GT(n["id"].get<int>(), 4) << n["id"];
    EXPECT_NE(fake.letzte_nachrichten().second.find("Projekt Atlas: Budget geklärt."),
              std::string::npos);
    // coalesce treats a missing row like an empty one; either way no notice is left for the
    // conversation.
    EXPECT_FALSE(w.ablage
                     .text("SELECT coalesce((SELECT wert FROM meta WHERE "
                           "id='kompressionHinweis:1'),'')")
                     .size());
}

// The compaction tool answers the model whether a section was stored; with only the last rounds
// there is nothing to compact and the model is not asked.
TEST(Verdichtung, DasGedaechtniswerkzeugMeldetDasErgebnis) {
    // Two rounds fall within the ones kept; with six, messages 1 to 4 can go, which is what the
    // fixed reply below covers.
    for (const int runden : {2, 6}) {
        Werkstatt w;
        for (int i = 0; i < runden; ++i) {
            ASSERT_TRUE(
                nachricht_einfuegen(w.ablage.db, "nutzer", "Frage " + std::to_string(i), w.uhr));
            ASSERT_TRUE(nachricht_einfuegen(w.ablage.db, "assistent", "Antwort", w.uhr));
        }
        agent::EinbettTestserver fake;
        fake.antworten(agent::EinbettTestserver::chat(
            R"({"zusammenfassung":"Kurz.","behandelteNachrichten":[1,2,3,4],"notizen":[{"art":"fakt","text":"A","belege":[1]}]})"));
        w.modell_an(fake.basis());
        const auto job = w.chat("Bitte verdichten.");
        json inhalt = w.inhalt(job);
        auto k = w.kontext(job, inhalt);
        // Calls the tool by name through its family, so the path from the tool's body to the
        // compaction is tested as well.
        auto r = gedaechtnis_familie().koerper(k, "gedaechtnis.verdichten", json::object());
        ASSERT_TRUE(r) << r.error().text;
        // The answer must match the helper's JSON for both outcomes: true after six rounds, false
        // after two.
        EXPECT_EQ(*r, verdichtung_ergebnis(runden == 6)) << runden;
        EXPECT_EQ(fake.anfragen().size(), runden == 6 ? 1U : 0U);
    }
}

// Joins the test base with the work plan setup, which supplies `db`, `b` and umfang.
struct VerlaufMitBriefing : ::testing::Test, test::Arbeitsplanlage {};

// The model's context is loaded with the daily briefing's rule: a briefing that names a mailbox no
// longer released reaches the model as the notice only.
TEST_F(VerlaufMitBriefing, DerKontextDesModellsZeigtVeralteteBriefingsAlsHinweis) {
    umfang("a", "voll");
    // Monday, 4 March 2024, 08:30 in Berlin.
    const auto gebaut = tagesbriefing_erstellen(db, b, 1'709'537'400'000, "Europe/Berlin");
    ASSERT_TRUE(gebaut) << gebaut.error();
    const auto briefing = gebaut->dump();
    // Stored under its own role, although the model later sees the notice under the assistant's.
    ASSERT_TRUE(nachricht_einfuegen(db, "briefing", briefing, 1));
    ASSERT_TRUE(nachricht_einfuegen(db, "nutzer", "Und jetzt?", 2));
    // Builds the rules and the request anew on each call, so a changed release shows at once
    // although the stored messages stay the same.
    const auto verlauf = [&] {
        const auto regeln = verlaufsregeln(db, b);
        auto a = modellanfrage_bauen(db, Einstellungen{}, "Anweisung", json{{"art", "chat"}}, 6'000,
                                     json::object(), std::nullopt, 5, regeln);
        EXPECT_TRUE(a) << a.error().text;
        return a ? json::parse(a->kontext)["verlauf"] : json();
    };
    ASSERT_EQ(verlauf().size(), 2u);
    // While the mailbox is released, the briefing passes through unchanged.
    EXPECT_EQ(verlauf()[0]["text"], briefing);
    umfang("a", "knopf");
    const auto nachher = verlauf();
    ASSERT_EQ(nachher.size(), 2u);
    // Only the briefing is replaced by the notice; the number of messages and the user's question
    // after it stay as they were.
    EXPECT_EQ(nachher[0]["rolle"], "assistent");
    EXPECT_EQ(nachher[0]["text"], veraltet_hinweistext());
    EXPECT_EQ(nachher[1]["text"], "Und jetzt?");
}

}  // namespace
}  // namespace kelvo::mitarbeiter
