/*
 * Runs the provider steps for events and invitation answers against a test provider, `anbieter`,
 * and a local store, `s`, both shared through the fixture. A test seeds the store or sets up the
 * provider's errors, ids and abilities, makes the call, then compares three things: the result or
 * its error text, what the provider received, and which rows remain. That last comparison matters
 * because a save or delete has to keep the local copy in step with the provider's answer. Two
 * plain tests at either end cover the reading of answer words and the building of the interface's
 * event record.
 */
#include "app/pim/termine_intern.hpp"

#include "app/pim/test_pim.hpp"
#include "core/serienbezug.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/pim/termine.hpp"

namespace kelvo::app {
namespace {

using test::PimTest;

// A valid event from 1000 to 2000 ms; a test changes just the field it is about.
TerminEingabe eingabe(std::string titel = "Treffen") {
    TerminEingabe e;
    e.titel = std::move(titel);
    e.beginn_ms = 1000;
    e.ende_ms = 2000;
    return e;
}

// Serves both as the seeded row and as the expected value. Its place, text, organizer, attendee,
// recurrence and extension are all filled, so a save that drops one of them shows up in a
// comparison of the whole event.
core::CalendarEvent gespeicherter_termin() {
    core::CalendarEvent t;
    t.id = "t1";
    t.account = "a";
    t.collection = "kal";
    t.title = "Alt";
    t.starts_at = 1;
    t.ends_at = 2;
    t.location = "Raum";
    t.body = "Text";
    t.organizer = core::Address{"Olga", "o@x.de"};
    t.attendees = {{std::nullopt, "p@x.de"}};
    t.recurrence = "FREQ=DAILY";
    t.extensions = {{"dav.raw", "X"}};
    return t;
}

// Both roads' words for an answer are read by one reader: the record names and the interface's
// "vorbehalt"; a variant in case or white space is no answer.
TEST(Einladungsantwort, WoerterBeiderWege) {
    using enum core::Einladungsantwort;
    struct Fall {
        std::string_view wort;
        std::optional<core::Einladungsantwort> art;
    };
    const Fall faelle[] = {
        {"zusagen", zusagen}, {"vorlaeufig", vorlaeufig}, {"vorbehalt", vorlaeufig},
        {"absagen", absagen}, {"Zusagen", std::nullopt},  {" zusagen", std::nullopt},
        {"", std::nullopt},   {"ja", std::nullopt},
    };
    for (const auto& f : faelle) EXPECT_EQ(einladungsantwort_lesen(f.wort), f.art) << f.wort;
}

using Termine = PimTest;

// Bad input has to be refused before the provider is reached, so the call log is checked while
// only refused calls have been made. The valid save at the end would fill it.
TEST_F(Termine, UngueltigeEingabeVorJedemZugriff) {
    struct Fall {
        TerminEingabe e;
        std::string text;
    };
    auto frueh = eingabe();
    // One millisecond before the start at 1000, the smallest step that must fail.
    frueh.ende_ms = 999;
    const Fall faelle[] = {{eingabe(" \t"), "Ein Termin braucht einen Titel."},
                           {frueh, "Der Termin endet vor seinem Beginn."}};
    for (const auto& f : faelle) {
        auto r = termin_beim_anbieter_speichern(kern, std::nullopt, f.e);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, AppError::Kind::Ungueltig);
        EXPECT_EQ(r.error().text(), f.text);
    }
    auto r = termin_beim_anbieter_loeschen(kern, "  ", std::nullopt);
    EXPECT_EQ(r.error().text(), "Kein Termin genannt.");
    EXPECT_TRUE(anbieter.aufrufe.empty());

    // An event of no length is allowed: 1000 to 1000 passes, 1000 to 999 does not.
    auto gleich = eingabe();
    gleich.ende_ms = gleich.beginn_ms;
    EXPECT_TRUE(termin_beim_anbieter_speichern(kern, std::nullopt, gleich));
}

// With no stored row under the id, attendees and recurrence come from the input. Title, place,
// recurrence and addresses lose their outer white space, while the message text goes out exactly
// as typed.
TEST_F(Termine, NeuerTerminMitTeilnehmernUndSerieUnveraendert) {
    auto e = eingabe("  Treffen ");
    e.id = "fremd";  // not stored here: sent as a new event with this id
    // The blank entry is dropped rather than sent as an empty address, so three inputs give two
    // attendees.
    e.teilnehmer = {" p@x.de ", " ", "q@x.de"};
    e.ort = "  ";
    e.serie = " FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;COUNT=5 ";
    e.nachricht = " Bitte pünktlich ";
    anbieter.antwort_id = "t-neu";
    auto r = termin_beim_anbieter_speichern(kern, std::nullopt, e);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(*r, "t-neu");

    ASSERT_EQ(anbieter.gespeicherte_termine.size(), 1u);
    const auto& t = anbieter.gespeicherte_termine[0];
    EXPECT_EQ(t.id, "fremd");
    EXPECT_EQ(t.account, "a");
    EXPECT_EQ(t.collection, "");
    EXPECT_EQ(t.title, "Treffen");
    EXPECT_EQ(t.location, std::nullopt);
    EXPECT_EQ(t.body, " Bitte pünktlich ");
    EXPECT_EQ(t.recurrence, "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;COUNT=5");
    EXPECT_EQ(t.organizer, std::nullopt);
    EXPECT_EQ(t.attendees,
              (std::vector<core::Address>{{std::nullopt, "p@x.de"}, {std::nullopt, "q@x.de"}}));
    // The local row takes the id the provider answered, not the "fremd" that was sent.
    EXPECT_EQ(zeilen("termine"), "a/t-neu");
}

TEST_F(Termine, GespeicherterTerminBehaeltTeilnehmerSerieUndErweiterungen) {
    ASSERT_TRUE(store::store_upsert_termin(s, gespeicherter_termin()));
    auto e = eingabe("Neu");
    // The padded id still finds the row "t1".
    e.id = " t1 ";
    e.teilnehmer = {"z@x.de"};
    e.serie = " ";
    auto r = termin_beim_anbieter_speichern(kern, "a", e);
    ASSERT_TRUE(r) << r.error().text();
    const auto& t = anbieter.gespeicherte_termine.at(0);
    auto soll = gespeicherter_termin();
    soll.id = " t1 ";  // sent as given
    soll.title = "Neu";
    soll.starts_at = 1000;
    soll.ends_at = 2000;
    soll.location = std::nullopt;  // saved without a place
    EXPECT_EQ(t, soll);
}

// CalDAV answers a new id on every save: the row read under the old id must
// give way, else the event shows twice and the stale copy fails its next edit.
TEST_F(Termine, NeueKennungJeSpeichernLaesstEineZeile) {
    anbieter.neue_id_je_speichern = true;
    auto e = eingabe();
    auto erst = termin_beim_anbieter_speichern(kern, std::nullopt, e);
    ASSERT_TRUE(erst);
    e.id = *erst;
    auto zweit = termin_beim_anbieter_speichern(kern, std::nullopt, e);
    ASSERT_TRUE(zweit);
    // Without two different ids, the single row below would prove nothing about the old one giving
    // way.
    EXPECT_NE(*erst, *zweit);
    EXPECT_EQ(zeilen("termine"), "a/" + *zweit);
}

// A provider that cannot read one resource anew (Exchange, Microsoft 365): a series saved under
// its master's id adds no event of its own beside its occurrences.
TEST_F(Termine, GanzeReiheOhneNachlesenLegtKeinenMasterAn) {
    // The stored row is one occurrence: it has no recurrence of its own and is tied to its series
    // only by the reference to "serie-1". No row exists under that id before the save, and none
    // may exist after it.
    auto vorkommen = gespeicherter_termin();
    vorkommen.recurrence.reset();
    core::serie_setzen(vorkommen, core::Serienquelle::ews, "serie-1");
    ASSERT_TRUE(store::store_upsert_termin(s, vorkommen));
    auto e = eingabe("Ganze Reihe");
    e.id = "serie-1";
    anbieter.antwort_id = "serie-1";
    auto r = termin_beim_anbieter_speichern(kern, std::nullopt, e);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(anbieter.gespeicherte_termine.size(), 1u);
    EXPECT_EQ(zeilen("termine"), "a/t1");
}

// The provider of " a " and of "" is the main account's: the local copy goes
// there too, not under a text that names no account.
TEST_F(Termine, KontotextWieBeimAnbieter) {
    for (std::string_view konto : {" a ", ""}) {
        auto r = termin_beim_anbieter_speichern(kern, konto, eingabe());
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_EQ(store::test::text(s, "SELECT account FROM termine WHERE id = '" + *r + "'"), "a");
        // Deleting under the same account text shows that delete resolves it as save does, and
        // leaves the table empty for the next round.
        ASSERT_TRUE(termin_beim_anbieter_loeschen(kern, *r, konto));
    }
    EXPECT_EQ(zeilen("termine"), "");
    // A text that names an unknown account is an error and does not fall back to the main account.
    auto r = termin_beim_anbieter_speichern(kern, "c", eingabe());
    EXPECT_EQ(r.error().text(), "Ablage: c ist hier nicht angebunden.");
}

TEST_F(Termine, AnbieterfehlerLaesstLokaleKopie) {
    ASSERT_TRUE(store::store_upsert_termin(s, gespeicherter_termin()));
    anbieter.fehler["save_event"] = core::BackendError::network("weg");
    auto e = eingabe();
    e.id = "t1";
    auto r = termin_beim_anbieter_speichern(kern, std::nullopt, e);
    EXPECT_EQ(r.error().text(), "Postfach: Netzwerkfehler: weg");
    // The whole event is compared, so even a partly applied edit such as the new title would be
    // noticed.
    EXPECT_EQ(store::store_get_termin(s, "a", "t1").value(), gespeicherter_termin());
}

// The kind of error decides, not its wording. Every not_found case counts as deleted and removes
// the local row, even without a code in the text, while a server error 500 that merely contains
// "ErrorItemNotFound" stays a failure and keeps the row.
TEST_F(Termine, LoeschenMitUnbekanntPruefung) {
    struct Fall {
        std::string name;
        std::optional<core::BackendError> fehler;
        bool geloescht;
    };
    const Fall faelle[] = {
        {"erfolg", std::nullopt, true},
        {"unbekannt",
         core::BackendError::not_found("Termin loeschen (DeleteItem): ErrorItemNotFound"), true},
        {"unlesbare_kennung",
         core::BackendError::not_found("Termin loeschen (DeleteItem): ErrorInvalidIdMalformed"),
         true},
        {"nur_der_wortlaut", core::BackendError::server(500, "ErrorItemNotFound"), false},
        {"nicht_gefunden_ohne_code", core::BackendError::not_found("DAV-Ressource"), true},
    };
    for (const auto& f : faelle) {
        // A successful round removes the row, so it is put back before each case.
        ASSERT_TRUE(store::store_upsert_termin(s, gespeicherter_termin()));
        anbieter.fehler.clear();
        if (f.fehler) anbieter.fehler["delete_event"] = *f.fehler;
        auto r = termin_beim_anbieter_loeschen(kern, "t1", std::nullopt);
        EXPECT_EQ(bool(r), f.geloescht) << f.name;
        EXPECT_EQ(zeilen("termine"), f.geloescht ? "" : "a/t1") << f.name;
    }
    // No local row: the provider's delete is enough.
    anbieter.fehler.clear();
    EXPECT_TRUE(termin_beim_anbieter_loeschen(kern, "ohne-zeile", std::nullopt));
}

// Three outcomes are kept apart: the event, a success holding nothing for an id the provider does
// not know, and an error. Fetching writes no local row in any of them.
TEST_F(Termine, HolenVomAnbieter) {
    auto t = gespeicherter_termin();
    anbieter.einzeltermine["t1"] = t;
    auto r = termin_vom_anbieter_holen(kern, "t1", std::nullopt);
    // The first test is for the call's success, the second for an event inside; both must hold
    // before the double dereference below.
    ASSERT_TRUE(r && *r);
    EXPECT_EQ((*r)->titel, "Alt");
    r = termin_vom_anbieter_holen(kern, "t2", std::nullopt);
    ASSERT_TRUE(r);
    EXPECT_FALSE(*r);
    // The event "t1" is still there to be found, yet the error set for the call wins.
    anbieter.fehler["get_event"] = core::BackendError::unsupported("Nein.");
    EXPECT_EQ(termin_vom_anbieter_holen(kern, "t1", std::nullopt).error().kind,
              AppError::Kind::Anbieter);
    EXPECT_EQ(zeilen("termine"), "");
}

TEST_F(Termine, EinladungBeantworten) {
    auto m = store::test::nachricht("m1", 1);
    m.anlass = core::anlass::Termin{};
    // The assignment above gives `anlass` a value for the arrow to reach; emplace then returns the
    // Termin it builds, on which the invitation can be set.
    m.anlass->emplace<core::anlass::Termin>().einladung = core::Einladung{};
    test::nachricht_speichern(s, m);
    // Reads the column anew on each call, so it shows what was stored and not what `m` holds in
    // memory.
    const auto zusage = [&] {
        return store::test::text(s, "SELECT einladung_zusage FROM messages WHERE id = 'm1'");
    };
    const auto vorher = zusage();

    auto r = einladung_beim_anbieter_beantworten(
        kern, std::nullopt, "m1", core::Einladungsantwort::zusagen, std::nullopt, true);
    EXPECT_EQ(r.error().text(),
              "a kann Besprechungsanfragen nicht beantworten — das Postfach ist über einen "
              "Anbieter angebunden, der dafür keinen Weg hat.");
    EXPECT_EQ(zusage(), vorher);
    // The refusal comes from the account's missing ability, before any call to the provider.
    EXPECT_EQ(anbieter.anzahl("respond_invitation"), 0);

    anbieter.faehigkeiten.einladungen_beantworten = true;
    const std::pair<core::Einladungsantwort, std::string> faelle[] = {
        {core::Einladungsantwort::zusagen, "zugesagt"},
        {core::Einladungsantwort::vorlaeufig, "vorbehalt"},
        {core::Einladungsantwort::absagen, "abgesagt"}};
    // Each answer overwrites the one before on the same mail: "zugesagt", then "vorbehalt", then
    // "abgesagt". The record is written even though `senden` is false here.
    for (const auto& [antwort, text] : faelle) {
        ASSERT_TRUE(einladung_beim_anbieter_beantworten(kern, " a ", "m1", antwort, "Gern", false));
        EXPECT_EQ(zusage(), text);
    }
    EXPECT_EQ(anbieter.einladungsantworten.back().kommentar, "Gern");
    EXPECT_EQ(einladung_beim_anbieter_beantworten(
                  kern, std::nullopt, " ", core::Einladungsantwort::zusagen, std::nullopt, true)
                  .error()
                  .text(),
              "Keine Nachricht genannt.");
    // A message without an invitation stays as it is.
    test::nachricht_speichern(s, store::test::nachricht("m2", 1));
    ASSERT_TRUE(einladung_beim_anbieter_beantworten(
        kern, std::nullopt, "m2", core::Einladungsantwort::absagen, std::nullopt, true));
    EXPECT_EQ(store::test::text(s, "SELECT einladung_zusage FROM messages WHERE id = 'm2'"),
              "NULL");
}

// An event counts as part of a series if it carries a series reference in its extensions or a
// recurrence of its own; only the reference yields a master id. People are shown by name, or by
// address where the name is missing.
TEST(TerminDto, SerieUndAnzeigenamen) {
    core::CalendarEvent t;
    t.id = "i";
    t.account = "a";
    t.organizer = core::Address{std::nullopt, "o@x.de"};
    t.attendees = {{"Paul", "p@x.de"}, {std::nullopt, "q@x.de"}};
    t.extensions = {{"ews.serientermin", "E"}};
    auto d = termin_dto_bauen(t);
    EXPECT_TRUE(d.serie);
    EXPECT_EQ(d.serienMaster, "E");
    EXPECT_EQ(d.organisator, "o@x.de");
    EXPECT_EQ(d.teilnehmer, (std::vector<std::string>{"Paul", "q@x.de"}));
    EXPECT_EQ(d.wiederholung, std::nullopt);

    // With two references present the graph one is taken, although the dav one is written first.
    t.extensions = {{"dav.serientermin", "D"}, {"graph.serientermin", "G"}};
    EXPECT_EQ(termin_dto_bauen(t).serienMaster, "G");
    t.extensions.clear();
    EXPECT_FALSE(termin_dto_bauen(t).serie);
    t.recurrence = "FREQ=DAILY";
    t.organizer = core::Address{"Olga", "o@x.de"};
    d = termin_dto_bauen(t);
    EXPECT_TRUE(d.serie);
    EXPECT_EQ(d.serienMaster, std::nullopt);
    EXPECT_EQ(d.organisator, "Olga");
}

}  // namespace
}  // namespace kelvo::app
