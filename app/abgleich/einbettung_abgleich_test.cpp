#include <gtest/gtest.h>

#include <thread>

#include "app/abgleich/abgleich.hpp"
#include "app/abgleich/suchpflege.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "app/laufzeit/nachlauf.hpp"
#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "platform/testdata/testordner.hpp"
#include "store/abgleich.hpp"
#include "store/mail/einbettung.hpp"
#include "store/mail/indexwarte.hpp"
#include "sync/test_hilfen.hpp"

// The embedding drain and the vector saves it makes, beside the pass.
namespace kelvo::app {
namespace {

using store::test::zahl;
using sync::test::TestPostfach;

constexpr std::int64_t jetzt = 1'700'000'000'000;
// The embedding drain over a vector index on disk, so that its saves count.
struct EinbettungAufPlatte : ::testing::Test {
    platform::test::Testordner ordner;
    Kern kern = kern_auf_platte(store::test::speicher_mit_konten());
    store::Store& s = kern.haupt.speicher;

    Kern kern_auf_platte(store::Store speicher) {
        Kern k = test::kern_mit(std::make_shared<TestPostfach>());
        k.haupt.speicher = std::move(speicher);
        k.index = test::index_auf_platte(ordner / "index");
        return k;
    }
    void einreihen(int anzahl) {
        auto t = store::Transaktion::beginnen(s.db());
        ASSERT_TRUE(t);
        for (int i = 0; i < anzahl; ++i)
            ASSERT_TRUE(store::store_enqueue_embedding(s, "a/m" + std::to_string(i), "a",
                                                       "Betreff " + std::to_string(i), i));
        ASSERT_TRUE(t->commit());
    }
    // Batches until the drain says it is through; answers how many ran.
    std::size_t leeren(std::int64_t zeit) {
        std::size_t stapel = 0;
        for (;;) {
            auto w = einbettung_weiterfuehren(kern, zeit);
            EXPECT_TRUE(w) << w.error().text();
            ++stapel;
            if (!w || !*w) return stapel;
        }
    }
};

// A backlog of 20,000 writes the vector files at the threshold and at the
// end, not after each of its 313 batches (each write is of the whole file);
// the rows of a save go in pieces, never all in one step.
TEST_F(EinbettungAufPlatte, RueckstandSichertSeltenUndAmEnde) {
    einreihen(20'000);
    std::size_t schritte = 0;
    std::int64_t vorher = 20'000, am_meisten = 0;
    for (bool weiter = true; weiter; ++schritte) {
        auto w = einbettung_weiterfuehren(kern, jetzt);
        ASSERT_TRUE(w) << w.error().text();
        weiter = *w;
        const std::int64_t zeilen = zahl(s, "SELECT count(*) FROM embed_queue");
        am_meisten = std::max(am_meisten, vorher - zeilen);
        vorher = zeilen;
        ASSERT_LT(schritte, 1'000u);
    }
    EXPECT_LE(am_meisten, static_cast<std::int64_t>(geloescht_je_halt));
    // One step per batch, and one per piece of deleted rows.
    EXPECT_GE(schritte, 313u + 20'000u / geloescht_je_halt - 4u);
    EXPECT_LE(schritte, 313u + 20'000u / geloescht_je_halt + 4u);
    EXPECT_EQ(search::suchindex_vektoranzahl(kern.index), 20'000u);
    const auto sicherungen = search::suchindex_vektorsicherungen(kern.index);
    EXPECT_GE(sicherungen, 1u);
    EXPECT_LE(sicherungen, 20'000u / 5'000u + 1u);
    EXPECT_EQ(search::suchindex_ausstehend(kern.index), 0u);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM embed_queue"), 0);
}

// Rows stay queued until their vectors are on disk: a crash before the save
// costs embedding them again, not their vectors; 30 s after the first
// unsaved vector the next batch saves.
TEST_F(EinbettungAufPlatte, ZeilenBleibenBisZurSicherung) {
    einreihen(200);
    auto w = einbettung_weiterfuehren(kern, jetzt);
    ASSERT_TRUE(w && *w);
    EXPECT_EQ(search::suchindex_vektorsicherungen(kern.index), 0u);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM embed_queue"), 200);
    auto offen = search::embed_queue_offen(s, kern.haupt.einbettrest);
    ASSERT_TRUE(offen);
    EXPECT_EQ(*offen, 136u);

    // The crash: the core goes without a save; the next one finds every row.
    {
        auto speicher = std::move(kern.haupt.speicher);
        { auto weg = std::move(kern); }
        kern = kern_auf_platte(std::move(speicher));
    }
    EXPECT_EQ(search::suchindex_vektoranzahl(kern.index), 0u);
    w = einbettung_weiterfuehren(kern, jetzt);
    ASSERT_TRUE(w && *w);
    // Queued anew after its batch, before the save: it waits for its new text.
    ASSERT_TRUE(store::store_enqueue_embedding(s, "a/m10", "a", "Neuer Betreff", jetzt));
    w = einbettung_weiterfuehren(kern, jetzt + vektoren_sichern_spaetestens_ms);
    ASSERT_TRUE(w && *w);
    EXPECT_EQ(search::suchindex_vektorsicherungen(kern.index), 1u);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM embed_queue"), 200 - 128 + 1);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM embed_queue WHERE doc_key = 'a/m10'"), 1);

    EXPECT_EQ(leeren(jetzt + vektoren_sichern_spaetestens_ms), 2u);
    EXPECT_EQ(search::suchindex_vektoranzahl(kern.index), 200u);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM embed_queue"), 0);
}

// Without an endpoint the drain's step makes the local vectors in place and
// stores them giving way to a waiting command: asked to give way at once, it
// stores one vector and hands the rest of its batch on, which the next call
// stores from where it stopped; the deleting of saved rows then stops after
// its first piece. No row goes before its vector is saved.
TEST_F(EinbettungAufPlatte, GibtEinemWartendenBefehlNach) {
    einreihen(300);
    const auto immer = [] { return true; };
    const auto zeilen = [&] { return zahl(s, "SELECT count(*) FROM embed_queue"); };
    auto schritt = einbettung_schritt(kern, jetzt, Einbettweg::ohne_kern, immer);
    ASSERT_TRUE(schritt) << schritt.error().text();
    EXPECT_TRUE(schritt->weiter);
    ASSERT_TRUE(schritt->einbetten);
    EXPECT_TRUE(schritt->einbetten->offen());
    EXPECT_EQ(search::suchindex_vektoranzahl(kern.index), 1u);

    auto rest = std::move(*schritt->einbetten);
    rest.einbetten();  // already embedded: kept as they are
    auto r = einbettungen_ablegen(kern, jetzt, rest, immer);
    ASSERT_TRUE(r && *r);
    EXPECT_EQ(search::suchindex_vektoranzahl(kern.index), 2u);
    r = einbettungen_ablegen(kern, jetzt, rest);
    ASSERT_TRUE(r && *r);
    EXPECT_FALSE(rest.offen());
    EXPECT_EQ(search::suchindex_vektoranzahl(kern.index), std::size_t{einbett_stapel});
    EXPECT_EQ(zeilen(), 300);

    // The rest of the backlog without a command waiting, then the save's rows.
    for (bool weiter = true; weiter;) {
        auto w = einbettung_schritt(kern, jetzt, Einbettweg::ohne_kern);
        ASSERT_TRUE(w) << w.error().text();
        ASSERT_FALSE(w->einbetten);
        if (w->schreiben) break;
        weiter = w->weiter;
    }
    EXPECT_EQ(search::suchindex_vektoranzahl(kern.index), 300u);
    EXPECT_EQ(zeilen(), 300);
    ASSERT_TRUE(vektoren_sichern(kern, 0));
    EXPECT_EQ(zeilen(), 300);
    auto loeschen = einbettung_schritt(kern, jetzt, Einbettweg::ohne_kern, immer);
    ASSERT_TRUE(loeschen && loeschen->weiter);
    EXPECT_EQ(zeilen(), 300 - static_cast<std::int64_t>(geloescht_je_stueck));
    EXPECT_EQ(leeren(jetzt), 1u);
    EXPECT_EQ(zeilen(), 0);
}

// A save that ran between two holds covers only what was stored before it:
// its rows go before the next hold stores the rest of a batch that gave way
// (or the endpoint's next batch), and the clock of the 30 s rule starts anew.
// Storing first left every later step's save due, one save per batch.
TEST_F(EinbettungAufPlatte, SicherungGibtIhreZeilenVorDemRestFrei) {
    einreihen(300);
    const auto immer = [] { return true; };
    const auto zeilen = [&] { return zahl(s, "SELECT count(*) FROM embed_queue"); };
    auto erst = einbettung_schritt(kern, jetzt, Einbettweg::ohne_kern, immer);
    ASSERT_TRUE(erst && erst->einbetten);
    ASSERT_TRUE(einbettungen_ablegen(kern, jetzt, *erst->einbetten));

    // Due by the clock: the step leaves the save, and the rest of its batch.
    const auto spaeter = jetzt + vektoren_sichern_spaetestens_ms;
    auto zweit = einbettung_schritt(kern, spaeter, Einbettweg::ohne_kern, immer);
    ASSERT_TRUE(zweit && zweit->schreiben && zweit->einbetten);
    ASSERT_TRUE(zweit->schreiben.ausfuehren());
    EXPECT_EQ(search::suchindex_vektorsicherungen(kern.index), 1u);
    auto rest = std::move(*zweit->einbetten);
    ASSERT_TRUE(einbettungen_ablegen(kern, spaeter, rest));
    EXPECT_EQ(search::suchindex_vektoranzahl(kern.index), 2 * std::size_t{einbett_stapel});

    auto dritt = einbettung_schritt(kern, spaeter + 1, Einbettweg::ohne_kern);
    ASSERT_TRUE(dritt) << dritt.error().text();
    EXPECT_FALSE(dritt->schreiben) << "die nächste Sicherung war schon fällig";
    EXPECT_EQ(zeilen(), 300 - static_cast<std::int64_t>(einbett_stapel) - 1);
}

// The write a step of follow-up work leaves, the vector files or the drain's
// commit, runs after the core is let go: a command takes the core while it is
// held back (here until that command has run) and reads the live figures;
// afterwards the files hold what the step prepared, and the saved rows go
// with the next step.
TEST_F(EinbettungAufPlatte, BefehlWaehrendDesSchreibens) {
    struct Fall {
        const char* name;
        bool commit;
    };
    for (const Fall& fall : {Fall{"vektoren", false}, Fall{"commit", true}}) {
        SCOPED_TRACE(fall.name);
        if (fall.commit) {
            std::vector<std::string> keys;
            for (int i = 0; i < 40; ++i) {
                test::nachricht_speichern(s, store::test::nachricht("m" + std::to_string(i), i));
                keys.push_back("a/m" + std::to_string(i));
            }
            ASSERT_TRUE(store::store_indexwarte_eintragen(kern.haupt.speicher, keys));
        } else {
            einreihen(40);
        }
        Betrieb b;
        b.kern = std::make_shared<core::Gesperrt<Kernzustand>>(
            std::in_place, Kernzustand{std::move(kern), {}, {}, {}});
        test::Ablauf ablauf;
        std::thread befehl;
        core::Laufzeit laufzeit(2);
        nachlauf_kernfrei_starten(b, &laufzeit, "schritt", [&](Kernzustand& k) -> Kernfrei {
            auto schritt =
                fall.commit ? suchindex_schritt(k.api) : einbettung_schritt(k.api, jetzt);
            EXPECT_TRUE(schritt && schritt->schreiben);
            if (!schritt) return {};
            ablauf.notieren("schritt");
            return [&, offen = std::move(*schritt)]() mutable {
                befehl = std::thread([&] {
                    auto z = b.kern->sperren();
                    ASSERT_TRUE(z);
                    auto& api = (*z)->api;
                    EXPECT_EQ(search::suchindex_dokumentanzahl(api.index), 0u);
                    EXPECT_EQ(search::suchindex_vektoranzahl(api.index), 40u);
                    EXPECT_EQ(*search::embed_queue_offen(api.haupt.speicher, api.haupt.einbettrest),
                              0u);
                    ablauf.notieren("befehl");
                });
                EXPECT_TRUE(ablauf.abwarten(2)) << "der Befehl bekam den Kern nicht";
                auto r = offen.schreiben.ausfuehren();
                EXPECT_TRUE(r) << r.error().text();
                ablauf.notieren("geschrieben");
            };
        });
        EXPECT_TRUE(ablauf.abwarten(3));
        laufzeit.anhalten();
        if (befehl.joinable()) befehl.join();
        EXPECT_EQ(ablauf.folge(), (std::vector<std::string>{"schritt", "befehl", "geschrieben"}));

        auto z = b.kern->sperren();
        ASSERT_TRUE(z);
        kern = std::move((*z)->api);
    }
    // The commit made the documents visible; the save's rows went with the step after it.
    EXPECT_EQ(search::suchindex_dokumentanzahl(kern.index), 40u);
    EXPECT_EQ(search::suchindex_ausstehend(kern.index), 0u);
    EXPECT_EQ(search::suchindex_vektorsicherungen(kern.index), 1u);
    EXPECT_EQ(zahl(kern.haupt.speicher, "SELECT count(*) FROM embed_queue"), 40);
    auto w = einbettung_weiterfuehren(kern, jetzt);
    ASSERT_TRUE(w) << w.error().text();
    EXPECT_EQ(zahl(kern.haupt.speicher, "SELECT count(*) FROM embed_queue"), 0);
}

// The pass's own vector save is left for after the core: a command takes the
// core before the files are written and sees the vectors already; afterwards
// the files hold them and the drain's next step lets go of their rows.
TEST_F(EinbettungAufPlatte, AbgleichSichertNachDemKern) {
    einreihen(40);
    // Embedded, its own save dropped unrun: the vectors wait for the pass.
    {
        auto schritt = einbettung_schritt(kern, jetzt);
        ASSERT_TRUE(schritt) << schritt.error().text();
    }
    ASSERT_EQ(search::suchindex_ausstehend(kern.index), 40u);
    auto kernzustand = std::make_shared<core::Gesperrt<Kernzustand>>(
        std::in_place, Kernzustand{std::move(kern), {}, {}, {}});
    search::Indexschreibung sicherung;
    {
        auto z = kernzustand->sperren();
        ASSERT_TRUE(z);
        auto r = postfaecher_abgleichen((*z)->api, {}, jetzt, {}, &sicherung);
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_EQ(search::suchindex_vektorsicherungen((*z)->api.index), 0u);
    }
    ASSERT_TRUE(sicherung);
    std::thread befehl([&] {
        auto z = kernzustand->sperren();
        ASSERT_TRUE(z);
        EXPECT_EQ(search::suchindex_vektoranzahl((*z)->api.index), 40u);
        EXPECT_EQ(search::suchindex_vektorsicherungen((*z)->api.index), 0u);
    });
    befehl.join();
    auto r = sicherung.ausfuehren();
    ASSERT_TRUE(r) << r.error().text();

    auto z = kernzustand->sperren();
    ASSERT_TRUE(z);
    kern = std::move((*z)->api);
    EXPECT_EQ(search::suchindex_vektorsicherungen(kern.index), 1u);
    EXPECT_EQ(search::suchindex_ausstehend(kern.index), 0u);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM embed_queue"), 40);
    auto w = einbettung_weiterfuehren(kern, jetzt);
    ASSERT_TRUE(w) << w.error().text();
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM embed_queue"), 0);
    EXPECT_EQ(search::suchindex_vektoranzahl(kern.index), 40u);
}

}  // namespace
}  // namespace kelvo::app
