/*
 * Drives the asynchronous tool executor against a provider double and a test store, both supplied
 * by the base fixture. A test prepares capabilities, provider events or stored rows, calls a tool
 * by name with JSON arguments, then compares the answer and what the double recorded. SetUp makes
 * "a" the main account, so calls without `konto` have an account to fall back on. Refusals and
 * results pass through the same text helper, which lets one literal comparison cover both.
 */
#include "app/werkzeugruf/werkzeugruf_async.hpp"

#include <gtest/gtest.h>

#include "app/pim/test_pim.hpp"
#include "core/json.hpp"
#include "store/pim/aufgaben.hpp"
#include "store/pim/kontakte.hpp"
#include "store/pim/termine.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app::werkzeugruf {
namespace {

using nlohmann::json;

// The fixed "now" passed to each call instead of a reading of the clock.
constexpr std::int64_t jetzt = 1'700'000'000'000;

struct Asyncwerkzeug : test::PimTest {
    void SetUp() override {
        // Rules and invitation replies are switched on by the tests that need them, so a new test
        // must set those flags itself.
        anbieter.faehigkeiten = test::volle_faehigkeiten();
        ASSERT_TRUE(store::store_set_meta(s, "ms_konto", "a"));
    }
    // The lambda's inner `b` is a separate object that only shadows the member. Each fixture gets
    // its own counter, starting at 0.
    Betrieb b = [] {
        Betrieb b;
        b.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
        return b;
    }();
    Werkzeugergebnis<json> ruf(std::string_view name, std::string_view argumente) {
        // A malformed argument literal makes json::parse throw, so it shows up as an exception in
        // the test and not as a refusal of the executor.
        return werkzeugruf_async_ausfuehren(b, Aufrufer{nullptr, nullptr, &kern}, name, jetzt,
                                            json::parse(argumente));
    }
    // Objects of nlohmann::json keep their keys sorted, so expected literals list keys
    // alphabetically whatever order the code sets them in. The "Fehler: " prefix keeps a refusal
    // from ever equalling a JSON answer.
    std::string text(std::string_view name, std::string_view argumente) {
        auto r = ruf(name, argumente);
        return r ? core::json::dump(*r) : "Fehler: " + werkzeugfehler_text(r.error());
    }
};

// Fills the optional fields too, with values that differ from one another, so a field lost or
// swapped on the way back to the provider is noticed.
core::CalendarEvent anbietertermin() {
    core::CalendarEvent t;
    t.id = "t1";
    t.account = "a";
    t.collection = "kal";
    t.title = "Planung";
    t.starts_at = 1000;
    t.ends_at = 2000;
    t.all_day = false;
    t.location = "Raum 4";
    t.body = "Agenda";
    t.organizer = core::Address{"Olga", "o@x.de"};
    // One attendee without a name and one with, so both shapes go through a save.
    t.attendees = {{std::nullopt, "p@x.de"}, {"Quirin", "q@x.de"}};
    t.recurrence = "FREQ=WEEKLY";
    return t;
}

// Every refusal the executor gives itself, before any provider call.
TEST_F(Asyncwerkzeug, EigeneMeldungen) {
    // Tool, arguments and message without the "Fehler: " prefix. An end equal to the start (5 and
    // 5) is already refused. The invitation rows fix an order: "Zusagen" without `kennung` is
    // answered with the unknown reply, so the reply is judged before the id, and its case matters,
    // since "zusagen" gets as far as the `kennung` check.
    const std::vector<std::tuple<std::string_view, std::string_view, std::string>> faelle = {
        {"kalender.anlegen", R"({"titel":"T","beginnMs":5,"endeMs":5})",
         "Das Ende liegt vor dem Beginn."},
        {"kalender.anlegen", R"({"titel":"T","beginnMs":"5","endeMs":9})",
         "Das Feld „beginnMs“ fehlt oder ist keine Zahl."},
        {"kalender.anlegen", R"({"titel":"  ","beginnMs":5,"endeMs":9})",
         "Das Feld „titel“ fehlt oder ist leer."},
        {"kalender.einladung_beantworten", R"({"antwort":"Zusagen"})",
         "Unbekannte Einladungsantwort."},
        {"kontakte.speichern", R"({"name":"Ada","anschrift":5})", "Die Anschrift ist ungültig."},
        {"Kalender.lesen", R"({"kennung":"t1"})",
         "„Kalender.lesen“ wird hier nicht bedient — siehe `weg()`."},
        {"mail.liste", "{}", "„mail.liste“ wird hier nicht bedient — siehe `weg()`."},
        {"notizen.entfernen", R"({"kennung":""})", "Das Feld „kennung“ fehlt oder ist leer."},
        // The first bad field in the tool's order; a value of another kind reads as missing,
        // arguments that are no object as an empty object.
        {"kalender.anlegen", "[]", "Das Feld „titel“ fehlt oder ist leer."},
        {"kalender.anlegen", R"({"endeMs":9.5,"titel":"T","beginnMs":5})",
         "Das Feld „endeMs“ fehlt oder ist keine Zahl."},
        {"kalender.einladung_beantworten", R"({"kennung":"t1","antwort":" "})",
         "Das Feld „antwort“ fehlt oder ist leer."},
        {"kalender.einladung_beantworten", R"({"antwort":"zusagen","kennung":true})",
         "Das Feld „kennung“ fehlt oder ist leer."},
        {"notizen.speichern", R"({"text":" "})", "Das Feld „titel“ fehlt oder ist leer."},
        {"notizen.speichern", R"({"titel":"N","text":null})",
         "Das Feld „text“ fehlt oder ist leer."},
        {"aufgaben.verschieben", R"({"ordner":"o"})", "Das Feld „kennung“ fehlt oder ist leer."},
        {"kontakte.verschieben", R"({"kennung":"k1","ordner":""})",
         "Das Feld „ordner“ fehlt oder ist leer."},
        {"kontakte.speichern", R"({"name":" ","anschrift":5})",
         "Das Feld „name“ fehlt oder ist leer."},
        {"notizen.ordner_anlegen", R"({"name":{}})", "Das Feld „name“ fehlt oder ist leer."},
        {"mail.create_rule", R"({"folder":"INBOX","sender":" "})", "Das Feld name fehlt."},
        {"mail.create_rule", R"({"name":"R","folder":"INBOX","sender":" "})",
         "Das Feld sender fehlt."},
    };
    for (const auto& [name, argumente, erwartet] : faelle)
        EXPECT_EQ(text(name, argumente), "Fehler: " + erwartet) << name << " " << argumente;
    // The messages alone would not show that the provider was left untouched; the double's empty
    // records do.
    EXPECT_TRUE(anbieter.gespeicherte_termine.empty());
    EXPECT_TRUE(anbieter.gespeicherte_kontakte.empty());
    EXPECT_TRUE(anbieter.einladungsantworten.empty());
}

TEST_F(Asyncwerkzeug, VerwaltungGehtAnDieMailverwaltung) {
    anbieter.faehigkeiten.regeln = true;
    EXPECT_EQ(text("mail.list_rules", "{}"), R"({"rules":[]})");
    // One recorded call shows that the empty list came from the provider and was not made up on
    // the way.
    EXPECT_EQ(anbieter.anzahl("list_rules"), 1);
}

TEST_F(Asyncwerkzeug, NotizAlsHtml) {
    // The \n pairs are JSON escapes inside a raw string, so the tool receives real line breaks.
    // Three lines give three div elements; the empty one needs a <br> inside, and "<" has to be
    // escaped or it would open a tag.
    EXPECT_EQ(text("notizen.speichern", R"({"titel":"N","text":"a<b\n\nc"})"),
              R"({"kennung":"neu-1"})");
    ASSERT_EQ(anbieter.gespeicherte_notizen.size(), 1U);
    EXPECT_EQ(anbieter.gespeicherte_notizen[0].html,
              "<div>a&lt;b</div><div><br></div><div>c</div>");
}

TEST_F(Asyncwerkzeug, TerminAnlegen) {
    // The trailing comma after the second address adds no third attendee. A blank `ort` counts as
    // no location, and "true" as a string is no boolean, so the event is not all-day.
    EXPECT_EQ(text("kalender.anlegen",
                   R"({"titel":"T","beginnMs":5,"endeMs":9,"teilnehmer":"x@y.de, z@y.de,",)"
                   R"("ort":"  ","ganztaegig":"true"})"),
              R"({"eingeladen":2,"kennung":"neu-1"})");
    ASSERT_EQ(anbieter.gespeicherte_termine.size(), 1U);
    const auto& t = anbieter.gespeicherte_termine[0];
    EXPECT_FALSE(t.location);
    EXPECT_FALSE(t.all_day);
    EXPECT_EQ(t.attendees.size(), 2U);
}

TEST_F(Asyncwerkzeug, TerminLesenUnbekanntIstNull) {
    // An unknown event is an answer with null and not an error, unlike saving one, which is
    // refused.
    EXPECT_EQ(text("kalender.lesen", R"({"kennung":"gibt-es-nicht"})"), R"({"termin":null})");
}

// The provider's event is not in `termine`: a change of the title alone must keep attendees,
// organizer, recurrence and description at the provider.
TEST_F(Asyncwerkzeug, TerminAendernBehaeltTeilnehmerOhneLokaleKopie) {
    anbieter.einzeltermine["t1"] = anbietertermin();
    EXPECT_EQ(text("kalender.speichern", R"({"kennung":"t1","titel":"Neu"})"),
              R"({"geaendert":true,"kennung":"t1"})");
    ASSERT_EQ(anbieter.gespeicherte_termine.size(), 1U);
    const auto& t = anbieter.gespeicherte_termine[0];
    EXPECT_EQ(t.title, "Neu");
    // From here on the values checked were not in the arguments, so they can only come from the
    // fetched event.
    EXPECT_EQ(t.starts_at, 1000);
    EXPECT_EQ(t.ends_at, 2000);
    EXPECT_EQ(t.location, "Raum 4");
    EXPECT_EQ(t.body, "Agenda");
    EXPECT_EQ(t.recurrence, "FREQ=WEEKLY");
    ASSERT_EQ(t.attendees.size(), 2U);
    EXPECT_EQ(t.attendees[1].email, "q@x.de");
    ASSERT_TRUE(t.organizer);
    EXPECT_EQ(t.organizer->email, "o@x.de");
    // One fetch has to supply all the kept fields; a second one would be an extra round trip to
    // the provider.
    EXPECT_EQ(anbieter.anzahl("get_event"), 1);
}

TEST_F(Asyncwerkzeug, TerminAendernPrueftNachDemHolen) {
    anbieter.einzeltermine["t1"] = anbietertermin();
    // Only the end is given. It can be judged only against the start of 1000 from the fetched
    // event: 500 lies before it, so nothing may be saved.
    EXPECT_EQ(text("kalender.speichern", R"({"kennung":"t1","endeMs":500})"),
              "Fehler: Das Ende muss nach dem Beginn liegen.");
    EXPECT_EQ(text("kalender.speichern", R"({"kennung":"weg"})"),
              "Fehler: Dieser Termin ist nicht mehr vorhanden.");
    EXPECT_TRUE(anbieter.gespeicherte_termine.empty());
}

TEST_F(Asyncwerkzeug, Einladung) {
    // Without the capability the call is refused even though reply and id are valid. Just the end
    // of the message is compared.
    EXPECT_TRUE(text("kalender.einladung_beantworten", R"({"antwort":"absagen","kennung":"m"})")
                    .ends_with("der dafür keinen Weg hat."));
    anbieter.faehigkeiten.einladungen_beantworten = true;
    // Spaces around the reply are trimmed before it is matched, so " vorlaeufig " is accepted.
    EXPECT_EQ(text("kalender.einladung_beantworten", R"({"antwort":" vorlaeufig ","kennung":"m"})"),
              R"({"beantwortet":true})");
    // back() on an empty vector is undefined, hence the fatal check first.
    ASSERT_FALSE(anbieter.einladungsantworten.empty());
    EXPECT_EQ(anbieter.einladungsantworten.back().antwort, core::Einladungsantwort::vorlaeufig);
    // The arguments say nothing about sending, so this is the default.
    EXPECT_TRUE(anbieter.einladungsantworten.back().senden);
}

TEST_F(Asyncwerkzeug, AufgabeUebernimmtGespeicherteFelder) {
    core::Task alt;
    alt.id = "t7";
    alt.account = "a";
    alt.title = "Alt";
    alt.due_at = 77;
    alt.completed = true;
    ASSERT_TRUE(store::store_upsert_aufgabe(s, alt));
    // Leaving `faelligMs` out keeps the stored due date of 77, and the completed mark stays as
    // well.
    ASSERT_TRUE(ruf("aufgaben.speichern", R"({"kennung":"t7","titel":"Neu"})"));
    ASSERT_EQ(anbieter.gespeicherte_aufgaben.size(), 1U);
    EXPECT_EQ(anbieter.gespeicherte_aufgaben[0].due_at, 77);
    EXPECT_TRUE(anbieter.gespeicherte_aufgaben[0].completed);
    // An explicit null clears the due date. Absent and null must therefore stay distinct when the
    // arguments are read.
    ASSERT_TRUE(ruf("aufgaben.speichern", R"({"kennung":"t7","titel":"Neu","faelligMs":null})"));
    EXPECT_FALSE(anbieter.gespeicherte_aufgaben.back().due_at);
}

TEST_F(Asyncwerkzeug, KontaktAnschrift) {
    core::Contact alt;
    alt.id = "k1";
    alt.account = "a";
    alt.collection = "buch";
    alt.display_name = "Ada";
    alt.emails = {"ada@x.de"};
    alt.address = core::Anschrift{core::Anschriftsart::privat, "Weg 1", "12345", "Ort", "", "DE"};
    ASSERT_TRUE(store::store_upsert_kontakt(s, alt));
    // The same rule as for a task's due date: an absent `anschrift` keeps the stored address, and
    // emails not mentioned survive too.
    ASSERT_TRUE(ruf("kontakte.speichern", R"({"kennung":"k1","name":"Ada"})"));
    EXPECT_EQ(anbieter.gespeicherte_kontakte.back().address, alt.address);
    EXPECT_EQ(anbieter.gespeicherte_kontakte.back().emails, alt.emails);
    // Null removes the address, while a value of another kind, such as 5, is refused.
    ASSERT_TRUE(ruf("kontakte.speichern", R"({"kennung":"k1","name":"Ada","anschrift":null})"));
    EXPECT_FALSE(anbieter.gespeicherte_kontakte.back().address);
}

// The main mailbox is read in every case; a failure ends the save even with `konto` given.
TEST_F(Asyncwerkzeug, HauptkontoFehlerBeendetKontaktspeichern) {
    // Dropped only after SetUp has written the main account, so the lookup fails on the table
    // itself and not on a missing entry.
    store::test::sql(s, "DROP TABLE meta");
    const auto t = text("kontakte.speichern", R"({"konto":"a","name":"Ada"})");
    EXPECT_TRUE(t.starts_with("Fehler: Speicher")) << t;
    EXPECT_TRUE(anbieter.gespeicherte_kontakte.empty());
}

// A failed read of the stored item before a save ends the call with the store's kind, so the
// co-worker's road sees a store failure, not a message of the executor.
TEST_F(Asyncwerkzeug, GespeicherterStandFehltBehaeltDieSpeicherart) {
    const std::vector<std::tuple<std::string_view, std::string_view, std::string_view>> faelle = {
        {"aufgaben", "aufgaben.speichern", R"({"kennung":"a1","titel":"T"})"},
        {"kontakte", "kontakte.speichern", R"({"kennung":"k1","name":"Ada"})"},
    };
    for (const auto& [tabelle, werkzeug, argumente] : faelle) {
        SCOPED_TRACE(werkzeug);
        // Renaming instead of dropping lets the end of the loop body restore the table, so the
        // next row meets a store with just its own table missing.
        store::test::sql(
            s, "ALTER TABLE " + std::string(tabelle) + " RENAME TO weg_" + std::string(tabelle));
        auto r = ruf(werkzeug, argumente);
        ASSERT_FALSE(r);
        // Has to be fatal: std::get throws when the variant holds something other than an
        // AppError.
        ASSERT_EQ(r.error().art, Werkzeugfehler::Art::App);
        EXPECT_EQ(std::get<AppError>(r.error().inhalt).kind, AppError::Kind::Store);
        EXPECT_TRUE(werkzeugfehler_text(r.error()).starts_with("Speicher: "))
            << werkzeugfehler_text(r.error());
        store::test::sql(
            s, "ALTER TABLE weg_" + std::string(tabelle) + " RENAME TO " + std::string(tabelle));
    }
    EXPECT_TRUE(anbieter.gespeicherte_kontakte.empty());
}

TEST_F(Asyncwerkzeug, OrdnerUndEntfernen) {
    // The account is not named, so "a" comes from the main account.
    EXPECT_EQ(text("aufgaben.ordner_anlegen", R"({"name":"Privat"})"),
              R"({"ordner":{"anzahl":0,"id":"ordner-Privat","konto":"a","name":"Privat",)"
              R"("standard":false}})");
    // No event "t1" is set up in this test; the cancel goes through without one.
    EXPECT_EQ(text("kalender.absagen", R"({"kennung":"t1"})"), R"({"abgesagt":true})");
    // Compares just the first seven characters, so the wording of the refusal is left open.
    EXPECT_EQ(text("notizen.ordner_entfernen", R"({"kennung":"x"})").substr(0, 7), "Fehler:");
}

}  // namespace
}  // namespace kelvo::app::werkzeugruf
