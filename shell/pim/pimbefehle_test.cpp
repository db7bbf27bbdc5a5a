/*
 * Runs the calendar, contact, task and note commands by name and JSON text through the dispatcher
 * and compares the answers, often down to the exact text. A test puts rows into the store
 * directly, sets what the test provider can do or how it fails, calls a command, and then looks at
 * three places: the answer, the calls the provider recorded, and the rows in the database. The
 * change stamp `state_->stand` is the fourth witness: it tells whether a command counted as a
 * change. The provider settings stay in force between calls within a test, so the order of the
 * steps matters.
 */
#include "shell/pim/pimbefehle.hpp"

#include <fmt/format.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

#include "app/laufzeit/kernzustand.hpp"
#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "shell/testdata/befehlsaufruf.hpp"
#include "shell/testdata/pim_umgebung.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/pim/aufgaben.hpp"
#include "store/pim/kontakte.hpp"
#include "store/pim/notizen.hpp"
#include "store/pim/pim_ordner.hpp"
#include "store/pim/termine.hpp"
#include "store/test_kontenablage.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::shell {
namespace {

using test::Ergebnis;
using ::testing::HasSubstr;

constexpr auto erfolg = platform::Antwortart::erfolg;
constexpr auto fehler = platform::Antwortart::fehler;

// Compared with `==` against a whole answer, so the JSON must match to the byte: key order and
// spacing count. Tests that can't know an id in advance parse the answer instead.
Ergebnis gut(std::string json) { return {erfolg, std::move(json)}; }
// An error travels as one JSON string, so the plain text is quoted here the same way. „kein“ ist
// keine Mailadresse. is thus expected with quotes around it.
Ergebnis schlecht(std::string text) { return {fehler, core::json::quote(text)}; }

// The real dispatcher over a tarvex.db with accounts "a" and "b": the core
// on one connection with the test provider as "a", the reader on another.
class Pimbefehle : public store::test::Kontenablage {
  protected:
    Pimbefehle() : laufzeit_(2) {}

    // The database must exist before the commands are built on its file. A failed ASSERT inside a
    // helper only leaves that helper, hence ASSERT_NO_FATAL_FAILURE: without it a test would go on
    // and dereference an empty `dispatcher_`.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(ablage_oeffnen({"a", "b"}));
        ASSERT_NO_FATAL_FAILURE(test::pim_befehle_aufbauen(
            ordner / "tarvex.db", anbieter_, laufzeit_, state_, zustaende_, dispatcher_));
    }
    // Needs `dispatcher_` filled by SetUp. The default "{}" stands for a call that names no
    // argument at all, which several tests use to show what happens without an account.
    Ergebnis rufen(std::string befehl, std::string argumente = "{}") {
        return test::befehl_rufen(*dispatcher_, std::move(befehl), std::move(argumente));
    }
    // Writes the row past the dispatcher, so neither the provider nor the change stamp hears of
    // it. The end may equal the start, which gives an event without length.
    void termin_ablegen(const std::string& id, std::int64_t von, std::int64_t bis) {
        core::CalendarEvent t;
        t.id = id;
        t.account = "a";
        t.title = "T " + id;
        t.starts_at = von;
        t.ends_at = bis;
        ASSERT_TRUE(store::store_upsert_termin(*db, t));
    }
    std::int64_t zahl(const std::string& sql) { return store::test::zahl(*db, sql); }

    // Shared with the code under test: the tests change its abilities and errors between calls and
    // read back what it recorded.
    std::shared_ptr<app::test::TestAnbieter> anbieter_ =
        std::make_shared<app::test::TestAnbieter>();
    // Members go in reverse order, so the dispatcher and the shared state held below are released
    // before this one. Moving it further down would turn that round.
    core::Laufzeit laufzeit_;
    std::shared_ptr<AppState> state_;
    std::shared_ptr<Zustaende> zustaende_ = std::make_shared<Zustaende>();
    std::optional<Dispatcher> dispatcher_;
};

// Milliseconds: 10 * 60 * 60 * 1000 = 36,000,000. One hour more gives the 39,600,000 of `elf`.
constexpr std::int64_t zehn = 36'000'000;  // 10:00 on the first day
constexpr std::int64_t elf = 39'600'000;

// `konto` is pasted in as raw JSON, so a caller brings its own quotes or passes the bare word
// null. The doubled braces are how fmt writes a single one.
std::string fenster(std::int64_t von, std::int64_t bis, const char* konto = R"("a")") {
    return fmt::format(R"({{"vonMs":{},"bisMs":{},"konto":{}}})", von, bis, konto);
}

// A window holds its start but not its end, and the list runs by start time, then by id: t1 is
// stored before t0 but comes after it. The event with the id "null" is an ordinary one of zero
// length at 5 ms.
TEST_F(Pimbefehle, TermineEinesFensters) {
    termin_ablegen("t1", zehn, elf);
    termin_ablegen("t0", zehn, elf);
    termin_ablegen("null", 5, 5);
    // Takes the ids in the order of the answer, since the order is part of what is checked. A
    // failed command is reported with its text.
    auto ids = [&](std::string argumente) {
        const auto r = rufen("termine", std::move(argumente));
        EXPECT_EQ(r.art, erfolg) << r.json;
        std::vector<std::string> liste;
        for (const auto& t : nlohmann::json::parse(r.json)) liste.push_back(t["id"]);
        return liste;
    };
    using V = std::vector<std::string>;
    // The end `zehn + 1` is the smallest that lets in the events starting at `zehn`, because the
    // end itself is left out.
    EXPECT_EQ(ids(fenster(0, zehn + 1)), (V{"null", "t0", "t1"}));
    // The events end at `elf` and the window starts there: touching is not overlapping.
    EXPECT_EQ(ids(fenster(elf, elf + 10)), V{});
    // An event without length counts at its own instant, so 5 to 6 finds it and 6 to 7 does not.
    EXPECT_EQ(ids(fenster(5, 6)), V{"null"});
    EXPECT_EQ(ids(fenster(6, 7)), V{});
    // A window that ends before it starts gives an empty list, not an error.
    EXPECT_EQ(ids(fenster(elf, zehn)), V{});
    // Without a stored main account there is none to show; "" is used as given.
    EXPECT_EQ(ids(fenster(0, elf, "null")), V{});
    EXPECT_EQ(ids(fenster(0, elf, R"("")")), V{});
    // From here on a call without `konto` falls back to this stored account, and the same window
    // now finds all three events.
    ASSERT_TRUE(store::store_set_meta(*db, "ms_konto", "a"));
    EXPECT_EQ(ids(fmt::format(R"({{"vonMs":0,"bisMs":{}}})", elf)).size(), 3u);
    // Times have to be whole numbers; a fraction is refused rather than rounded.
    EXPECT_EQ(rufen("termine", R"({"vonMs":0.5,"bisMs":1})").art, fehler);
}

// Follows one event from saving to removal. The id the first save answers is needed again at the
// end, so the steps in between must leave that row in place.
TEST_F(Pimbefehle, TerminSpeichernHolenEntfernen) {
    anbieter_->faehigkeiten.kalender = true;
    const auto serie = "FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;COUNT=5";
    // The title and the account come with blanks around them; "Planung" and the row under account
    // 'a' show that both are trimmed before use. The line break inside the raw string is plain
    // JSON whitespace.
    auto r =
        rufen("termin_speichern", fmt::format(R"({{"titel":" Planung ","beginnMs":{},"endeMs":{},
                   "ganztaegig":false,"teilnehmer":[" x@y.de ",""],"serie":"{}","konto":" a "}})",
                                              zehn, elf, serie));
    ASSERT_EQ(r.art, erfolg) << r.json;
    // The answer is a JSON string; parsing takes the quotes off, so the bare id can go into the
    // SQL and into later arguments.
    const std::string id = nlohmann::json::parse(r.json);
    ASSERT_EQ(anbieter_->gespeicherte_termine.size(), 1u);
    // The repeat rule reaches the provider word for word.
    EXPECT_EQ(anbieter_->gespeicherte_termine[0].recurrence, serie);
    EXPECT_EQ(anbieter_->gespeicherte_termine[0].title, "Planung");
    EXPECT_EQ(zahl("SELECT count(*) FROM termine WHERE account = 'a' AND id = '" + id + "'"), 1);

    // The checks come before the provider, the title first.
    EXPECT_EQ(
        rufen("termin_speichern", R"({"titel":" ","beginnMs":2,"endeMs":1,"ganztaegig":false})"),
        schlecht("Ein Termin braucht einen Titel."));
    EXPECT_EQ(
        rufen("termin_speichern", R"({"titel":"x","beginnMs":2,"endeMs":1,"ganztaegig":false})"),
        schlecht("Der Termin endet vor seinem Beginn."));
    // Still the one from the first save: neither refused call got as far as the provider.
    EXPECT_EQ(anbieter_->gespeicherte_termine.size(), 1u);

    // Fetching asks the provider only.
    core::CalendarEvent dort;
    dort.id = "e1";
    dort.account = "a";
    dort.title = "Dort";
    // This entry is what makes the event part of a series in the answer: `serie` turns true and
    // its value comes back as `serienMaster`.
    dort.extensions["ews.serientermin"] = "m1";
    anbieter_->einzeltermine["e1"] = dort;
    r = rufen("termin_holen", R"({"id":"e1"})");
    ASSERT_EQ(r.art, erfolg) << r.json;
    const auto holen = nlohmann::json::parse(r.json);
    EXPECT_EQ(holen["titel"], "Dort");
    EXPECT_EQ(holen["serie"], true);
    EXPECT_EQ(holen["serienMaster"], "m1");
    // An unknown event is an answer of null, not an error.
    EXPECT_EQ(rufen("termin_holen", R"({"id":"fehlt"})"), gut("null"));

    // A provider that no longer knows the event: the local row goes too.
    anbieter_->fehler["delete_event"] =
        core::BackendError::not_found("Termin loeschen (DeleteItem): ErrorItemNotFound");
    EXPECT_EQ(rufen("termin_entfernen", fmt::format(R"({{"id":"{}"}})", id)), gut("null"));
    EXPECT_EQ(zahl("SELECT count(*) FROM termine"), 0);
    // An id made of blanks counts as none and is refused before anything is looked up.
    EXPECT_EQ(rufen("termin_entfernen", R"({"id":"  "})"), schlecht("Kein Termin genannt."));
}

// The provider gives the event another id when it is saved. The row "alt" must go in the same
// step, or the event would be listed twice; one row is left, and its id is the one answered.
TEST_F(Pimbefehle, TerminSpeichernUnterNeuerKennungErsetztDieAlte) {
    anbieter_->neue_id_je_speichern = true;
    termin_ablegen("alt", zehn, elf);
    const auto r = rufen("termin_speichern",
                         fmt::format(R"({{"id":"alt","titel":"Neu","beginnMs":{},"endeMs":{},
                         "ganztaegig":true,"nachricht":null}})",
                                     zehn, elf));
    ASSERT_EQ(r.art, erfolg) << r.json;
    EXPECT_EQ(zahl("SELECT count(*) FROM termine"), 1);
    EXPECT_EQ(store::test::text(*db, "SELECT id FROM termine"),
              std::string(nlohmann::json::parse(r.json)));
}

// Answering an invitation has to agree in three places: what the provider is sent, the word stored
// with the message, and the change stamp.
TEST_F(Pimbefehle, EinladungBeantworten) {
    anbieter_->faehigkeiten.einladungen_beantworten = true;
    auto m = store::test::nachricht("m1", 1);
    m.account = "a";
    ASSERT_TRUE(store::store_upsert_message(*db, m));
    // Sets the stored message to an invitation that is still unanswered, so the later "vorbehalt"
    // can only come from the command.
    store::test::sql(*db,
                     "UPDATE messages SET einladung_art = 'anfrage', einladung_zusage = 'offen'");

    // The answer word must match exactly. A capital letter or a leading blank is enough to be
    // refused, and the message quotes the word untouched, blank included.
    for (const auto* wort : {"Zusagen", " zusagen", "ja"}) {
        EXPECT_EQ(rufen("einladung_beantworten",
                        fmt::format(R"({{"id":"m1","antwort":"{}","senden":true}})", wort)),
                  schlecht(fmt::format("Unbekannte Antwort auf eine Einladung: „{}“.", wort)));
    }
    // A refused word stops the call before the provider and leaves the stamp at 0.
    EXPECT_TRUE(anbieter_->einladungsantworten.empty());
    EXPECT_EQ(state_->stand->load(), 0u);

    // The word "vorbehalt" becomes `vorlaeufig` for the provider while the store keeps the word
    // itself. The blank account does not hinder the call, and `senden` is passed on as false.
    EXPECT_EQ(
        rufen(
            "einladung_beantworten",
            R"({"id":"m1","antwort":"vorbehalt","kommentar":"vielleicht","senden":false,"konto":" "})"),
        gut("null"));
    ASSERT_EQ(anbieter_->einladungsantworten.size(), 1u);
    EXPECT_EQ(anbieter_->einladungsantworten[0].antwort, core::Einladungsantwort::vorlaeufig);
    EXPECT_FALSE(anbieter_->einladungsantworten[0].senden);
    EXPECT_EQ(store::test::text(*db, "SELECT einladung_zusage FROM messages"), "vorbehalt");
    EXPECT_EQ(state_->stand->load(), 1u);

    // Taking the ability away makes the same kind of call fail, and the stamp stays at the 1 from
    // the answer before.
    anbieter_->faehigkeiten.einladungen_beantworten = false;
    const auto r =
        rufen("einladung_beantworten", R"({"id":"m1","antwort":"absagen","senden":true})");
    EXPECT_THAT(r.json, HasSubstr("kann Besprechungsanfragen nicht beantworten"));
    EXPECT_EQ(state_->stand->load(), 1u);
}

TEST_F(Pimbefehle, Kalenderfarben) {
    EXPECT_EQ(rufen("kalender_farben"), gut("{}"));
    EXPECT_EQ(rufen("kalender_farbe_setzen", R"({"adresse":" K@x.de ","farbe":"#A1B2C3"})"),
              gut("null"));
    EXPECT_EQ(rufen("kalender_farbe_setzen", R"({"adresse":"k@x.de","farbe":" #00ff00 "})"),
              gut("null"));
    // One way to miss the form each: too short, no #, one digit too many, letters beyond f. The
    // blanks around the value are gone in the message, so trimming comes before the check.
    for (const auto* falsch : {"#abc", "a1b2c3", "#a1b2c3d", "#ggg000"}) {
        EXPECT_EQ(rufen("kalender_farbe_setzen",
                        fmt::format(R"({{"adresse":"k@x.de","farbe":" {} "}})", falsch)),
                  schlecht(fmt::format("„{}“ ist keine Farbe der Form #rrggbb.", falsch)));
    }
    EXPECT_EQ(rufen("kalender_farbe_setzen", R"({"adresse":"  ","farbe":"#000000"})"),
              schlecht("Kein Kalender genannt."));
    EXPECT_EQ(rufen("kalender_farben"), gut(R"({"K@x.de":"#a1b2c3","k@x.de":"#00ff00"})"));
    EXPECT_EQ(rufen("kalender_farbe_setzen", R"({"adresse":"k@x.de"})"), gut("null"));
    EXPECT_EQ(rufen("kalender_farbe_setzen", R"({"adresse":"z@x.de","farbe":""})"), gut("null"));
    EXPECT_EQ(rufen("kalender_farben"), gut(R"({"K@x.de":"#a1b2c3"})"));

    // An unreadable value reads as none and is replaced by the next change.
    ASSERT_TRUE(store::store_set_meta(*db, "kalender_farben", R"({"a":1})"));
    EXPECT_EQ(rufen("kalender_farben"), gut("{}"));
    EXPECT_EQ(rufen("kalender_farbe_setzen", R"({"adresse":"b","farbe":"#111111"})"), gut("null"));
    EXPECT_EQ(rufen("kalender_farben"), gut(R"({"b":"#111111"})"));
}

// --- contacts ---

std::vector<std::string> ids_aus(const Ergebnis& r) {
    EXPECT_EQ(r.art, erfolg) << r.json;
    std::vector<std::string> liste;
    if (r.art != erfolg) return liste;
    for (const auto& k : nlohmann::json::parse(r.json)) liste.push_back(k["id"]);
    return liste;
}

// The account is fixed to "a". A contact with an empty `ordner` belongs to no named folder, which
// matters for the default folder below.
void kontakt_ablegen(store::Store& db, std::string id, std::string name, std::string ordner,
                     std::vector<std::string> adressen = {}) {
    core::Contact c;
    c.id = std::move(id);
    c.account = "a";
    c.display_name = std::move(name);
    c.collection = std::move(ordner);
    c.emails = std::move(adressen);
    ASSERT_TRUE(store::store_upsert_kontakt(db, c));
}

// Berta is stored before Anna but listed after her, so the list is sorted. Later checks use the
// positions 0 Anna, 1 Berta, 2 Carl.
TEST_F(Pimbefehle, KontakteListenUndSuchen) {
    ASSERT_TRUE(
        store::store_upsert_kontaktordner(*db, core::PimOrdner{"std", "a", "Kontakte", true}));
    ASSERT_TRUE(
        store::store_upsert_kontaktordner(*db, core::PimOrdner{"fam", "a", "Familie", false}));
    kontakt_ablegen(*db, "k2", "Berta", "std", {"b@x.de"});
    kontakt_ablegen(*db, "k1", "Anna", "", {"a@x.de"});
    kontakt_ablegen(*db, "k3", "Carl", "fam", {"c@x.de"});
    using V = std::vector<std::string>;
    EXPECT_EQ(ids_aus(rufen("kontakte", R"({"konto":"a"})")), (V{"k1", "k2", "k3"}));
    // The default folder also takes in contacts without a folder, hence k1 beside k2. Asking for
    // "" gives only those without one.
    EXPECT_EQ(ids_aus(rufen("kontakte", R"({"konto":"a","ordner":"std"})")), (V{"k1", "k2"}));
    EXPECT_EQ(ids_aus(rufen("kontakte", R"({"konto":"a","ordner":"fam"})")), (V{"k3"}));
    EXPECT_EQ(ids_aus(rufen("kontakte", R"({"konto":"a","ordner":""})")), (V{"k1"}));
    // No account, or an empty one, lists nothing rather than the contacts of every account.
    EXPECT_EQ(ids_aus(rufen("kontakte", R"({})")), V{});
    EXPECT_EQ(ids_aus(rufen("kontakte", R"({"konto":""})")), V{});
    // A null folder means the same as none given: no filter. That is different from "", which does
    // filter.
    EXPECT_EQ(rufen("kontakte", R"({"konto":"a"})"),
              rufen("kontakte", R"({"konto":"a","ordner":null})"));
    // The term is trimmed and matched without regard to case, so " ber " finds Berta. "x.de"
    // stands in every address here and finds nobody, so the search is no plain substring match
    // over addresses.
    EXPECT_EQ(ids_aus(rufen("kontakte_suchen", R"({"suche":" ber ","konto":"a"})")), (V{"k2"}));
    EXPECT_EQ(ids_aus(rufen("kontakte_suchen", R"({"suche":"x.de","konto":"a"})")), V{});

    // Form of address and own addresses ride along on every contact.
    EXPECT_EQ(rufen("anrede_setzen", R"({"adresse":"<B@X.de>","anrede":"du","konto":"a"})"),
              gut("null"));
    EXPECT_EQ(rufen("bin_ich_setzen", R"({"adressen":["c@x.de"],"wert":true})"), gut("null"));
    const auto liste = nlohmann::json::parse(rufen("kontakte", R"({"konto":"a"})").json);
    EXPECT_EQ(liste[1]["anrede"], "du");
    EXPECT_EQ(liste[1]["anredeGesetzt"], true);
    // A contact without a record gets an empty form of address, not a missing key.
    EXPECT_EQ(liste[0]["anrede"], "");
    EXPECT_EQ(liste[2]["binIch"], true);

    // The prefix "mailto:" and the capital letter do not stand in the way of finding k2. Text that
    // is no address, like "niemand" below, gives null and no error.
    const auto gefunden = rufen("kontakt_zu_adresse", R"({"adresse":"mailto:B@x.de","konto":"a"})");
    EXPECT_EQ(nlohmann::json::parse(gefunden.json)["id"], "k2");
    EXPECT_EQ(rufen("kontakt_zu_adresse", R"({"adresse":"niemand","konto":"a"})"), gut("null"));

    // Folders in the user's order, the unordered last.
    EXPECT_EQ(rufen("kontaktordner_rang", R"({"kennungen":["fam","gibts-nicht"],"konto":"a"})"),
              gut("null"));
    EXPECT_EQ(ids_aus(rufen("kontaktordner", R"({"konto":"a"})")), (V{"fam", "std"}));
    EXPECT_EQ(ids_aus(rufen("kontaktordner", "{}")), V{});
}

// The refusals come first because the check after them needs the provider's record to be still
// empty. From then on each step works with the id the one before answered.
TEST_F(Pimbefehle, KontaktSpeichernEntfernenVerschieben) {
    EXPECT_EQ(
        rufen("kontakt_speichern",
              R"({"name":"X","adressen":["a@x.de","b@x.de","c@x.de","d@x.de"],"telefone":[]})"),
        schlecht("Ein Kontakt fuehrt hoechstens 3 Mailadressen; dieser hat 4. Entferne eine, "
                 "dann laesst er sich speichern."));
    // Entries that are only blanks do not count, so this contact has no name, no address and no
    // number.
    EXPECT_EQ(rufen("kontakt_speichern", R"({"name":" ","adressen":[" "],"telefone":[""]})"),
              schlecht("Ein Kontakt braucht mindestens einen Namen, eine Adresse, eine Nummer "
                       "oder eine Firma."));
    // `telefone` has to be there even when empty; leaving it out is an error.
    EXPECT_EQ(rufen("kontakt_speichern", R"({"name":"X","adressen":[]})").art, fehler);
    EXPECT_TRUE(anbieter_->gespeicherte_kontakte.empty());

    // A provider that answers a new id on every save: listed once, under
    // the trimmed account.
    anbieter_->neue_id_je_speichern = true;
    // The account is sent as " a " on both saves. If it were stored untrimmed, the list for "a"
    // further down would miss the contact.
    auto r = rufen("kontakt_speichern",
                   R"({"name":"Erna","adressen":["e@x.de"],"telefone":[],"konto":" a "})");
    ASSERT_EQ(r.art, erfolg) << r.json;
    const std::string erste = nlohmann::json::parse(r.json);
    r = rufen("kontakt_speichern",
              fmt::format(R"({{"id":"{}","name":"Erna B","adressen":["e@x.de"],"telefone":[],
              "konto":" a "}})",
                          erste));
    ASSERT_EQ(r.art, erfolg) << r.json;
    const std::string zweite = nlohmann::json::parse(r.json);
    EXPECT_NE(erste, zweite);
    // Only the second id is listed: the save that named the first one replaced its row.
    EXPECT_EQ(ids_aus(rufen("kontakte", R"({"konto":"a"})")), std::vector<std::string>{zweite});

    // Moving: the same folder asks nobody; another one re-keys the row.
    ASSERT_TRUE(
        store::store_upsert_kontaktordner(*db, core::PimOrdner{"fam", "a", "Familie", false}));
    // Taken just before the move, so the check counts only what this call adds.
    const auto zuvor = anbieter_->verschiebungen.size();
    EXPECT_EQ(rufen("kontakt_verschieben",
                    fmt::format(R"({{"id":"{}","nach":"fam","konto":"a"}})", zweite))
                  .art,
              erfolg);
    EXPECT_EQ(anbieter_->verschiebungen.size(), zuvor + 1);
    // The id is read again from the target folder, because the move may have given the contact
    // another one. The removal below needs the current id.
    const auto dort = ids_aus(rufen("kontakte", R"({"konto":"a","ordner":"fam"})"));
    ASSERT_EQ(dort.size(), 1u);
    EXPECT_EQ(zahl("SELECT count(*) FROM kontakte"), 1);
    // "fehlt" is the id asked for, and the message repeats it. The command needs the stored row
    // for the old folder, so an unknown contact is an error here.
    EXPECT_EQ(rufen("kontakt_verschieben", R"({"id":"fehlt","nach":"fam"})"),
              schlecht("Der Kontakt fehlt liegt in diesem Postfach nicht vor — ohne seinen "
                       "bisherigen Ordner laesst er sich nicht verschieben."));

    // A contact the provider no longer knows still goes locally.
    anbieter_->fehler["delete_contact"] =
        core::BackendError::not_found("Kontakt loeschen (DeleteItem): ErrorItemNotFound");
    EXPECT_EQ(rufen("kontakt_entfernen", fmt::format(R"({{"id":"{}"}})", dort[0])), gut("null"));
    EXPECT_EQ(zahl("SELECT count(*) FROM kontakte"), 0);
    EXPECT_EQ(rufen("kontakt_entfernen", R"({"id":" "})"), schlecht("Kein Kontakt genannt."));
}

TEST_F(Pimbefehle, SignaturkontaktUebergehtDieVierteAdresse) {
    kontakt_ablegen(*db, "k1", "Anna", "", {"a@x.de", "b@x.de", "c@x.de"});
    auto m = store::test::nachricht("m1", 1);
    m.account = "a";
    m.from = core::Address{std::nullopt, "d@x.de"};
    ASSERT_TRUE(store::store_upsert_message(*db, m));
    const auto r = rufen("signaturkontakt_uebernehmen",
                         R"({"id":"m1","kontakt":{"email":"b@x.de","firma":"Firma"}})");
    ASSERT_EQ(r.art, erfolg) << r.json;
    const auto dto = nlohmann::json::parse(r.json);
    // False because an existing contact was filled in, not a new one made.
    EXPECT_EQ(dto["angelegt"], false);
    EXPECT_EQ(dto["uebergangen"],
              nlohmann::json::array({"Mailadresse d@x.de — ein Kontakt fuehrt hoechstens 3."}));
    EXPECT_EQ(dto["kontakt"]["adressen"].size(), 3u);
    // An empty `kontakt` holds nothing to take over, which is an error, unlike an address that is
    // merely skipped.
    EXPECT_EQ(rufen("signaturkontakt_uebernehmen", R"({"kontakt":{}})"),
              schlecht("In dieser Signatur steht nichts, was sich in einen Kontakt uebernehmen "
                       "liesse."));
}

TEST_F(Pimbefehle, AnredenUndEigeneAdressen) {
    for (const auto* falsch : {"Sie", " du", "ihr"}) {
        EXPECT_EQ(rufen("anrede_setzen",
                        fmt::format(R"({{"adresse":"x@y.de","anrede":"{}","konto":"a"}})", falsch)),
                  schlecht(std::string("Unbekannte Anrede: ") + falsch));
    }
    EXPECT_EQ(rufen("anrede_setzen", R"({"adresse":"kein","anrede":"sie","konto":"a"})"),
              schlecht("„kein“ ist keine Mailadresse."));
    // None of the four refused calls left a row behind.
    EXPECT_EQ(zahl("SELECT count(*) FROM anreden"), 0);
    // With no record the answer is null, so a caller can tell "not set" from any set value.
    EXPECT_EQ(rufen("anrede", R"({"adresse":"x@y.de","konto":"a"})"), gut("null"));
    EXPECT_EQ(rufen("anrede_setzen", R"({"adresse":" X@Y.de ","anrede":"sie","konto":"a"})"),
              gut("null"));
    EXPECT_EQ(rufen("anrede", R"({"adresse":"Name <x@y.DE>","konto":"a"})"),
              gut(R"({"adresse":"x@y.de","anrede":"sie","gesetzt":true})"));
    EXPECT_EQ(rufen("anreden", R"({"konto":"a"})"),
              gut(R"([{"adresse":"x@y.de","anrede":"sie","gesetzt":true}])"));
    EXPECT_EQ(rufen("anreden", "{}"), gut("[]"));
    // The answer tells whether a record was there to remove: true the first time, false the
    // second.
    EXPECT_EQ(rufen("anrede_vergessen", R"({"adresse":"x@y.de","konto":"a"})"), gut("true"));
    EXPECT_EQ(rufen("anrede_vergessen", R"({"adresse":"x@y.de","konto":"a"})"), gut("false"));

    // The first address is valid and still not stored: one bad entry stops the whole list before
    // anything is written.
    EXPECT_EQ(rufen("bin_ich_setzen", R"({"adressen":["ich@x.de","ohne"],"wert":true})"),
              schlecht("„ohne“ ist keine Mailadresse."));
    EXPECT_EQ(rufen("eigene_adressen"), gut("[]"));
    EXPECT_EQ(zahl("SELECT count(*) FROM eigene_adressen"), 0);
    EXPECT_EQ(rufen("bin_ich_setzen", R"({"adressen":[" Ich@X.de "],"wert":true})"), gut("null"));
    // An empty list succeeds and changes nothing; the address marked before is still there.
    EXPECT_EQ(rufen("bin_ich_setzen", R"({"adressen":[],"wert":false})"), gut("null"));
    const auto eigene = nlohmann::json::parse(rufen("eigene_adressen").json);
    EXPECT_EQ(eigene, nlohmann::json::array({"ich@x.de"}));
}

// --- tasks ---

void aufgabe_ablegen_in(store::Store& db, std::string id, std::optional<std::int64_t> faellig,
                        bool erledigt, std::string ordner = "", std::string quelle = "",
                        std::string konto = "a") {
    core::Task t;
    t.id = std::move(id);
    t.account = std::move(konto);
    t.title = "T " + t.id;
    t.due_at = faellig;
    t.completed = erledigt;
    t.collection = std::move(ordner);
    if (!quelle.empty()) t.source_message = std::move(quelle);
    ASSERT_TRUE(store::store_upsert_aufgabe(db, t));
}

// The form of an id made up here: "a", hex digits, a dash and at least eight more. Ids like "t1"
// or "y" do not fit it, and such tasks are shown with `nurHier` false.
const std::regex lokale_aufgabe("a[0-9a-f]+-[0-9a-f]{8,}");

// Open tasks come before done ones. Within each group the earliest due time leads and tasks
// without one go last: y (20), v (30), z, then x (10, done) and w.
TEST_F(Pimbefehle, AufgabenListen) {
    aufgabe_ablegen_in(*db, "z", std::nullopt, false, "", "m1");
    aufgabe_ablegen_in(*db, "y", 20, false);
    aufgabe_ablegen_in(*db, "x", 10, true, "", "m1");
    aufgabe_ablegen_in(*db, "w", std::nullopt, true);
    aufgabe_ablegen_in(*db, "v", 30, false, "", "m1");
    aufgabe_ablegen_in(*db, "u", 5, false, "", "m1", "b");
    using V = std::vector<std::string>;
    EXPECT_EQ(ids_aus(rufen("aufgaben", R"({"nurOffene":false,"konto":"a"})")),
              (V{"y", "v", "z", "x", "w"}));
    EXPECT_EQ(ids_aus(rufen("aufgaben", R"({"nurOffene":true,"konto":"a"})")), (V{"y", "v", "z"}));
    // The link to the message alone is not enough: "u" names m1 too but belongs to account "b" and
    // stays out.
    EXPECT_EQ(ids_aus(rufen("aufgaben_zu_nachricht", R"({"nachricht":"m1","konto":"a"})")),
              (V{"v", "z", "x"}));
    // The view record carries no account; a task of a provider is no local one.
    EXPECT_EQ(rufen("aufgaben_zu_nachricht", R"({"nachricht":"m1","konto":"b"})"),
              gut(R"([{"id":"u","titel":"T u","faelligMs":5,"erledigt":false,"quelle":"m1",)"
                  R"("ordner":"","nurHier":false}])"));
    // No account and no stored main account, or "" as given: nothing.
    EXPECT_EQ(rufen("aufgaben", R"({"nurOffene":true})"), gut("[]"));
    EXPECT_EQ(rufen("aufgaben", R"({"nurOffene":true,"konto":""})"), gut("[]"));
    EXPECT_EQ(rufen("aufgaben_zu_nachricht", R"({"nachricht":"m1"})"), gut("[]"));
    ASSERT_TRUE(store::store_set_meta(*db, "ms_konto", "a"));
    EXPECT_EQ(ids_aus(rufen("aufgaben", R"({"nurOffene":true})")).size(), 3u);
    // `nurOffene` has no default; leaving it out is an error.
    EXPECT_EQ(rufen("aufgaben", R"({"konto":"a"})").art, fehler);

    // At most 500, open ones first.
    store::test::sql(*db, "BEGIN");
    // Even numbers are done, so 300 open and 300 done are added.
    for (int i = 0; i < 600; ++i)
        aufgabe_ablegen_in(*db, fmt::format("n{:03}", i), std::nullopt, i % 2 == 0);
    store::test::sql(*db, "COMMIT");
    const auto viele = nlohmann::json::parse(rufen("aufgaben", R"({"nurOffene":false})").json);
    ASSERT_EQ(viele.size(), 500u);
    EXPECT_EQ(viele[0]["id"], "y");
    // The 300 new open tasks and y, v and z make 303, which fill places 0 to 302. Place 303 is the
    // first done one, and the limit of 500 leaves room for 197 of them.
    EXPECT_EQ(viele[302]["erledigt"], false);
    EXPECT_EQ(viele[303]["erledigt"], true);
}

// Goes through the cases in which a task stays here: a provider that keeps none, an account that
// is not connected, and a task that began as a local one.
TEST_F(Pimbefehle, AufgabeMerkenOhneAnbieterBleibtHier) {
    EXPECT_EQ(rufen("aufgabe_merken", R"({"titel":" \t ","erledigt":false})"),
              schlecht("Eine Aufgabe ohne Titel wäre in der Liste nicht wiederzufinden."));
    // The due time must be a whole number; neither a fraction nor a number written as text is
    // converted.
    EXPECT_EQ(rufen("aufgabe_merken", R"({"titel":"x","erledigt":false,"faelligMs":1.5})").art,
              fehler);
    EXPECT_EQ(rufen("aufgabe_merken", R"({"titel":"x","erledigt":false,"faelligMs":"1"})").art,
              fehler);
    EXPECT_EQ(zahl("SELECT count(*) FROM aufgaben"), 0);
    EXPECT_EQ(state_->stand->load(), 0u);

    // The provider keeps no tasks: a local id, shown as kept here only.
    auto r = rufen("aufgabe_merken", R"({"titel":" Angebot ","erledigt":false,"quelle":"m1"})");
    ASSERT_EQ(r.art, erfolg) << r.json;
    const std::string id = nlohmann::json::parse(r.json);
    EXPECT_TRUE(std::regex_match(id, lokale_aufgabe)) << id;
    EXPECT_EQ(state_->stand->load(), 1u);
    EXPECT_EQ(rufen("aufgaben", R"({"nurOffene":false,"konto":"a"})"),
              gut(fmt::format(R"([{{"id":"{}","titel":"Angebot","faelligMs":null,)"
                              R"("erledigt":false,"quelle":"m1","ordner":"","nurHier":true}}])",
                              id)));
    // An account that is not connected keeps it here too.
    r = rufen("aufgabe_merken", R"({"titel":"B","erledigt":false,"konto":"b"})");
    ASSERT_EQ(r.art, erfolg) << r.json;
    EXPECT_TRUE(std::regex_match(std::string(nlohmann::json::parse(r.json)), lokale_aufgabe));

    // A local task never reaches the provider, also once it keeps tasks.
    anbieter_->faehigkeiten.aufgaben = true;
    // The id decides that the task is local, not what the provider can do by now. `quelle` is left
    // out and stays "m1", while the folder is trimmed to "x".
    r = rufen("aufgabe_merken",
              fmt::format(R"({{"id":"{}","titel":"Angebot","erledigt":true,"ordner":" x "}})", id));
    EXPECT_EQ(r, gut(core::json::quote(id)));
    EXPECT_TRUE(anbieter_->gespeicherte_aufgaben.empty());
    const auto liste =
        nlohmann::json::parse(rufen("aufgaben", R"({"nurOffene":false,"konto":"a"})").json);
    EXPECT_EQ(liste[0]["ordner"], "x");
    EXPECT_EQ(liste[0]["quelle"], "m1");
    EXPECT_EQ(liste[0]["erledigt"], true);
}

// One task goes through saving, failing, moving and deleting at the provider. The id changes twice
// on the way, so later steps use `neu` and then `dritte`.
TEST_F(Pimbefehle, AufgabeBeimAnbieter) {
    anbieter_->faehigkeiten.aufgaben = true;
    aufgabe_ablegen_in(*db, "t1", 100, false, "k", "m1");
    // Without `ordner` and with a blank one the folder stays; null clears the
    // due time; without `quelle` the source stays, "" empties it.
    EXPECT_EQ(
        rufen("aufgabe_merken", R"({"id":" t1 ","titel":"Neu","erledigt":false,"ordner":"  "})"),
        gut(R"("t1")"));
    ASSERT_EQ(anbieter_->gespeicherte_aufgaben.size(), 1u);
    // Refers into the provider's own record, so it is read out before the next save adds to that.
    const auto& gesendet = anbieter_->gespeicherte_aufgaben[0];
    EXPECT_EQ(gesendet.collection, "k");
    EXPECT_EQ(gesendet.due_at, std::nullopt);
    EXPECT_EQ(gesendet.source_message, "m1");
    EXPECT_EQ(rufen("aufgabe_merken", R"({"id":"t1","titel":"Neu","erledigt":false,"quelle":""})"),
              gut(R"("t1")"));
    EXPECT_EQ(store::test::text(*db, "SELECT quelle_nachricht FROM aufgaben"), "");

    // A provider failure leaves the local copy and the stamp alone.
    const auto stand = state_->stand->load();
    // The provider is asked before the store is written. The failed save therefore leaves the
    // title at "Neu" and the stamp as it was.
    anbieter_->fehler["save_task"] = core::BackendError::server(500, "kaputt");
    auto r = rufen("aufgabe_merken", R"({"id":"t1","titel":"Anders","erledigt":true})");
    EXPECT_EQ(r.art, fehler);
    EXPECT_THAT(r.json, HasSubstr("Postfach: "));
    EXPECT_EQ(store::test::text(*db, "SELECT titel FROM aufgaben"), "Neu");
    EXPECT_EQ(state_->stand->load(), stand);
    // Takes the error away so that the saves below can succeed again.
    anbieter_->fehler.clear();

    // Moving: the folder it is in asks nobody; a new id at the provider
    // leaves the task listed once, under that id.
    anbieter_->neue_id_je_speichern = true;
    EXPECT_EQ(rufen("aufgabe_ablegen", R"({"id":"t1","ordner":"k"})"), gut(R"("t1")"));
    // Proves that the call above, into the folder the task is already in, was settled without the
    // provider.
    EXPECT_EQ(anbieter_->anzahl("move_task"), 0);
    r = rufen("aufgabe_ablegen", R"({"id":"t1","ordner":"privat","konto":" a "})");
    ASSERT_EQ(r.art, erfolg) << r.json;
    const std::string neu = nlohmann::json::parse(r.json);
    EXPECT_NE(neu, "t1");
    const auto liste =
        nlohmann::json::parse(rufen("aufgaben", R"({"nurOffene":false,"konto":"a"})").json);
    ASSERT_EQ(liste.size(), 1u);
    EXPECT_EQ(liste[0]["id"], neu);
    EXPECT_EQ(liste[0]["ordner"], "privat");
    // Moving an unknown task is an error, while deleting one further down just answers false.
    EXPECT_EQ(rufen("aufgabe_ablegen", R"({"id":"fehlt","ordner":"k"})"),
              schlecht("Diese Aufgabe gibt es hier nicht."));

    // Saving under a new id replaces the row too.
    r = rufen("aufgabe_merken", fmt::format(R"({{"id":"{}","titel":"X","erledigt":false}})", neu));
    ASSERT_EQ(r.art, erfolg) << r.json;
    EXPECT_EQ(zahl("SELECT count(*) FROM aufgaben"), 1);
    const std::string dritte = nlohmann::json::parse(r.json);

    // Deleting: unknown answers false (and still counts as a change); one the
    // provider no longer knows goes locally.
    const auto vorher = state_->stand->load();
    // The stamp is read right before, as only the difference made by this one call is of interest.
    EXPECT_EQ(rufen("aufgabe_loeschen", R"({"id":"fehlt"})"), gut("false"));
    EXPECT_EQ(state_->stand->load(), vorher + 1);
    anbieter_->fehler["delete_task"] =
        core::BackendError::not_found("Aufgabe loeschen (DeleteItem): ErrorItemNotFound");
    EXPECT_EQ(rufen("aufgabe_loeschen", fmt::format(R"({{"id":"{}"}})", dritte)), gut("true"));
    EXPECT_EQ(zahl("SELECT count(*) FROM aufgaben"), 0);
    // Any other provider error keeps the row.
    aufgabe_ablegen_in(*db, "t2", std::nullopt, false);
    // Only "not found" lets the local row go. After a server error the task may still exist at the
    // provider, so the row stays.
    anbieter_->fehler["delete_task"] = core::BackendError::server(500, "kaputt");
    EXPECT_EQ(rufen("aufgabe_loeschen", R"({"id":"t2"})").art, fehler);
    EXPECT_EQ(zahl("SELECT count(*) FROM aufgaben"), 1);
}

// The default folder counts its own tasks and those without a folder. Done tasks count too: t1 and
// t2 make 2 for "std", t3 makes 1 for "kun", and t4 in the unknown folder "weg" is counted
// nowhere.
TEST_F(Pimbefehle, Aufgabenordner) {
    for (auto o : {core::PimOrdner{"std", "a", "Aufgaben", true},
                   core::PimOrdner{"kun", "a", "Kunden", false},
                   core::PimOrdner{"c", "a", "C", false}, core::PimOrdner{"d", "a", "D", false}})
        ASSERT_TRUE(store::store_upsert_aufgabenordner(*db, o));
    aufgabe_ablegen_in(*db, "t1", std::nullopt, false);
    aufgabe_ablegen_in(*db, "t2", 5, true);
    aufgabe_ablegen_in(*db, "t3", std::nullopt, true, "kun");
    aufgabe_ablegen_in(*db, "t4", std::nullopt, false, "weg");
    // Keyed by id so that the counts can be compared without regard to the folder order, which is
    // checked separately.
    auto anzahlen = [&] {
        std::map<std::string, int> m;
        for (const auto& o :
             nlohmann::json::parse(rufen("aufgabenordner", R"({"konto":"a"})").json))
            m[o["id"]] = o["anzahl"];
        return m;
    };
    EXPECT_EQ(anzahlen(), (std::map<std::string, int>{{"std", 2}, {"kun", 1}, {"c", 0}, {"d", 0}}));
    EXPECT_EQ(nlohmann::json::parse(rufen("aufgabenordner", R"({"konto":"a"})").json)[0],
              nlohmann::json::parse(
                  R"({"id":"std","konto":"a","name":"Aufgaben","standard":true,"anzahl":2})"));
    EXPECT_EQ(rufen("aufgabenordner", "{}"), gut("[]"));
    EXPECT_EQ(rufen("aufgabenordner", R"({"konto":""})"), gut("[]"));

    using V = std::vector<std::string>;
    // An empty ranking is valid. Then the default folder leads and the rest follow by name: C, D,
    // Kunden.
    EXPECT_EQ(rufen("aufgabenordner_rang", R"({"kennungen":[],"konto":"a"})"), gut("null"));
    EXPECT_EQ(ids_aus(rufen("aufgabenordner", R"({"konto":"a"})")), (V{"std", "c", "d", "kun"}));
    // Ranked folders come in the order given, "nie" is skipped, and "d", which was not named, goes
    // last.
    EXPECT_EQ(rufen("aufgabenordner_rang", R"({"kennungen":["c","std","kun","nie"],"konto":"a"})"),
              gut("null"));
    EXPECT_EQ(ids_aus(rufen("aufgabenordner", R"({"konto":"a"})")), (V{"c", "std", "kun", "d"}));
    // One entry that is no text makes the whole call fail.
    EXPECT_EQ(rufen("aufgabenordner_rang", R"({"kennungen":["c",1],"konto":"a"})").art, fehler);
    // Ordering folders does not count as a change: the stamp has not moved after two successful
    // rankings.
    EXPECT_EQ(state_->stand->load(), 0u);

    // Creating and removing go to the provider; the name as given.
    auto r = rufen("aufgabenordner_anlegen", R"({"name":" Neu "})");
    EXPECT_EQ(
        r, gut(R"({"id":"ordner- Neu ","konto":"a","name":" Neu ","standard":false,"anzahl":0})"));
    EXPECT_EQ(zahl("SELECT count(*) FROM aufgabenordner WHERE id = 'ordner- Neu '"), 1);
    EXPECT_EQ(rufen("aufgabenordner_entfernen", R"({"id":"kun","konto":"a"})"), gut("null"));
    EXPECT_EQ(anzahlen().count("kun"), 0u);
    // Removing a folder leaves its tasks where they were: t3 still names "kun", although no such
    // folder is listed.
    EXPECT_EQ(store::test::text(*db, "SELECT ordner FROM aufgaben WHERE id = 't3'"), "kun");
    // One for creating and one for removing. The two failures that follow must not add to it.
    EXPECT_EQ(state_->stand->load(), 2u);
    anbieter_->fehler["create_task_folder"] =
        core::BackendError::unsupported("Dieses Postfach kann keine Aufgabenordner anlegen.");
    EXPECT_EQ(rufen("aufgabenordner_anlegen", R"({"name":"X"})"),
              schlecht("Postfach: Nicht unterstützt: Dieses Postfach kann keine Aufgabenordner "
                       "anlegen."));
    EXPECT_EQ(rufen("aufgabenordner_entfernen", R"({"id":"c","konto":"b"})").art, fehler);
    EXPECT_EQ(state_->stand->load(), 2u);
}

// --- notes ---

void notiz_ablegen_in(store::Store& db, std::string id, std::int64_t geaendert, std::string titel,
                      std::string text, std::string ordner = "", std::string html = "") {
    auto n = store::test::notiz(std::move(id), geaendert, std::move(titel), std::move(text),
                                std::move(html));
    n.ordner = std::move(ordner);
    ASSERT_TRUE(store::store_upsert_notiz(db, n));
}

// Newest change first; a and b share the time 5, and a leads although b is stored before it.
TEST_F(Pimbefehle, NotizenListenUndSuchen) {
    notiz_ablegen_in(*db, "b", 5, "Einkauf", "Äpfel und Birnen");
    notiz_ablegen_in(*db, "a", 5, "Angebot Müller", "");
    notiz_ablegen_in(*db, "c", 9, "Nur formatiert", "", "", "<b>Angebot</b>");
    notiz_ablegen_in(*db, "d", 1, "Alt", "ein ANGEBOT im Text");
    using V = std::vector<std::string>;
    EXPECT_EQ(ids_aus(rufen("notizen", R"({"konto":"a"})")), (V{"c", "a", "b", "d"}));
    EXPECT_EQ(ids_aus(rufen("notizen", R"({"konto":"a","suche":"   "})")), (V{"c", "a", "b", "d"}));
    // The term is trimmed and looked for in title and text without regard to case. Note c has the
    // word only in its `html` and is not found.
    EXPECT_EQ(ids_aus(rufen("notizen", R"({"konto":"a","suche":" Angebot "})")), (V{"a", "d"}));
    // Case is ignored for umlauts too, so folding ASCII letters alone would not be enough here.
    EXPECT_EQ(ids_aus(rufen("notizen", R"({"konto":"a","suche":"äPFEL"})")), (V{"b"}));
    EXPECT_EQ(ids_aus(rufen("notizen", R"({"konto":"a","suche":"MÜLLER"})")), (V{"a"}));
    EXPECT_EQ(rufen("notizen", "{}"), gut("[]"));
    EXPECT_EQ(rufen("notizen", R"({"suche":"Angebot"})"), gut("[]"));
    EXPECT_EQ(nlohmann::json::parse(rufen("notizen", R"({"konto":"a","suche":"alt"})").json)[0],
              nlohmann::json::parse(R"({"id":"d","titel":"Alt","text":"ein ANGEBOT im Text",
              "html":"","erstelltMs":1,"geaendertMs":1,"ordner":"","nurHier":false})"));

    // At most 200, newest first.
    store::test::sql(*db, "BEGIN");
    // The times run from 100 to 349, so v249 is the newest, and a limit of 200 keeps v050 to v249.
    for (int i = 0; i < 250; ++i)
        notiz_ablegen_in(*db, fmt::format("v{:03}", i), 100 + i, "Viele", "x");
    store::test::sql(*db, "COMMIT");
    const auto viele = ids_aus(rufen("notizen", R"({"konto":"a","suche":"viele"})"));
    ASSERT_EQ(viele.size(), 200u);
    EXPECT_EQ(viele.front(), "v249");
    // The limit holds without a search term as well.
    EXPECT_EQ(ids_aus(rufen("notizen", R"({"konto":"a"})")).size(), 200u);
}

// The form of a note id made up here: as for tasks, but starting with "n".
const std::regex lokale_notiz("n[0-9a-f]+-[0-9a-f]{8,}");

// Saves local notes first, then one at the provider. The stamp is checked in between: three
// successful local saves make 3, and the refused ones add nothing.
TEST_F(Pimbefehle, NotizMerken) {
    // A note is empty when title and text are both blank. The `html` does not save it, as the
    // second case shows.
    for (const auto* leer :
         {R"({"titel":"  ","text":""})", R"({"titel":" ","text":" \n","html":"<p>x</p>"})"})
        EXPECT_EQ(rufen("notiz_merken", leer), schlecht("Die Notiz ist leer."));
    // `text` must be given even if it is empty.
    EXPECT_EQ(rufen("notiz_merken", R"({"titel":"x"})").art, fehler);
    EXPECT_EQ(zahl("SELECT count(*) FROM notizen"), 0);
    EXPECT_EQ(state_->stand->load(), 0u);

    // Without a provider that keeps notes, and with `nurLokal` even with one:
    // a local id.
    auto r = rufen("notiz_merken", R"({"titel":" Idee ","text":"  roh  ","nurLokal":null})");
    ASSERT_EQ(r.art, erfolg) << r.json;
    const std::string lokal = nlohmann::json::parse(r.json);
    EXPECT_TRUE(std::regex_match(lokal, lokale_notiz)) << lokal;
    anbieter_->faehigkeiten.notizen = true;
    // The provider keeps notes by now, so it is `nurLokal` alone that holds this one back.
    r = rufen("notiz_merken", R"({"titel":"Zwei","text":"","nurLokal":true})");
    ASSERT_EQ(r.art, erfolg) << r.json;
    EXPECT_TRUE(std::regex_match(std::string(nlohmann::json::parse(r.json)), lokale_notiz));
    // A local note stays local whatever `nurLokal` says.
    EXPECT_EQ(
        rufen("notiz_merken",
              fmt::format(R"({{"id":"{}","titel":"Idee","text":"neu","nurLokal":false}})", lokal)),
        gut(core::json::quote(lokal)));
    EXPECT_TRUE(anbieter_->gespeicherte_notizen.empty());
    EXPECT_EQ(state_->stand->load(), 3u);

    // To the provider: the title trimmed, the text as given; a change keeps
    // the creation time and the folder.
    r = rufen("notiz_merken", R"({"titel":" Dort ","text":" a ","html":"<i>a</i>"})");
    ASSERT_EQ(r.art, erfolg) << r.json;
    ASSERT_EQ(anbieter_->gespeicherte_notizen.size(), 1u);
    EXPECT_EQ(anbieter_->gespeicherte_notizen[0].titel, "Dort");
    EXPECT_EQ(anbieter_->gespeicherte_notizen[0].text, " a ");
    const std::string dort = nlohmann::json::parse(r.json);
    // Puts in small known values. Only then can the next save show what it keeps (7 and "o") and
    // what it renews (a change time above 8).
    store::test::sql(*db,
                     "UPDATE notizen SET ordner = 'o', erstellt_ms = 7, geaendert_ms = 8 "
                     "WHERE id = '" +
                         dort + "'");
    EXPECT_EQ(
        rufen("notiz_merken", fmt::format(R"({{"id":"{}","titel":"Dort","text":"b"}})", dort)),
        gut(core::json::quote(dort)));
    const auto n =
        nlohmann::json::parse(rufen("notizen", R"({"konto":"a","suche":"dort"})").json)[0];
    EXPECT_EQ(n["erstelltMs"], 7);
    EXPECT_EQ(n["ordner"], "o");
    EXPECT_GT(n["geaendertMs"].get<std::int64_t>(), 8);
    EXPECT_EQ(n["nurHier"], false);
}

// "p1" is a note of the provider, "n1-abc" a local one by the form of its id. The part after the
// dash is shorter than `lokale_notiz` asks for, so that pattern describes newly made ids only.
TEST_F(Pimbefehle, NotizLoeschenUndAblegen) {
    anbieter_->faehigkeiten.notizen = true;
    notiz_ablegen_in(*db, "p1", 5, "Dort", "", "o1");
    notiz_ablegen_in(*db, "n1-abc", 5, "Hier", "", "o1");

    // Not stored: nothing asked, nothing gone.
    EXPECT_EQ(rufen("notiz_loeschen", R"({"id":"fehlt"})"), gut(R"({"weg":false,"hinweis":null})"));
    EXPECT_EQ(anbieter_->anzahl("delete_note"), 0);

    // Moving into the folder it is in changes nothing; a local note only
    // changes its folder; at the provider the row is re-keyed.
    EXPECT_EQ(rufen("notiz_ablegen", R"({"id":"p1","ordner":"o1"})"), gut(R"("p1")"));
    EXPECT_EQ(rufen("notiz_ablegen", R"({"id":"n1-abc","ordner":""})"), gut(R"("n1-abc")"));
    EXPECT_EQ(rufen("notiz_ablegen", R"({"id":"fehlt","ordner":""})"),
              schlecht("Diese Notiz gibt es hier nicht."));
    anbieter_->neue_id_je_speichern = true;
    auto r = rufen("notiz_ablegen", R"({"id":"p1","ordner":"o2"})");
    ASSERT_EQ(r.art, erfolg) << r.json;
    const std::string neu = nlohmann::json::parse(r.json);
    // Puts all rows into one text, so a leftover "p1" would show up at once. The 5 at the end of
    // each part shows that moving leaves the change time alone.
    EXPECT_EQ(store::test::text(*db,
                                "SELECT group_concat(id || ':' || ordner || ':' || "
                                "geaendert_ms, ',') FROM (SELECT * FROM notizen ORDER BY id)"),
              "n1-abc::5," + neu + ":o2:5");
    // Three notes were moved or left in place, but only the move of "p1" to "o2" needed the
    // provider.
    EXPECT_EQ(anbieter_->anzahl("move_note"), 1);

    // The provider no longer knows it: gone here, with a notice.
    anbieter_->fehler["delete_note"] =
        core::BackendError::not_found("Notiz loeschen (DeleteItem): ErrorItemNotFound");
    r = rufen("notiz_loeschen", fmt::format(R"({{"id":"{}","konto":"a"}})", neu));
    ASSERT_EQ(r.art, erfolg) << r.json;
    const auto weg = nlohmann::json::parse(r.json);
    EXPECT_EQ(weg["weg"], true);
    // Only the start is compared, since the provider's own error text follows in the brackets.
    EXPECT_THAT(weg["hinweis"].get<std::string>(),
                ::testing::StartsWith("Der Anbieter kennt diese Notiz nicht ("));
    // A local note never reaches the provider.
    EXPECT_EQ(rufen("notiz_loeschen", R"({"id":"n1-abc"})"), gut(R"({"weg":true,"hinweis":null})"));
    // Still the 1 from the note before: the local one was deleted without asking.
    EXPECT_EQ(anbieter_->anzahl("delete_note"), 1);
    EXPECT_EQ(zahl("SELECT count(*) FROM notizen"), 0);
}

// Orders, counts, renames, removes and creates note folders. The notes are stored only after the
// ranking, and the stamp at the end counts the last three kinds of change but not the ranking.
TEST_F(Pimbefehle, Notizordner) {
    ASSERT_TRUE(store::store_upsert_notizordner(*db, core::PimOrdner{"A", "a", "A", false}));
    ASSERT_TRUE(store::store_upsert_notizordner(*db, core::PimOrdner{"B", "a", "B", false}));
    ASSERT_TRUE(store::store_upsert_notizordner(*db, core::PimOrdner{"C", "a", "C", false}));
    ASSERT_TRUE(store::store_upsert_notizordner(*db, core::PimOrdner{"D", "a", "D", true}));
    // "C" is named twice and the later place wins, which puts it behind "A".
    EXPECT_EQ(rufen("notizordner_rang", R"({"kennungen":["C","A","C"],"konto":"a"})"), gut("null"));
    notiz_ablegen_in(*db, "1", 1, "x", "", "A");
    notiz_ablegen_in(*db, "2", 1, "x", "", "A");
    notiz_ablegen_in(*db, "3", 1, "x", "", "");
    notiz_ablegen_in(*db, "4", 1, "x", "", "nirgends");
    notiz_ablegen_in(*db, "5", 1, "x", "", "D");
    // C ended at position 2: A, C, then B and D by name.
    EXPECT_EQ(rufen("notizordner", R"({"konto":"a"})"),
              gut(R"([{"id":"A","konto":"a","name":"A","standard":false,"anzahl":2},)"
                  R"({"id":"C","konto":"a","name":"C","standard":false,"anzahl":0},)"
                  R"({"id":"B","konto":"a","name":"B","standard":false,"anzahl":0},)"
                  R"({"id":"D","konto":"a","name":"D","standard":true,"anzahl":2}])"));
    EXPECT_EQ(rufen("notizordner", "{}"), gut("[]"));

    // Renaming: the name is checked first, the folder at the provider.
    anbieter_->notizordner = {core::PimOrdner{"A", "a", "A", false},
                              core::PimOrdner{"D", "a", "D", true}};
    const auto zu_lang =
        rufen("rename_note_folder",
              fmt::format(R"({{"account":"a","id":"A","name":"{}"}})", std::string(257, 'x')));
    EXPECT_EQ(zu_lang,
              schlecht("Ein gültiger Ordnername mit höchstens 256 Zeichen ist erforderlich."));
    // `\t` is a JSON escape and arrives as a real tab. A control character inside the name gets
    // the same message as a name that is too long.
    EXPECT_EQ(rufen("rename_note_folder", R"({"account":"a","id":"A","name":"a\tb"})"), zu_lang);
    std::string lang;
    // 256 characters but 512 bytes in UTF-8, so the limit counts characters. The blanks around the
    // name are taken off before counting, or it would come to 258.
    for (int i = 0; i < 256; ++i) lang += "ä";
    EXPECT_EQ(rufen("rename_note_folder",
                    fmt::format(R"({{"account":"a","id":"A","name":" {} "}})", lang)),
              gut(R"({"applied":true,"warning":null})"));
    EXPECT_EQ(store::test::text(*db, "SELECT name FROM notizordner WHERE id = 'A'"), lang);
    // This command reads the account from `account`; with `konto` in its place it fails.
    EXPECT_EQ(rufen("rename_note_folder", R"({"konto":"a","id":"A","name":"x"})").art, fehler);
    // The account is compared as given here. " a " is therefore another mailbox, while other
    // commands trim it.
    EXPECT_EQ(rufen("rename_note_folder", R"({"account":" a ","id":"A","name":"x"})"),
              schlecht("Der Notizordner gehört nicht zu diesem Postfach."));
    EXPECT_EQ(rufen("rename_note_folder", R"({"account":"a","id":"D","name":"x"})"),
              schlecht("Der Standardordner für Notizen kann nicht umbenannt werden."));
    // Only the one successful rename counted; neither the ranking nor the refused names moved the
    // stamp.
    EXPECT_EQ(state_->stand->load(), 1u);

    // Removing and creating.
    EXPECT_EQ(rufen("notizordner_entfernen", R"({"id":"D"})"),
              schlecht("Der Standardordner für Notizen kann nicht gelöscht werden."));
    // The default folder is refused before the provider is asked.
    EXPECT_EQ(anbieter_->anzahl("delete_note_folder"), 0);
    EXPECT_EQ(rufen("notizordner_entfernen", R"({"id":"A","konto":"a"})"), gut("null"));
    EXPECT_EQ(zahl("SELECT count(*) FROM notizordner WHERE id = 'A'"), 0);
    // The two notes of the removed folder stay and keep naming it.
    EXPECT_EQ(zahl("SELECT count(*) FROM notizen WHERE ordner = 'A'"), 2);
    EXPECT_EQ(
        rufen("notizordner_anlegen", R"({"name":" Neu "})"),
        gut(R"({"id":"ordner- Neu ","konto":"a","name":" Neu ","standard":false,"anzahl":0})"));
    // Renaming, removing and creating make 3.
    EXPECT_EQ(state_->stand->load(), 3u);
}

// Once the core is poisoned, reading and saving both answer with the same fixed text. The provider
// keeps no tasks here, so the save would have stayed local, and it is refused all the same without
// moving the stamp.
TEST_F(Pimbefehle, VergifteterKern) {
    state_->kern->sperren()->vergiften();
    EXPECT_EQ(rufen("termin_holen", R"({"id":"e1"})"), schlecht(std::string(app::kKernUnklar)));
    EXPECT_EQ(rufen("aufgabe_merken", R"({"titel":"x","erledigt":false})"),
              schlecht(std::string(app::kKernUnklar)));
    EXPECT_EQ(state_->stand->load(), 0u);
}

}  // namespace
}  // namespace kelvo::shell
