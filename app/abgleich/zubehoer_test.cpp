/*
 * Runs zubehoer_abgleichen against a scripted provider and a test store, then checks the returned
 * counts and complaint lines and the rows left in the tables. The fixture shares one provider
 * object with the Kern, so a test first sets capabilities, answers or failures and then starts the
 * pass with a fixed time and no account. Rows stored beforehand play the state of an earlier pass;
 * whether they survive shows which answers count as complete enough to delete by.
 * klagen_verdichten is tested by itself on hand-built complaints, with neither store nor provider.
 */
#include "app/abgleich/zubehoer.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "store/konten.hpp"
#include "store/pim/aufgaben.hpp"
#include "store/pim/kontakte.hpp"
#include "store/pim/termine.hpp"

namespace kelvo::app {
namespace {

using store::test::sql;
using store::test::zahl;

// A fixed time in milliseconds keeps the event window the same in every run; the events below
// start at it or 1 ms after it, well inside the window.
constexpr std::int64_t jetzt = 1'700'000'000'000;

// The defaults give a contact of account "a"; passing another `konto` makes it foreign to the
// account being synced.
core::Contact kontakt(std::string id, std::string buch, std::vector<std::string> mails = {},
                      std::string konto = "a") {
    core::Contact k;
    k.id = std::move(id);
    k.account = std::move(konto);
    k.collection = std::move(buch);
    // Reads the id from the member, since the parameter has already been moved from.
    k.display_name = "Name " + k.id;
    k.emails = std::move(mails);
    return k;
}

// The title is built from the id, so an event with an empty id is titled "Termin " with a trailing
// blank; the expected line of the case "ohne_id" depends on that.
core::CalendarEvent termin(std::string id, std::int64_t start, std::string konto = "a") {
    core::CalendarEvent t;
    t.id = std::move(id);
    t.account = std::move(konto);
    t.title = "Termin " + t.id;
    t.starts_at = start;
    t.ends_at = start + 1000;
    return t;
}

// The order of the members matters: the Kern is built from the provider, and `s` refers into the
// Kern. Because the provider is shared, answers changed after construction still reach the pass.
struct Zubehoer : ::testing::Test {
    std::shared_ptr<test::TestAnbieter> anbieter = std::make_shared<test::TestAnbieter>();
    Kern kern = test::kern_mit(anbieter);
    store::Store& s = kern.haupt.speicher;

    void alles_an() {
        anbieter->faehigkeiten.kontakte = true;
        anbieter->faehigkeiten.kalender = true;
        anbieter->faehigkeiten.aufgaben = true;
        anbieter->faehigkeiten.notizen = true;
    }
    // A failed pass is reported as a test failure but yields an empty result, so the caller's
    // further checks can still run. A test that expects the pass to fail has to call
    // zubehoer_abgleichen itself.
    ZubehoerAbgleichDto laufen() {
        auto r = zubehoer_abgleichen(kern, std::nullopt, jetzt);
        EXPECT_TRUE(r) << r.error().text();
        return r ? *r : ZubehoerAbgleichDto{};
    }
};

// Lines merge by the provider's failure (kind, service, status), never by what a line reads
// like: a contact or calendar whose name quotes the sentence stays a line of its own.
TEST(Klagen, VerdichtenNachArtUndDienst) {
    const auto graph = core::BackendError::unavailable("Graph", 503);
    const auto graph_502 = core::BackendError::unavailable("Graph", 502);
    const auto ews = core::BackendError::unavailable("EWS", 503);
    // A complaint with a provider failure: the heading differs by area, yet the failure attached
    // to it decides the merging.
    const auto zeile = [](std::string kopf, const core::BackendError& e) {
        return Klage{kopf + e.text(), e};
    };
    const auto text = [](std::string t) { return Klage{std::move(t), std::nullopt}; };
    struct Fall {
        const char* name;
        std::vector<Klage> klagen;
        std::vector<std::string> zeilen;
    };
    // In the first case three lines carry the same Graph failure and collapse into its bare
    // sentence, which moves ahead of the two plain lines. In the second, service or status
    // differs, so three sentences stay, in order of first appearance. In the third, the text
    // quotes a failure but none is attached, so both lines pass unchanged.
    const Fall faelle[] = {
        {"ein_dienst_einmal",
         {zeile("Kontaktordner: ", graph), text("Kontakt „X“: kaputt"), zeile("Termine: ", graph),
          zeile("Aufgaben: ", graph), text("andere")},
         {graph.text(), "Kontakt „X“: kaputt", "andere"}},
        {"dienste_und_status_getrennt",
         {zeile("Termine: ", graph), zeile("Notizen: ", ews), zeile("Aufgaben: ", graph_502)},
         {graph.text(), ews.text(), graph_502.text()}},
        {"wortlaut_allein_bleibt",
         {text("Termin: Kalender Graph: " + graph.text()), text("Kontakt „" + ews.text() + "“")},
         {"Termin: Kalender Graph: " + graph.text(), "Kontakt „" + ews.text() + "“"}},
    };
    for (const auto& f : faelle) EXPECT_EQ(klagen_verdichten(f.klagen), f.zeilen) << f.name;
}

// A provider without capabilities is not even asked: the list of recorded calls stays empty, so no
// failure can arise from an area it does not offer.
TEST_F(Zubehoer, OhneFaehigkeitenKeinAufruf) {
    EXPECT_EQ(laufen(), ZubehoerAbgleichDto{});
    EXPECT_EQ(anbieter->aufrufe, std::vector<std::string>{});
}

// Three folders are stored, one of them the default, and one is expected to be left. The contact
// kx lies in a folder that is not the default and must not outlast it, so one contact remains as
// well.
TEST_F(Zubehoer, KontaktordnerStutzenNurMitStandard) {
    anbieter->faehigkeiten.kontakte = true;
    for (const auto& [id, standard] : {std::pair{"std", true}, {"x", false}, {"y", false}})
        ASSERT_TRUE(store::store_upsert_kontaktordner(s, core::PimOrdner{id, "a", id, standard}));
    ASSERT_TRUE(store::store_upsert_kontakt(s, kontakt("kx", "x")));
    ASSERT_TRUE(store::store_upsert_kontakt(s, kontakt("kstd", "std")));
    anbieter->kontakte["std"] = {kontakt("kstd", "std")};
    const auto r = laufen();
    EXPECT_EQ(r.kontakte, 1u);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM kontaktordner"), 1);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM kontakte"), 1);
}

// A card the provider could not read is named once by its file name, without the provider's
// prefix; it is not stored and the readable ones beside it are.
TEST_F(Zubehoer, UnlesbareKarteWirdGenanntDieAnderenKommen) {
    anbieter->faehigkeiten.kontakte = true;
    ASSERT_TRUE(store::store_upsert_kontaktordner(s, core::PimOrdner{"x", "a", "probe", true}));
    auto unlesbar = kontakt("k2", "x");
    unlesbar.display_name = "android.vcf";
    // This extension marks the card as unreadable. Its value is the reason that ends the
    // complaint, after the book's name and the file name taken from display_name.
    unlesbar.extensions.emplace(core::kKarteUnlesbarErweiterung,
                                "Das Adressbuch muss vCard 3.0 oder 4.0 liefern.");
    anbieter->kontakte["x"] = {kontakt("k1", "x"), unlesbar, kontakt("k3", "x")};
    const auto r = laufen();
    EXPECT_EQ(r.kontakte, 2u);
    EXPECT_EQ(r.klagen, (std::vector<std::string>{
                            "Adressbuch „probe“: Kontakt „android.vcf“ ist nicht lesbar: Das "
                            "Adressbuch muss vCard 3.0 oder 4.0 liefern."}));
    EXPECT_EQ(store::test::text(s, "SELECT group_concat(id) FROM kontakte ORDER BY id"), "k1,k3");
}

// Pruning folders and pruning contacts are separate steps: with no default folder stored, the
// folder itself stays, while k2 is still deleted because its book was read completely.
TEST_F(Zubehoer, OhneStandardWirdNichtsGestutzt) {
    anbieter->faehigkeiten.kontakte = true;
    ASSERT_TRUE(store::store_upsert_kontaktordner(s, core::PimOrdner{"x", "a", "Büro", false}));
    ASSERT_TRUE(store::store_upsert_kontakt(s, kontakt("k1", "x")));
    ASSERT_TRUE(store::store_upsert_kontakt(s, kontakt("k2", "x")));
    anbieter->kontakte["x"] = {kontakt("k1", "x")};  // k2 vanished from the book
    const auto r = laufen();
    EXPECT_TRUE(r.klagen.empty());
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM kontaktordner"), 1);
    EXPECT_EQ(store::test::text(s, "SELECT group_concat(id) FROM kontakte"), "k1");
}

// One contact of account "b" spoils the whole answer for the book: "gut" is not stored although it
// is valid, and "alt" is not deleted although the answer lacks it. A book is thus taken over
// completely or left as it was.
TEST_F(Zubehoer, FremderKontaktVerhindertDasGanzeBuch) {
    anbieter->faehigkeiten.kontakte = true;
    ASSERT_TRUE(store::store_upsert_kontakt(s, kontakt("alt", "")));
    anbieter->kontakte[""] = {kontakt("gut", ""), kontakt("fremd", "", {}, "b")};
    const auto r = laufen();
    EXPECT_EQ(r.klagen,
              std::vector<std::string>{
                  "Adressbuch „Standardadressbuch“: unvollständige oder fremde Kontakte"});
    EXPECT_EQ(store::test::text(s, "SELECT group_concat(id) FROM kontakte"), "alt");
}

TEST_F(Zubehoer, VerworfeneAdressenUndLeeresBuch) {
    anbieter->faehigkeiten.kontakte = true;
    anbieter->kontakte[""] = {kontakt("k1", "", {"Anna@X.de", "anna@x.de", "kaputt"})};
    auto r = laufen();
    EXPECT_EQ(r.kontakte, 1u);
    EXPECT_EQ(r.adressenVerworfen, 2u);
    // An empty book that was read without failure is a complete answer, so the contact stored by
    // the first pass goes.
    anbieter->kontakte[""] = {};
    r = laufen();
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM kontakte"), 0);
}

// Clean-up goes by resource: a resource or calendar that could not be read keeps its events,
// everything else that the provider no longer lists goes.
TEST_F(Zubehoer, TermineLoeschenNurWasGelesenWurde) {
    anbieter->faehigkeiten.kalender = true;
    // Stores the event whose survival is tested. Its id "alt" and its collection "kal/" are the
    // two handles by which an unread place can protect it.
    const auto alt = [&] {
        auto t = termin("alt", jetzt + 1);
        t.collection = "kal/";
        ASSERT_TRUE(store::store_upsert_termin(s, t));
    };
    // The parts of `auszug` are, in order, the events, the warnings, the calendar names and the
    // unread places. An unread place is either the id of a resource or a collection.
    struct Fall {
        const char* name;
        core::KalenderAuszug auszug;
        std::size_t termine;
        std::vector<std::string> klagen;
        bool alt_bleibt;
    };
    // "alt" is missing from every answer here, so it stays only for a reason: the answer is
    // entirely empty, its resource or calendar is listed as unread, a warning names no place and
    // could concern anything, or a delivered event was refused for want of an id. With "b" and
    // "anderer/" unread, neither matches "alt" or "kal/", so it goes despite the warning.
    const Fall faelle[] = {
        {"leer", {}, 0, {}, true},
        {"Ressource ungelesen",
         {{termin("t1", jetzt)}, {"Kalender Team, alt.ics: kaputt"}, {}, {"alt"}},
         1,
         {"Termin: Kalender Team, alt.ics: kaputt"},
         true},
        {"Kalender ungelesen",
         {{termin("t1", jetzt)}, {"Kalender Team: 403"}, {}, {"kal/"}},
         1,
         {"Termin: Kalender Team: 403"},
         true},
        {"Warnung ohne Ort",
         {{termin("t1", jetzt)}, {"Kalender Team: 403"}, {}, {}},
         1,
         {"Termin: Kalender Team: 403"},
         true},
        {"Nachbar ungelesen",
         {{termin("t1", jetzt)}, {"Kalender Team, b.ics: kaputt"}, {}, {"b", "anderer/"}},
         1,
         {"Termin: Kalender Team, b.ics: kaputt"},
         false},
        {"ohne_id",
         {{termin("t1", jetzt), termin("", jetzt)}, {}, {}, {}},
         1,
         {"Termin „Termin “: Beschädigter Datensatz: Termin ohne Kennung"},
         true},
        {"vollstaendig", {{termin("t1", jetzt)}, {}, {}, {}}, 1, {}, false},
    };
    for (const auto& f : faelle) {
        // Clears what the previous case stored, so that each case starts with "alt" as the single
        // event.
        sql(s, "DELETE FROM termine");
        alt();
        anbieter->termine = f.auszug;
        const auto r = laufen();
        EXPECT_EQ(r.termine, f.termine) << f.name;
        EXPECT_EQ(r.klagen, f.klagen) << f.name;
        EXPECT_EQ(zahl(s, "SELECT count(*) FROM termine WHERE id='alt'"), f.alt_bleibt) << f.name;
    }
}

// The calendar list names an account's calendars as the provider does; what the provider wrote
// is cleaned, and a failed listing keeps the names of the last one.
TEST_F(Zubehoer, KalendernamenAusDerLetztenListe) {
    anbieter->faehigkeiten.kalender = true;
    // "-" means that no name is stored and "?" that reading failed, so neither can be confused
    // with a stored empty name.
    const auto gemerkt = [&] {
        auto r = store::store_get_account_setting(s, "a", store::kKalendernameSchluessel);
        EXPECT_TRUE(r);
        return r ? r->value_or("-") : "?";
    };
    const std::string lang(300, 'x');
    struct Fall {
        const char* name;
        std::vector<std::string> kalender;
        std::string erwartet;
    };
    // Names are trimmed before they are compared, so " Büro " and "Büro" count once and the empty
    // one is skipped. CR and LF become one blank each, which explains the two blanks in "Team
    // Plan", and the invalid byte becomes U+FFFD. Of 300 characters 200 are kept. An empty list
    // removes the stored name.
    const Fall faelle[] = {
        {"einer", {"Büro Anna"}, "Büro Anna"},
        {"mehrere_ohne_leere_und_doppelte", {" Büro ", "", "Büro", "Privat"}, "Büro, Privat"},
        {"steuerzeichen_und_kaputtes_utf8", {"Team\r\nPlan\xff"}, "Team  Plan\xef\xbf\xbd"},
        {"auf_200_zeichen", {lang}, std::string(200, 'x')},
        {"keine_namen_nehmen_den_alten_weg", {}, "-"},
    };
    for (const auto& f : faelle) {
        // A value from before the pass has to be there, otherwise "-" in the last case would not
        // prove that the pass removed it.
        ASSERT_TRUE(
            store::store_set_account_setting(s, "a", store::kKalendernameSchluessel, "alt"));
        anbieter->termine = core::KalenderAuszug{{}, {}, f.kalender, {}};
        (void)laufen();
        EXPECT_EQ(gemerkt(), f.erwartet) << f.name;
    }
    // From here on the listing itself fails. Unlike an empty list, which removes the name, this
    // must leave it alone.
    anbieter->fehler["list_events"] = core::BackendError::network("weg");
    ASSERT_TRUE(store::store_set_account_setting(s, "a", store::kKalendernameSchluessel, "Büro"));
    (void)laufen();
    EXPECT_EQ(gemerkt(), "Büro");
    auto konten = store::store_list_accounts_overview(s);
    ASSERT_TRUE(konten);
    // Only the synced account is named; the others keep no name.
    ASSERT_TRUE(std::ranges::any_of(*konten, [](const auto& k) { return k.id == "a"; }));
    for (const auto& k : *konten) EXPECT_EQ(k.kalender, k.id == "a" ? "Büro" : "") << k.id;
}

TEST_F(Zubehoer, UnerreichbarerAnbieterEinmalGenannt) {
    alles_an();
    // The same failure for every operation below, whatever the area, must shrink to a single line
    // without a heading.
    const auto weg = core::BackendError::unavailable("Exchange", 503);
    for (const auto* op : {"list_contact_folders", "list_contacts_in", "list_events",
                           "list_task_folders", "list_tasks"})
        anbieter->fehler[op] = weg;
    // The provider's task list is empty as well, so the stored task would be deleted if the failed
    // call were taken for an empty answer.
    anbieter->aufgaben = {};
    core::Task bleibt;
    bleibt.id = "t1";
    bleibt.account = "a";
    bleibt.title = "Bleibt";
    ASSERT_TRUE(store::store_upsert_aufgabe(s, bleibt));
    const auto r = laufen();
    EXPECT_EQ(r.klagen, std::vector<std::string>{weg.text()});
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM aufgaben"), 1);
}

TEST_F(Zubehoer, SpeicherfehlerBeimBuchBeendetDenLauf) {
    anbieter->faehigkeiten.kontakte = true;
    anbieter->kontaktordner = {core::PimOrdner{"b1", "a", "Buch", true}};
    // With these tables gone, the local contact ids of the book cannot be read, which is one of
    // the failures that end the pass.
    sql(s, "DROP TABLE kontakt_adressen");
    sql(s, "ALTER TABLE kontakte RENAME TO kontakte_weg");
    // Called directly because laufen() expects success.
    auto r = zubehoer_abgleichen(kern, std::nullopt, jetzt);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, AppError::Kind::Store);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM kontaktordner"), 1);  // stored before the failure
}

}  // namespace
}  // namespace kelvo::app
