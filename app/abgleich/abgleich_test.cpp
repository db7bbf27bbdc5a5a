#include "app/abgleich/abgleich.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "app/abgleich/suchpflege.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "app/laufzeit/nachlauf.hpp"
#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "app/laufzeit/zwischenblicke.hpp"
#include "platform/testdata/testordner.hpp"
#include "standards/mail/mime.hpp"
#include "store/abgleich.hpp"
#include "store/konten.hpp"
#include "store/mail/einbettung.hpp"
#include "store/mail/indexwarte.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/outbox.hpp"
#include "sync/auftrag.hpp"
#include "sync/ordner_abgleich.hpp"
#include "sync/test_hilfen.hpp"

namespace kelvo::app {
namespace {

using core::FolderRole;
using store::test::zahl;
using sync::test::Op;
using sync::test::TestPostfach;

constexpr std::int64_t jetzt = 1'700'000'000'000;
constexpr std::int64_t tag = 86'400'000;

core::Message post(std::string id, std::string folder, std::int64_t received_at = jetzt - tag) {
    return sync::test::post(std::move(id), std::move(folder), received_at);
}

std::shared_ptr<TestPostfach> postfach_mit_ordnern() {
    auto p = std::make_shared<TestPostfach>();
    sync::test::standardordner_anlegen(*p);
    return p;
}

struct Abgleich : ::testing::Test {
    std::shared_ptr<TestPostfach> postfach = postfach_mit_ordnern();
    Kern kern = test::kern_mit(postfach);
    store::Store& s = kern.haupt.speicher;
    std::vector<SyncFortschrittDto> fortschritt;

    void SetUp() override {
        for (const auto* id : {"i1", "i2", "i3"}) postfach->ablegen(post(id, "INBOX"));
        for (const auto* id : {"a1", "a2"}) postfach->ablegen(post(id, "Archiv"));
        postfach->ablegen(post("p1", "Papierkorb"));
    }
    // A pass of a test that is not about the budget is not bounded by it: on a loaded machine a
    // step of 1,000 mails outlasted a mailbox's budget and the folder was left for the next pass.
    static Abgleichgrenzen ohne_budget() {
        Abgleichgrenzen g;
        g.je_postfach = std::chrono::hours(24);
        return g;
    }
    AppResult<SyncErgebnisDto> laufen(const Abgleichgrenzen& grenzen = ohne_budget()) {
        fortschritt.clear();
        return postfaecher_abgleichen(
            kern, [this](const SyncFortschrittDto& f) { fortschritt.push_back(f); }, jetzt,
            grenzen);
    }
    // The documents once the drain after the pass has built them.
    std::uint64_t dokumente() {
        for (;;) {
            auto weiter = suchindex_weiterfuehren(kern);
            EXPECT_TRUE(weiter) << weiter.error().text();
            if (!weiter || !*weiter) break;
        }
        return search::suchindex_dokumentanzahl(kern.index);
    }
};

TEST_F(Abgleich, ErsterLaufSpeichertAllesMitDenZahlen) {
    auto r = laufen();
    ASSERT_TRUE(r) << r.error().text();
    SyncErgebnisDto erwartet;
    erwartet.upserted = 6;
    // The pass leaves the queue to the drain: the trash is neither indexed nor queued.
    erwartet.embedBacklog = 5;
    EXPECT_EQ(*r, erwartet);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE account='a'"), 6);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM folders WHERE account='a'"), 5);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM embed_queue"), 5);
    // The pass queues the documents for the drain after its answer.
    EXPECT_EQ(search::suchindex_dokumentanzahl(kern.index), 0u);
    EXPECT_EQ(store::store_indexwarte_lesen(s, 10)->size(), 5u);
    EXPECT_EQ(dokumente(), 5u);
    EXPECT_TRUE(store::store_indexwarte_lesen(s, 10)->empty());
    EXPECT_EQ(search::suchindex_vektoranzahl(kern.index), 0u);
    EXPECT_FALSE(kern.einbettung_nachholen);

    ASSERT_EQ(fortschritt.size(), 6u);
    EXPECT_EQ(fortschritt[0].ordner, "Posteingang");
    EXPECT_EQ(fortschritt[0].ordnerFertig, 0u);
    EXPECT_EQ(fortschritt[0].ordnerGesamt, 5u);
    EXPECT_EQ(fortschritt[1].geholt, 3u);
    EXPECT_EQ(fortschritt.back().ordner, "");
    EXPECT_EQ(fortschritt.back().ordnerFertig, 5u);
    EXPECT_EQ(fortschritt.back().geholt, 6u);
    EXPECT_TRUE(fortschritt.back().laeuft);
}

// The first pass after the start takes out what an earlier build queued for an
// automatic mail, once, and keeps every entry it queued itself.
TEST_F(Abgleich, ErsterLaufNimmtAltesAutomatischesAusDerWarteschlange) {
    ASSERT_TRUE(store::store_enqueue_embedding(s, "a/alt", "a", "Automatische Antwort: Urlaub\nweg",
                                               jetzt - tag));
    ASSERT_TRUE(store::store_enqueue_embedding(s, "a/bleibt", "a", "Angebot\nText", jetzt - tag));
    auto r = laufen();
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM embed_queue WHERE doc_key = 'a/alt'"), 0);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM embed_queue WHERE doc_key = 'a/bleibt'"), 1);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM embed_queue"), 6);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM meta WHERE key = 'embed_autoantwort_geputzt'"), 1);
}

// The pass queues the keys of the mail each transaction stores, and builds
// no document on its way: a page failing midway ends the folder, and what
// the transactions before it stored waits in the drain's queue all the same;
// the drain makes the index match the store.
TEST_F(Abgleich, DokumenteImLaufAuchBeiAbbruchMittendrin) {
    for (const bool abbruch : {false, true}) {
        SCOPED_TRACE(abbruch ? "Abbruch" : "ganz");
        postfach = postfach_mit_ordnern();
        kern = test::kern_mit(postfach);
        for (int i = 0; i < 1'200; ++i) postfach->ablegen(post("n" + std::to_string(i), "INBOX"));
        postfach->ablegen(post("a1", "Archiv"));
        postfach->ablegen(post("p1", "Papierkorb"));
        postfach->seitengroesse_setzen(100);
        if (abbruch) {
            // The fault takes the page after the next one, once the first 500 are stored.
            auto aufrufe = std::make_shared<int>(0);
            postfach->vor_aufruf(Op::sync_folder, [p = postfach.get(), aufrufe](const auto&) {
                if (++*aufrufe == 6) p->fehler(Op::sync_folder, core::BackendError::network("weg"));
            });
        }
        auto r = laufen();
        EXPECT_EQ(r.has_value(), !abbruch);
        auto& sp = kern.haupt.speicher;
        std::vector<std::string> gespeichert;
        ASSERT_TRUE(store::store_each_searchable_message_key(
            sp, [&](std::string key) { gespeichert.push_back(std::move(key)); }));
        std::ranges::sort(gespeichert);
        if (abbruch) {
            EXPECT_GE(gespeichert.size(), 500u);
            EXPECT_LT(gespeichert.size(), 1'201u);
        } else {
            EXPECT_EQ(gespeichert.size(), 1'201u);
        }
        EXPECT_TRUE(search::suchindex_dokumentschluessel(kern.index)->empty());
        EXPECT_EQ(*store::store_indexwarte_lesen(sp, 2'000), gespeichert);
        EXPECT_EQ(dokumente(), gespeichert.size());
        EXPECT_EQ(*search::suchindex_dokumentschluessel(kern.index), gespeichert);
    }
}

// The keys of what a transaction stores commit with its rows: when the queue
// refuses them, the pass fails with that error and keeps none of the rows.
TEST_F(Abgleich, SchluesselUndZeilenGemeinsam) {
    ASSERT_TRUE(s.db().stapel(
        "CREATE TRIGGER voll BEFORE INSERT ON indexwarte BEGIN SELECT RAISE(ABORT, 'voll'); END"));
    auto r = laufen();
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().text().find("voll"), std::string::npos) << r.error().text();
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages"), 0);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM embed_queue"), 0);
    ASSERT_TRUE(s.db().stapel("DROP TRIGGER voll"));
    r = laufen();
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages"), 6);
    EXPECT_EQ(store::store_indexwarte_lesen(s, 10)->size(), 5u);
}

// The drain embeds a batch per step until the queue is empty; the next
// pass reports what it embedded since the previous answer, once.
TEST_F(Abgleich, EinbettungLaeuftNachDemLaufUndZaehltImNaechsten) {
    for (int i = 0; i < 70; ++i) postfach->ablegen(post("n" + std::to_string(i), "INBOX"));
    ASSERT_TRUE(laufen());
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM embed_queue"), 75);
    std::vector<bool> weiter;
    for (;;) {
        auto w = einbettung_weiterfuehren(kern, jetzt);
        ASSERT_TRUE(w) << w.error().text();
        weiter.push_back(*w);
        if (!*w) break;
        ASSERT_LT(weiter.size(), 5u);
    }
    EXPECT_EQ(weiter, (std::vector<bool>{true, false}));
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM embed_queue"), 0);
    EXPECT_EQ(search::suchindex_vektoranzahl(kern.index), 75u);
    auto r = laufen();
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->embedded, 75u);
    EXPECT_EQ(r->embedBacklog, 0u);
    r = laufen();
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->embedded, 0u);
}

TEST_F(Abgleich, ZweiterLaufOhneAenderungZaehltNichts) {
    ASSERT_TRUE(laufen());
    auto r = laufen();
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->upserted, 0u);
    EXPECT_EQ(r->deleted, 0u);
    EXPECT_EQ(r->embedded, 0u);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages"), 6);
}

TEST_F(Abgleich, VerschwundeneNachrichtNachVollstaendigerAuflistungEntfernt) {
    ASSERT_TRUE(laufen());
    postfach->still_entfernen("i2");  // no trace in the change feed
    auto r = laufen();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->deleted, 0u);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE id='i2'"), 1);

    postfach->neu_auflisten();  // the next request is a complete listing
    r = laufen();
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->deleted, 1u);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE id='i2'"), 0);
    EXPECT_EQ(dokumente(), 4u);

    postfach->entfernen("a1");  // reported as a Delete
    r = laufen();
    EXPECT_EQ(r->deleted, 1u);
    EXPECT_EQ(dokumente(), 3u);
}

TEST_F(Abgleich, AufbewahrungNachKontoeinstellung) {
    struct Fall {
        const char* wert;
        bool an;
    };
    const Fall faelle[] = {{"30", true},       {"+30", true}, {"-1", false},
                           {"30 Tage", false}, {"", false},   {"4294967296", false}};
    for (const auto& f : faelle) {
        auto p = postfach_mit_ordnern();
        auto k = test::kern_mit(p);
        p->ablegen(post("neu", "INBOX", jetzt - 29 * tag));
        p->ablegen(post("alt", "INBOX", jetzt - 31 * tag));
        // Stored before the setting was made: retention removes it from the store.
        p->ablegen(post("uralt", "Archiv", jetzt - 400 * tag));
        auto gespeichert = post("uralt", "Archiv", jetzt - 400 * tag);
        gespeichert.account = "a";
        test::nachricht_speichern(k.haupt.speicher, gespeichert);
        ASSERT_TRUE(
            store::store_set_account_setting(k.haupt.speicher, "a", "aufbewahrung_tage", f.wert));
        auto r = postfaecher_abgleichen(k, {}, jetzt);
        ASSERT_TRUE(r) << f.wert << ": " << r.error().text();
        EXPECT_EQ(zahl(k.haupt.speicher, "SELECT count(*) FROM messages"), f.an ? 1 : 3) << f.wert;
        EXPECT_EQ(r->deleted, f.an ? 1u : 0u) << f.wert;
    }
}

TEST_F(Abgleich, GeteiltePostfaecherTeilfehlerUndWeiter) {
    auto unerreichbar = postfach_mit_ordnern();
    unerreichbar->fehler(Op::list_folders, core::BackendError::unavailable("Exchange", 503), 5);
    auto kaputt = postfach_mit_ordnern();
    kaputt->fehler(Op::list_folders, core::BackendError::network("weg"), 5);
    auto gut = postfach_mit_ordnern();
    gut->ablegen(post("g1", "INBOX"));
    kern.geteilte_postfaecher.emplace_back(
        "team@x.de", Kontozugang{store::test::speicher_mit_konten(), unerreichbar});
    kern.geteilte_postfaecher.emplace_back("kaputt@x.de",
                                           Kontozugang{store::test::speicher_mit_konten(), kaputt});
    kern.geteilte_postfaecher.emplace_back("b",
                                           Kontozugang{store::test::speicher_mit_konten(), gut});

    auto r = laufen();
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->teilFehler,
              "Freigegebenes Postfach team@x.de: Exchange antwortet gerade nicht (503). Kelvo "
              "versucht es beim nächsten Abgleich erneut.");
    EXPECT_EQ(r->upserted, 7u);  // the main account's six and the third mailbox's one
    EXPECT_EQ(fortschritt.back().ordner, "b · ");
}

// The pass writes with a larger page cache and rarer checkpoints on its
// connection, which has its own settings again after the pass, also after a
// folder failed.
TEST_F(Abgleich, SeitencacheNurWaehrendDesLaufs) {
    const auto vorher = zahl(s, "PRAGMA cache_size");
    const auto log_vorher = zahl(s, "PRAGMA wal_autocheckpoint");
    std::int64_t im_lauf = vorher;
    std::int64_t log_im_lauf = log_vorher;
    const auto mit_blick = [&] {
        return postfaecher_abgleichen(kern,
                                      [&](const SyncFortschrittDto&) {
                                          im_lauf = std::min(im_lauf, zahl(s, "PRAGMA cache_size"));
                                          log_im_lauf = std::max(
                                              log_im_lauf, zahl(s, "PRAGMA wal_autocheckpoint"));
                                      },
                                      jetzt, {});
    };
    ASSERT_TRUE(mit_blick());
    EXPECT_LT(im_lauf, vorher);
    EXPECT_GT(log_im_lauf, log_vorher);
    EXPECT_EQ(zahl(s, "PRAGMA cache_size"), vorher);
    EXPECT_EQ(zahl(s, "PRAGMA wal_autocheckpoint"), log_vorher);

    postfach->ablegen(post("i4", "INBOX"));
    postfach->fehler(Op::sync_folder, core::BackendError::network("weg"));
    EXPECT_FALSE(mit_blick());
    EXPECT_EQ(zahl(s, "PRAGMA cache_size"), vorher);
    EXPECT_EQ(zahl(s, "PRAGMA wal_autocheckpoint"), log_vorher);
}

// A look handed to the pass during its first folder step is carried out at
// the next folder boundary, under the pass's hold, not after the last folder;
// it sees what the step before it stored.
TEST_F(Abgleich, ZwischenblickAnDerNaechstenOrdnergrenze) {
    Zwischenblicke blicke;
    blicke.beginnen();
    std::vector<std::string> folge;
    postfach->vor_aufruf(Op::sync_folder, [&](const auto&) {
        folge.push_back("Ordner");
        if (folge.size() == 1) {
            ASSERT_TRUE(blicke.uebergeben([&](Kern& k, bool) {
                folge.push_back(
                    "Blick nach " +
                    std::to_string(zahl(k.haupt.speicher, "SELECT count(*) FROM messages")));
            }));
        }
    });
    auto grenzen = ohne_budget();
    grenzen.zwischendurch = [&](bool im_schritt) { blicke.abarbeiten(kern, im_schritt); };
    auto r = laufen(grenzen);
    ASSERT_TRUE(r) << r.error().text();
    blicke.beenden(kern);
    ASSERT_GE(folge.size(), 3u);
    EXPECT_EQ(folge[1], "Blick nach 3");
    EXPECT_EQ(std::count(folge.begin(), folge.end(), "Blick nach 3"), 1);
}

// A look handed in while a large folder's step runs is carried out between
// two of its transactions, marked as inside the step, and the step goes on.
TEST_F(Abgleich, BlickZwischenDenStapelnEinesGrossenOrdners) {
    postfach->seitengroesse_setzen(100);
    for (int i = 0; i < 1'000; ++i) postfach->ablegen(post("g" + std::to_string(i), "Archiv"));
    Zwischenblicke blicke;
    blicke.beginnen();
    std::vector<std::pair<bool, std::int64_t>> blicke_gesehen;
    bool uebergeben = false;
    auto grenzen = ohne_budget();
    grenzen.abgeben = [&] {
        if (!std::exchange(uebergeben, true)) {
            const bool genommen = blicke.uebergeben([&](Kern& k, bool im_schritt) {
                blicke_gesehen.emplace_back(
                    im_schritt,
                    zahl(k.haupt.speicher, "SELECT count(*) FROM messages WHERE folder='Archiv'"));
            });
            EXPECT_TRUE(genommen);
        }
        return blicke.stehen_an();
    };
    grenzen.zwischendurch = [&](bool im_schritt) { blicke.abarbeiten(kern, im_schritt); };
    auto r = laufen(grenzen);
    ASSERT_TRUE(r) << r.error().text();
    blicke.beenden(kern);
    ASSERT_EQ(blicke_gesehen.size(), 1u);
    EXPECT_TRUE(blicke_gesehen[0].first);
    EXPECT_GT(blicke_gesehen[0].second, 0);
    EXPECT_LT(blicke_gesehen[0].second, 1'002);
    EXPECT_FALSE(kern.abgleich_abgegeben);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE folder='Archiv'"), 1'002);
}

// A holder waiting for the core ends the pass between two transactions of a
// folder's step, marked for the caller, before the folders after it and the
// outbox; the pass run again brings the rest, each mail once.
TEST_F(Abgleich, EinWartenderBeendetDenLaufZwischenZweiStapeln) {
    postfach->seitengroesse_setzen(100);
    for (int i = 0; i < 1'000; ++i) postfach->ablegen(post("g" + std::to_string(i), "Archiv"));
    int gefragt = 0;
    auto grenzen = ohne_budget();
    grenzen.abgeben = [] { return true; };
    grenzen.kern_wartet = [&] { return ++gefragt == 1; };
    std::vector<bool> zwischendurch;
    grenzen.zwischendurch = [&](bool im_schritt) { zwischendurch.push_back(im_schritt); };
    const auto archiv = [&] {
        return zahl(s, "SELECT count(*) FROM messages WHERE folder='Archiv'");
    };
    auto r = laufen(grenzen);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_TRUE(kern.abgleich_abgegeben);
    // After the first folder's listing, between the folders, inside the step.
    EXPECT_EQ(zwischendurch, std::vector<bool>({false, false, true}));
    EXPECT_GT(archiv(), 0);
    EXPECT_LT(archiv(), 1'002);
    EXPECT_EQ(r->upserted, static_cast<std::uint64_t>(3 + archiv()));
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE folder='Papierkorb'"), 0);
    EXPECT_TRUE(kern.einbettung_nachholen);

    // Run again with no one waiting, the step giving way to nothing: it goes on where it stopped.
    grenzen.abgeben = nullptr;
    auto weiter = laufen(grenzen);
    ASSERT_TRUE(weiter) << weiter.error().text();
    EXPECT_FALSE(kern.abgleich_abgegeben);
    EXPECT_EQ(archiv(), 1'002);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE folder='Papierkorb'"), 1);
    EXPECT_EQ(r->upserted + weiter->upserted, 1'006u);
    EXPECT_FALSE(kern.einbettung_nachholen);
}

// A round that goes on right after giving way keeps the round before's folder list: no new
// listing (a connection and a round trip at the server, counts, folder rows). Folder rows a
// holder changed in between, or a caller that does not go on at once, list anew.
TEST_F(Abgleich, DieRundeNachDerAbgabeListetNichtNeu) {
    postfach->seitengroesse_setzen(100);
    for (int i = 0; i < 1'000; ++i) postfach->ablegen(post("g" + std::to_string(i), "Archiv"));
    int listen = 0;
    postfach->vor_aufruf(Op::list_folders, [&](const auto&) { ++listen; });
    struct Fall {
        const char* name;
        bool behalten;
        bool zeilen_aendern;
        int listen_danach;
    };
    for (const Fall& f : {Fall{"behalten", true, false, 0}, Fall{"nicht behalten", false, false, 1},
                          Fall{"Zeilen geändert", true, true, 1}}) {
        store::test::sql(s, "DELETE FROM messages; DELETE FROM sync_state;");
        int gefragt = 0;
        auto grenzen = ohne_budget();
        grenzen.liste_behalten = f.behalten;
        grenzen.abgeben = [] { return true; };
        grenzen.kern_wartet = [&] { return ++gefragt == 1; };
        listen = 0;
        auto r = laufen(grenzen);
        ASSERT_TRUE(r) << f.name << ": " << r.error().text();
        ASSERT_TRUE(kern.abgleich_abgegeben) << f.name;
        EXPECT_EQ(listen, 1) << f.name;
        EXPECT_EQ(kern.haupt.abgabeliste.has_value(), f.behalten) << f.name;
        if (f.zeilen_aendern)
            store::test::sql(s, "UPDATE folders SET name = 'Ablage' WHERE id = 'Archiv'");
        listen = 0;
        auto weiter = laufen(grenzen);
        ASSERT_TRUE(weiter) << f.name << ": " << weiter.error().text();
        EXPECT_FALSE(kern.abgleich_abgegeben) << f.name;
        EXPECT_EQ(listen, f.listen_danach) << f.name;
        EXPECT_FALSE(kern.haupt.abgabeliste.has_value()) << f.name;
        EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE folder='Archiv'"), 1'002) << f.name;
    }
}

// A step that gives way to looks and goes on keeps the pages its folder has in
// the pass: at the cap the folder stops with its notice, the rest left to the next pass.
TEST_F(Abgleich, NachgebenVerlaengertDieSeitengrenzeNicht) {
    postfach->seitengroesse_setzen(100);
    for (int i = 0; i < 1'000; ++i) postfach->ablegen(post("g" + std::to_string(i), "Archiv"));
    std::vector<std::string> hinweise;
    auto grenzen = ohne_budget();
    grenzen.seiten_je_ordner = 3;
    grenzen.abgeben = [] { return true; };
    grenzen.hinweisen = [&](std::string t) { hinweise.push_back(std::move(t)); };
    auto r = laufen(grenzen);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_FALSE(kern.abgleich_abgegeben);
    EXPECT_TRUE(kern.abgleich_offen);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE folder='Archiv'"), 300);
    EXPECT_EQ(std::count(hinweise.begin(), hinweise.end(), std::string(sync::seitengrenze_text)),
              1);
}

TEST_F(Abgleich, HauptkontoScheitertNachholenBleibt) {
    postfach->fehler(Op::list_folders, core::BackendError::network("weg"));
    auto r = laufen();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), "Synchronisierung: Adapter: Netzwerkfehler: weg");
    EXPECT_TRUE(kern.einbettung_nachholen);
}

// The pass leaves the documents to the drain, and a drain cut by the end of
// the process goes on at the next start: then the index holds one document
// per stored mail of a searched folder, also for a key drained before the
// cut and queued again, and none for mail deleted while it waited.
TEST(AbgleichNeustart, DokumenteGleichenDenNachrichtenNachNeustartMittenImNachtrag) {
    platform::test::Testordner t;
    const auto daten = t.pfad() / "TARVEX";
    auto postfach = postfach_mit_ordnern();
    for (int i = 0; i < 40; ++i)
        postfach->ablegen(post("n" + std::to_string(i), i % 4 == 0 ? "Archiv" : "INBOX"));
    postfach->ablegen(post("p1", "Papierkorb"));
    {
        auto teile = speicher_und_index_oeffnen(daten);
        ASSERT_TRUE(teile) << teile.error().text();
        Kern kern{"a",     Kontozugang{std::move(teile->store), postfach},
                  {},      std::move(teile->index),
                  nullptr, true};
        auto& s = kern.haupt.speicher;
        ASSERT_TRUE(store::store_add_account(s, "a", "a", "a", "imap"));
        ASSERT_TRUE(postfaecher_abgleichen(kern, {}, jetzt));
        while (*suchindex_warteschlange_abarbeiten(s, kern, 100) > 0) {
        }
        EXPECT_EQ(search::suchindex_dokumentanzahl(kern.index), 40u);
        // Every key queued again, as a rebuild does: the drain then stops midway.
        std::vector<std::string> keys;
        ASSERT_TRUE(store::store_each_searchable_message_key(
            s, [&](std::string key) { keys.push_back(std::move(key)); }));
        ASSERT_TRUE(store::store_indexwarte_eintragen(s, keys));
        ASSERT_EQ(*suchindex_warteschlange_abarbeiten(s, kern, 15), 15u);
        // Between batches a pass: a drained mail changed, a waiting one gone, one new.
        ASSERT_TRUE(postfach->aendern("n1", [](core::Message& m) { m.subject = "Geändert"; }));
        ASSERT_TRUE(postfach->entfernen("n39"));
        postfach->ablegen(post("neu", "INBOX"));
        ASSERT_TRUE(postfaecher_abgleichen(kern, {}, jetzt + 1));
        ASSERT_EQ(*suchindex_warteschlange_abarbeiten(s, kern, 5), 5u);
        EXPECT_FALSE(store::store_indexwarte_lesen(s, 1)->empty());
    }
    auto offen = kern_oeffnen(daten);
    ASSERT_TRUE(offen) << offen.error().text();
    core::Gesperrt<Kernzustand> gesperrt(std::in_place, std::move(*offen));
    Hinweisfach hinweis;
    suchindex_aufbau_aufgabe(std::stop_token{}, gesperrt, hinweis, 7);
    auto z = gesperrt.sperren();
    ASSERT_TRUE(z);
    auto& api = (*z)->api;
    std::vector<std::string> erwartet;
    ASSERT_TRUE(store::store_each_searchable_message_key(
        api.haupt.speicher, [&](std::string key) { erwartet.push_back(std::move(key)); }));
    std::ranges::sort(erwartet);
    EXPECT_EQ(erwartet.size(), 40u);
    EXPECT_EQ(search::suchindex_dokumentanzahl(api.index), erwartet.size());
    EXPECT_EQ(*search::suchindex_dokumentschluessel(api.index), erwartet);
    EXPECT_TRUE(store::store_indexwarte_lesen(api.haupt.speicher, 1)->empty());
}

TEST(AbgleichOhnePostfach, AllesNull) {
    auto kern = test::kern_ohne_postfach();
    store::test::sql(kern.haupt.speicher, "DROP TABLE outbox");  // untouched
    auto r = postfaecher_abgleichen(kern, {}, jetzt);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, SyncErgebnisDto{});
}

TEST(AbgleichOrdnerzahlen, AusDemSpeicherUndGeschaetzt) {
    auto anbieter = std::make_shared<test::TestAnbieter>();
    anbieter->ordner = {test::ordner("INBOX", FolderRole::inbox), test::ordner("Neu"),
                        test::ordner("Alt")};
    anbieter->schaetzungen = {{"Neu", 40}, {"Alt", 99}};
    auto kern = test::kern_mit(anbieter);
    auto gelesen = store::test::nachricht("m2", 2, "INBOX");
    gelesen.is_read = true;
    test::nachricht_speichern(kern.haupt.speicher, store::test::nachricht("m1", 1, "INBOX"));
    test::nachricht_speichern(kern.haupt.speicher, gelesen);
    ASSERT_TRUE(store::store_set_sync_state(kern.haupt.speicher, "a", "Alt", "s", 1));
    ASSERT_TRUE(postfaecher_abgleichen(kern, {}, jetzt));
    EXPECT_EQ(
        store::test::text(kern.haupt.speicher,
                          "SELECT group_concat(id || ':' || total || '/' || unread, ' ') FROM "
                          "folders"),
        "INBOX:2/1 Neu:40/0 Alt:0/0");

    anbieter->ordner[2].total = 1;  // one provider total: nothing counted or estimated
    anbieter->aufrufe.clear();
    ASSERT_TRUE(postfaecher_abgleichen(kern, {}, jetzt));
    EXPECT_EQ(anbieter->anzahl("estimate_folder"), 0);
    EXPECT_EQ(store::test::text(kern.haupt.speicher,
                                "SELECT group_concat(id || ':' || total, ' ') FROM folders"),
              "INBOX:0 Neu:0 Alt:1");
}

TEST_F(Abgleich, PostausgangImLaufUndHaengendeAuftraege) {
    ASSERT_TRUE(laufen());
    ASSERT_TRUE(sync::outbox_mutation_einreihen(s, sync::art::lese, "a",
                                                core::mutation::MarkRead{"i1", true}, jetzt));
    ASSERT_TRUE(store::store_enqueue_outbox(
        s, "steckt", "a", sync::mutation_als_json(core::mutation::Flag{"x", true}), jetzt));
    store::test::sql(s, "UPDATE outbox SET attempts = 5 WHERE client_token = 'steckt'");
    auto r = laufen();
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->versandt, 1u);
    EXPECT_EQ(r->haengtImPostausgang, 1u);
    EXPECT_TRUE(postfach->nachricht("i1")->is_read);
}

TEST_F(Abgleich, ZeitbudgetBegrenztEinPostfach) {
    // The budget leaves room for the start even on a loaded machine, and the
    // first folder outlasts it.
    postfach->verzoegerung(Op::sync_folder, std::chrono::milliseconds(500));
    Abgleichgrenzen grenzen;
    grenzen.je_postfach = std::chrono::milliseconds(250);
    std::vector<std::string> hinweise;
    grenzen.hinweisen = [&](std::string t) { hinweise.push_back(std::move(t)); };
    auto r = laufen(grenzen);
    ASSERT_TRUE(r) << r.error().text();
    // The first folder started within the budget; the others wait for the next pass,
    // and the user is told so.
    EXPECT_EQ(postfach->aufrufe(Op::sync_folder), 1);
    EXPECT_EQ(r->upserted, 3u);
    EXPECT_EQ(fortschritt.back().ordnerFertig, fortschritt.back().ordnerGesamt);
    EXPECT_EQ(hinweise, std::vector<std::string>{std::string(abgleich_unvollstaendig_text)});
    hinweise.clear();

    std::stop_source halt;
    halt.request_stop();
    grenzen.stop = halt.get_token();
    grenzen.je_postfach = std::chrono::minutes(1);
    r = laufen(grenzen);
    ASSERT_TRUE(r);
    EXPECT_EQ(postfach->aufrufe(Op::sync_folder), 1);
    EXPECT_TRUE(hinweise.empty()) << "a stopped pass says nothing";
}

// Mails as the parse gives them, stored and read in full: the HTML body is
// the parse's to the byte, whether the store kept it or builds it again.
TEST(HtmlAusDerZerlegung, VolleLesungGibtDieBytesDerZerlegung) {
    const std::string kopf =
        "From: a@x.test\r\nTo: b@x.test\r\nSubject: S\r\nMIME-Version: 1.0\r\n";
    const std::vector<std::pair<const char*, std::string>> mails{
        {"text", kopf + "Content-Type: text/plain; charset=utf-8\r\n\r\nGr\xC3\xBC\xC3\x9F"
                        "e <b>\r\nZeile & 2\r\n"},
        {"latin1", kopf + "Content-Type: text/plain; charset=iso-8859-1\r\n"
                          "Content-Transfer-Encoding: quoted-printable\r\n\r\nM=FCller\r\n"},
        {"ohne-typ", "From: a@x.test\r\nSubject: S\r\n\r\nNur Text\r\n"},
        {"cid-im-text",
         kopf +
             "Content-Type: multipart/related; boundary=R\r\n\r\n--R\r\n"
             "Content-Type: text/plain\r\n\r\nBild: cid:logo\r\n--R\r\nContent-Type: image/png\r\n"
             "Content-ID: <logo>\r\nContent-Transfer-Encoding: "
             "base64\r\n\r\niVBORw0K\r\n--R--\r\n"},
        {"alternativ",
         kopf + "Content-Type: multipart/alternative; boundary=A\r\n\r\n--A\r\n"
                "Content-Type: text/plain\r\n\r\nHallo\r\n--A\r\nContent-Type: text/html\r\n\r\n"
                "<p>Hallo</p>\r\n--A--\r\n"},
        {"nur-html",
         kopf + "Content-Type: text/html\r\n\r\n<html><body>Hallo<br/></body></html>\r\n"},
    };
    auto s = store::store_open_in_memory();
    ASSERT_TRUE(s);
    ASSERT_TRUE(store::store_add_account(*s, "a", "A", "a@x.test", "imap"));
    for (const auto& [id, roh] : mails) {
        auto m = mail::nachricht_aus_mime("a", id, "INBOX", roh, {}, 1000);
        ASSERT_TRUE(m) << id;
        ASSERT_TRUE(store::store_upsert_message(*s, *m)) << id;
        const auto gelesen = store::store_get_message(*s, "a", id);
        ASSERT_TRUE(gelesen && *gelesen) << id;
        EXPECT_EQ((*gelesen)->body_html, m->body_html) << id;
        EXPECT_EQ((*gelesen)->body_text, m->body_text) << id;
    }
}

TEST(Restzeit, Schaetzung) {
    EXPECT_EQ(restzeit_schaetzen(119, 100, 200, 1000), std::nullopt);  // 19 fetched
    EXPECT_EQ(restzeit_schaetzen(120, 100, 200, 500), std::nullopt);   // too early
    EXPECT_EQ(restzeit_schaetzen(200, 100, 200, 5000), std::nullopt);  // all there
    EXPECT_EQ(restzeit_schaetzen(120, 100, 200, 1000), 4000);          // 80 left at 50 ms each
    EXPECT_EQ(restzeit_schaetzen(90, 100, 200, 1000), std::nullopt);   // fewer than at the start
}

// The shortening goes by the carried provider failure; a text that only reads like one stays
// whole.
TEST(Teilfehler, KuerzenNachArt) {
    const auto weg = core::BackendError::unavailable("Graph", 503);
    struct Fall {
        const char* name;
        AppError fehler;
        std::string text;
    };
    const Fall faelle[] = {
        {"abgleich_adapter", AppError::sync_adapter(weg), weg.text()},
        {"anbieter", AppError::anbieter(weg), weg.text()},
        {"netzwerk", AppError::sync_adapter(core::BackendError::network("weg")),
         "Synchronisierung: Adapter: Netzwerkfehler: weg"},
        {"nur_wortlaut", AppError::ungueltig("Postfach X: " + weg.text()),
         "Postfach X: " + weg.text()},
    };
    for (const auto& f : faelle) EXPECT_EQ(teilfehler_kuerzen(f.fehler), f.text) << f.name;
}

}  // namespace
}  // namespace kelvo::app
