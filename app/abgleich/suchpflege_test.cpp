#include "app/abgleich/suchpflege.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "agent/einbett_testserver.hpp"
#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/konten.hpp"
#include "store/mail/einbettung.hpp"
#include "store/mail/indexwarte.hpp"
#include "store/mail/ordner.hpp"

namespace kelvo::app {
namespace {

using store::test::zahl;

float laenge(const std::vector<float>& v) {
    return std::sqrt(std::inner_product(v.begin(), v.end(), v.begin(), 0.0f));
}

TEST(Hashvektor, WoerterZaehlenNichtReihenfolgeOderGrossschreibung) {
    const auto a = text_hashvektor("Hallo Welt, hallo!");
    EXPECT_EQ(a.size(), 64u);
    EXPECT_EQ(a, text_hashvektor("welt HALLO hallo"));
    EXPECT_NEAR(laenge(a), 1.0f, 1e-6);
    // "hallo" falls into counter 5, "welt" into 51: two of one, one of the other.
    EXPECT_NEAR(a[5], 2.0f / std::sqrt(5.0f), 1e-6);
    EXPECT_NEAR(a[51], 1.0f / std::sqrt(5.0f), 1e-6);
    // Unicode lower case before hashing.
    EXPECT_EQ(text_hashvektor("ÜBERWEISUNG")[27], 1.0f);
    std::vector<float> erster(64, 0.0f);
    erster[0] = 1.0f;
    EXPECT_EQ(text_hashvektor("... !!! --"), erster);
    EXPECT_EQ(text_hashvektor(""), erster);
}

TEST(Hashvektor, OhneEndpunktLokaleVektoren) {
    const std::string texte[] = {"eins", "zwei", ""};
    auto v = texte_einbetten(nullptr, texte);
    ASSERT_TRUE(v);
    ASSERT_EQ(v->size(), 3u);
    EXPECT_EQ((*v)[1], text_hashvektor("zwei"));
}

TEST(Hashvektor, MitEndpunktDessenVektorenUndVerbrauch) {
    agent::EinbettTestserver server(8);
    agent::EinbettPlatz platz(
        agent::einbetter_neu(server.basis(), "einbett", std::nullopt, std::chrono::seconds(5)), 8);
    const std::string texte[] = {"eins", "zwei"};
    auto v = texte_einbetten(&platz, texte);
    ASSERT_TRUE(v);
    EXPECT_EQ((*v)[0], agent::EinbettTestserver::vektor_fuer("eins", 8));
    EXPECT_EQ(platz.aufrufe.load(), 1u);
}

struct Pflege : ::testing::Test {
    Kern kern = test::kern_mit(std::make_shared<test::TestAnbieter>());
    store::Store& s = kern.haupt.speicher;
};

TEST_F(Pflege, IndexAktualisierenInStueckenUndFuerPapierkorbEntfernen) {
    std::vector<std::string> ids;
    for (int i = 0; i < 1200; ++i) {
        ids.push_back("m" + std::to_string(i));
        test::nachricht_speichern(s, store::test::nachricht(ids.back(), i));
    }
    ids.push_back("nie-gespeichert");
    ASSERT_TRUE(suchindex_nachrichten_aktualisieren(s, kern, "a", ids, true));
    ASSERT_TRUE(search::suchindex_commit(kern.index));
    EXPECT_EQ(search::suchindex_dokumentanzahl(kern.index), 1200u);

    ASSERT_TRUE(store::store_enqueue_embedding(s, "a/m1", "a", "t", 1));
    ASSERT_TRUE(
        suchindex_nachrichten_aktualisieren(s, kern, "a", {"m1", "m2", "nie-indexiert"}, false));
    ASSERT_TRUE(search::suchindex_commit(kern.index));
    EXPECT_EQ(search::suchindex_dokumentanzahl(kern.index), 1198u);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM embed_queue"), 0);
    EXPECT_TRUE(suchindex_nachrichten_aktualisieren(s, kern, "a", {}, true));
}

// The drain builds every mail queued, in several queueings and with a key
// queued twice and one never stored, and leaves nothing queued. On a store
// in memory and on one on disk alike.
TEST_F(Pflege, WarteschlangeBautJedeVorgemerkteNachricht) {
    const auto pruefen = [](Kern& k, const char* fall) {
        auto& speicher = k.haupt.speicher;
        std::vector<std::string> ids;
        for (int i = 0; i < 700; ++i) {
            ids.push_back("m" + std::to_string(i));
            test::nachricht_speichern(speicher, store::test::nachricht(ids.back(), i));
        }
        for (std::size_t von = 0; von < ids.size(); von += 100)
            ASSERT_TRUE(suchindex_nachrichten_vormerken(
                speicher, k, "a",
                std::vector<std::string>(ids.begin() + von, ids.begin() + von + 100), true))
                << fall;
        ASSERT_TRUE(
            suchindex_nachrichten_vormerken(speicher, k, "a", {"m3", "nie-gespeichert"}, true));
        EXPECT_EQ(zahl(speicher, "SELECT count(*) FROM indexwarte"), 701) << fall;
        while (*suchindex_warteschlange_abarbeiten(speicher, k, 300) > 0) {
        }
        EXPECT_EQ(search::suchindex_dokumentanzahl(k.index), ids.size()) << fall;
        EXPECT_EQ(zahl(speicher, "SELECT count(*) FROM indexwarte"), 0) << fall;
    };
    pruefen(kern, "im_speicher");

    platform::test::Testordner t;
    auto platte = kern_oeffnen(t.pfad() / "TARVEX");
    ASSERT_TRUE(platte) << platte.error().text();
    ASSERT_TRUE(store::store_add_account(platte->api.haupt.speicher, "a", "a", "a", "imap"));
    pruefen(platte->api, "auf_platte");
}

// Mail deleted from the store just before a crash leaves its document and
// vector behind; the clean-up takes exactly those and keeps the rest, with
// stored mail that the index lacks between them, keys whose byte order
// differs from a language's order and an id holding slashes. A print of the
// store's keys read before spares lookups only: mail stored after it, or
// kept in the trash, is looked up and stays.
TEST_F(Pflege, VerwaisteIndexeintraegeGehen) {
    enum class Abdruck { keiner, nach_dem_absturz, vor_der_ablage };
    for (const auto abdruck :
         {Abdruck::keiner, Abdruck::nach_dem_absturz, Abdruck::vor_der_ablage}) {
        SCOPED_TRACE(static_cast<int>(abdruck));
        Kern k = test::kern_mit(std::make_shared<test::TestAnbieter>());
        store::Store& db = k.haupt.speicher;
        const std::vector<core::Folder> ordner{
            core::Folder{"inbox", "a", std::nullopt, "Posteingang", core::FolderRole::inbox},
            core::Folder{"Trash", "a", std::nullopt, "Papierkorb", core::FolderRole::trash}};
        ASSERT_TRUE(store::store_replace_folders(db, "a", ordner));
        std::vector<std::uint64_t> gespeichert;
        if (abdruck == Abdruck::vor_der_ablage) gespeichert = *gespeicherte_schluessel_lesen(db);
        for (const char* id :
             {"bleibt", "weg", "Zeta", "\xc3\xa4rger", "INBOX/7/x", "im-papierkorb"}) {
            test::nachricht_speichern(db, store::test::nachricht(id, 1));
            ASSERT_TRUE(suchindex_nachrichten_aktualisieren(db, k, "a", {id}, true));
        }
        store::test::sql(db, "UPDATE messages SET folder = 'Trash' WHERE id = 'im-papierkorb'");
        for (const char* id : {"aaa", "bleib", "c"})
            test::nachricht_speichern(db, store::test::nachricht(id, 1));
        const std::vector<float> vektor(search::suchindex_vektorbreite(k.index), 0.5f);
        ASSERT_TRUE(search::suchindex_vektor_setzen(k.index, "a/weg", vektor));
        ASSERT_TRUE(search::suchindex_vektor_setzen(k.index, "b/nur-vektor", vektor));
        ASSERT_TRUE(search::suchindex_commit(k.index));
        store::test::sql(db, "DELETE FROM messages WHERE id = 'weg'");
        if (abdruck == Abdruck::nach_dem_absturz) {
            auto a = gespeicherte_schluessel_lesen(db);
            ASSERT_TRUE(a) << a.error().text();
            gespeichert = std::move(*a);
        }

        auto weg = verwaiste_indexeintraege_entfernen(db, k, gespeichert);
        ASSERT_TRUE(weg) << weg.error().text();
        EXPECT_EQ(*weg, 2u);
        EXPECT_EQ(*search::suchindex_schluessel(k.index),
                  (std::vector<std::string>{"a/INBOX/7/x", "a/Zeta", "a/bleibt", "a/im-papierkorb",
                                            "a/\xc3\xa4rger"}));
        EXPECT_EQ(search::suchindex_dokumentanzahl(k.index), 5u);
        EXPECT_EQ(*verwaiste_indexeintraege_entfernen(db, k, gespeichert), 0u);
    }
}

// The key queue: what the index lacks is queued, every key is read from the
// store when drained (a mail gone by then is skipped, one in the trash taken
// out), a key queued twice or already indexed leaves one document, and the
// queue is empty afterwards.
TEST_F(Pflege, WarteschlangeBautAusDerAblageAuf) {
    const std::vector<core::Folder> ordner{
        core::Folder{"inbox", "a", std::nullopt, "Posteingang", core::FolderRole::inbox},
        core::Folder{"Trash", "a", std::nullopt, "Papierkorb", core::FolderRole::trash}};
    ASSERT_TRUE(store::store_replace_folders(s, "a", ordner));
    for (int i = 0; i < 5; ++i)
        test::nachricht_speichern(s, store::test::nachricht("m" + std::to_string(i), i));
    test::nachricht_speichern(s, store::test::nachricht("t1", 9, "Trash"));
    ASSERT_TRUE(suchindex_nachrichten_aktualisieren(s, kern, "a", {"m0"}, true));
    ASSERT_TRUE(search::suchindex_commit(kern.index));

    auto vorgemerkt = fehlende_indexeintraege_vormerken(s, kern);
    ASSERT_TRUE(vorgemerkt) << vorgemerkt.error().text();
    EXPECT_EQ(*vorgemerkt, 4u);
    const std::vector<std::string> dazu{"a/m0", "a/m1", "a/t1", "a/nie-gespeichert"};
    ASSERT_TRUE(store::store_indexwarte_eintragen(s, dazu));

    std::size_t genommen = 0;
    for (;;) {
        auto n = suchindex_warteschlange_abarbeiten(s, kern, 2);
        ASSERT_TRUE(n) << n.error().text();
        EXPECT_LE(*n, 2u);
        if (*n == 0) break;
        genommen += *n;
    }
    EXPECT_EQ(genommen, 7u);
    EXPECT_EQ(search::suchindex_dokumentanzahl(kern.index), 5u);
    EXPECT_EQ(*search::suchindex_dokumentschluessel(kern.index),
              (std::vector<std::string>{"a/m0", "a/m1", "a/m2", "a/m3", "a/m4"}));
    EXPECT_TRUE(store::store_indexwarte_lesen(s, 10)->empty());
    EXPECT_EQ(*fehlende_indexeintraege_vormerken(s, kern), 0u);
}

// While a command waits for the core, a drain batch stops after one document
// without a commit (each commit syncs to disk); the batch that goes through
// commits them all, and nothing is built twice or left queued. In memory and
// on disk.
TEST_F(Pflege, WarteschlangeGibtFuerWartendenBefehlNach) {
    platform::test::Testordner ordner;
    for (const bool platte : {false, true}) {
        SCOPED_TRACE(platte ? "auf Platte" : "im Speicher");
        Kern k = test::kern_mit(std::make_shared<test::TestAnbieter>());
        if (platte) k.index = test::index_auf_platte(ordner / "index");
        std::vector<std::string> keys;
        for (int i = 0; i < 5; ++i) {
            test::nachricht_speichern(k.haupt.speicher,
                                      store::test::nachricht("m" + std::to_string(i), i));
            keys.push_back("a/m" + std::to_string(i));
        }
        keys.push_back("a/nie-gespeichert");
        ASSERT_TRUE(store::store_indexwarte_eintragen(k.haupt.speicher, keys));
        std::vector<std::size_t> genommen;
        std::vector<std::uint64_t> sichtbar;
        for (;;) {
            auto n =
                suchindex_warteschlange_abarbeiten(k.haupt.speicher, k, 100, [] { return true; });
            ASSERT_TRUE(n) << n.error().text();
            if (*n == 0) break;
            genommen.push_back(*n);
            sichtbar.push_back(search::suchindex_dokumentanzahl(k.index));
            ASSERT_LT(genommen.size(), 10u);
        }
        // The last batch finds only its own mail besides the gone key and goes through.
        EXPECT_EQ(genommen, (std::vector<std::size_t>{1, 1, 1, 1, 2}));
        EXPECT_EQ(sichtbar, (std::vector<std::uint64_t>{0, 0, 0, 0, 5}));
        EXPECT_TRUE(store::store_indexwarte_lesen(k.haupt.speicher, 10)->empty());
    }
}

// A damaged index file costs the index, never the mailbox: the store opens,
// the index starts empty and is refilled from the store, the notice comes
// once; a drain cut by the end of the process goes on at the next start
// where its last commit left it.
TEST(Indexaufbau, BeschaedigterIndexWirdAusDerAblageNeuAufgebaut) {
    platform::test::Testordner t;
    const auto daten = t.pfad() / "TARVEX";
    constexpr int anzahl = 7;
    {
        auto kern = kern_oeffnen(daten);
        ASSERT_TRUE(kern) << kern.error().text();
        auto& s = kern->api.haupt.speicher;
        ASSERT_TRUE(store::store_add_account(s, "a", "a", "a", "imap"));
        std::vector<std::string> ids;
        for (int i = 0; i < anzahl; ++i) {
            ids.push_back("m" + std::to_string(i));
            test::nachricht_speichern(s, store::test::nachricht(ids.back(), i));
        }
        ASSERT_TRUE(suchindex_nachrichten_aktualisieren(s, kern->api, "a", ids, true));
        ASSERT_TRUE(search::suchindex_commit(kern->api.index));
    }
    // Cut, as a crash or a full disk may leave it.
    std::filesystem::resize_file(daten / "index" / "iamglass", 10);

    auto kern = kern_oeffnen(daten);
    ASSERT_TRUE(kern) << kern.error().text();
    EXPECT_EQ(store::test::zahl(kern->api.haupt.speicher, "SELECT count(*) FROM messages"), anzahl);
    EXPECT_EQ(search::suchindex_dokumentanzahl(kern->api.index), 0u);
    EXPECT_TRUE(std::filesystem::exists(daten / "index" / "beschaedigt" / "iamglass"));
    ASSERT_TRUE(fehlende_indexeintraege_vormerken(kern->api.haupt.speicher, kern->api));
    // One batch, then the process ends.
    ASSERT_EQ(*suchindex_warteschlange_abarbeiten(kern->api.haupt.speicher, kern->api, 3), 3u);
    kern = std::unexpected(AppError::ungueltig("weg"));

    Hinweisfach hinweis;
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        auto offen = kern_oeffnen(daten);
        ASSERT_TRUE(offen) << offen.error().text();
        core::Gesperrt<Kernzustand> gesperrt(std::in_place, std::move(*offen));
        suchindex_aufbau_aufgabe(std::stop_token{}, gesperrt, hinweis, 2);
        auto z = gesperrt.sperren();
        ASSERT_TRUE(z);
        EXPECT_EQ(search::suchindex_dokumentanzahl((*z)->api.index),
                  static_cast<std::uint64_t>(anzahl));
        EXPECT_TRUE(store::store_indexwarte_lesen((*z)->api.haupt.speicher, 1)->empty());
        auto h = hinweis.sperren();
        ASSERT_TRUE(h);
        EXPECT_EQ(**h, start == 0
                           ? std::optional<std::string>(std::string(suchindex_neuaufbau_text))
                           : std::nullopt);
        **h = std::nullopt;
    }
}

TEST_F(Pflege, VerbrauchBuchen) {
    einbettungsverbrauch_buchen(kern, 1);  // no embedding client: nothing
    agent::EinbettPlatz* platz = nullptr;
    kern.einbettung = std::make_shared<agent::EinbettPlatz>(
        agent::einbetter_neu("http://127.0.0.1:9", "modell-x", std::nullopt,
                             std::chrono::seconds(1)),
        8);
    platz = kern.einbettung.get();
    struct Fall {
        const char* name;
        std::uint64_t token, aufrufe;
        std::int64_t zeilen;
        std::int64_t eingabe;
    };
    const Fall faelle[] = {
        {"nichts", 0, 0, 0, -1},
        {"nur_aufrufe", 0, 2, 1, 0},
        {"gedeckelt", 5'000'000'000ull, 1, 2, 4'294'967'295},
    };
    for (const auto& f : faelle) {
        platz->token = f.token;
        platz->aufrufe = f.aufrufe;
        einbettungsverbrauch_buchen(kern, 77);
        EXPECT_EQ(zahl(s, "SELECT count(*) FROM llm_verbrauch"), f.zeilen) << f.name;
        if (f.eingabe >= 0) {
            EXPECT_EQ(
                zahl(s, "SELECT eingabe_token FROM llm_verbrauch ORDER BY rowid DESC LIMIT 1"),
                f.eingabe)
                << f.name;
        }
        EXPECT_EQ(platz->token.load(), 0u) << f.name;
    }
    EXPECT_EQ(store::test::text(s,
                                "SELECT konto || '|' || anlass || '|' || modell || '|' || "
                                "ausgabe_token || '|' || wann_ms FROM llm_verbrauch LIMIT 1"),
              "a|einbettung|modell-x|0|77");
}

}  // namespace
}  // namespace kelvo::app
