/*
 * Checks both mail searches, the merging of their hits and the reading of the scope word. The
 * fixture `Bedeutung` works without an embedding model: it puts messages into the store and
 * word-hash vectors into the index, then calls `suche_ausfuehren` directly, as
 * `bedeutungstreffer_holen` would give none. The `BedeutungMitModell` tests run against a test
 * server whose vectors must have the width of the index. The `MailSuchen` tests need just a store,
 * and the merge test builds its hits by hand.
 */
#include "app/mail/suche.hpp"

#include <gtest/gtest.h>

#include "agent/einbett_testserver.hpp"
#include "app/abgleich/suchpflege.hpp"
#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "store/mail/einbettung.hpp"
#include "store/mail/ordner.hpp"

namespace kelvo::app {
namespace {

using core::FolderRole;

// `s` refers into `kern`, so `kern` must be declared before it. Account "a" knows just an inbox
// and a trash folder, which lets a test file mail under a folder the list does not name.
struct Bedeutung : ::testing::Test {
    Kern kern = test::kern_mit(std::make_shared<test::TestAnbieter>());
    store::Store& s = kern.haupt.speicher;

    void SetUp() override {
        ASSERT_TRUE(store::store_replace_folders(
            s, "a",
            std::vector{test::ordner("inbox", FolderRole::inbox, {}, "Posteingang"),
                        test::ordner("trash", FolderRole::trash, {}, "Papierkorb")}));
    }
    // Stores the message and its vector (the local vector of `text`) under `key`.
    void mit_vektor(const std::string& key, core::Message m, const std::string& text) {
        test::nachricht_speichern(s, m);
        ASSERT_TRUE(search::suchindex_vektor_setzen(kern.index, key, text_hashvektor(text)));
    }
    // Searches with account "a" and expects a list to be present, so an answer of none fails the
    // test here; cases that want none call `suche_ausfuehren` themselves. The fallback to an empty
    // list avoids reading a missing value after a failed expectation.
    std::vector<SuchtrefferDto> suchen(std::string_view anfrage, std::uint32_t limit = 8,
                                       Suchbereich bereich = Suchbereich::alles,
                                       std::string_view ordner = "") {
        auto r = suche_ausfuehren(kern, anfrage, bereich, "a", ordner, limit);
        EXPECT_TRUE(r) << r.error().text();
        EXPECT_TRUE(r && *r);
        return r && *r ? **r : std::vector<SuchtrefferDto>{};
    }
};

// Without an embedding model the word-hash vectors join nothing to the
// word hits, though they would find mail.
TEST_F(Bedeutung, OhneEinbettungsmodellKeineTreffer) {
    mit_vektor("a/m1", store::test::nachricht("m1", 1), "kalender");
    // Shows that the vector would be found, so the none below comes from the missing model and not
    // from an empty index.
    ASSERT_EQ(suchen("kalender").size(), 1u);
    auto r = bedeutungstreffer_holen(kern, "kalender", Suchbereich::alles, "a", "", 8);
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, std::nullopt);
}

TEST_F(Bedeutung, NichtMoeglichOderLeer) {
    // The index is still empty here, so this also fixes the order of the checks: the blank query
    // is answered before the vectors are counted.
    auto leer = suche_ausfuehren(kern, "  ", Suchbereich::alles, "a", "", 8);
    ASSERT_TRUE(leer && *leer);
    EXPECT_TRUE((*leer)->empty());
    EXPECT_EQ(suche_ausfuehren(kern, "rechnung", Suchbereich::alles, "a", "", 8).value(),
              std::nullopt);  // no vectors yet
    mit_vektor("a/m1", store::test::nachricht("m1", 1), "rechnung");
    ASSERT_TRUE(store::store_enqueue_embedding(s, "a/m2", "a", "t", 1));
    EXPECT_EQ(suche_ausfuehren(kern, "rechnung", Suchbereich::alles, "a", "", 8).value(),
              std::nullopt);  // mail still waiting to be embedded
    store::test::sql(s, "DELETE FROM embed_queue");
    // With the queue empty the search runs again; a limit of 0 then gives an empty list, not none.
    EXPECT_TRUE(suchen("rechnung", 0).empty());
}

// Six vectors share the word "rechnung", and four of them become hits. m3 falls out because it
// lies in the trash, and "a/weg" because the store has no such message.
TEST_F(Bedeutung, TrefferMitBereichPapierkorbUndSchluesselOhneKonto) {
    auto m1 = store::test::nachricht("m1", 10);
    m1.from = core::Address{"", "anna@x.de"};  // empty name: an empty label by meaning
    mit_vektor("a/m1", m1, "rechnung april");
    mit_vektor("m2", store::test::nachricht("m2", 20), "rechnung mai");  // no "/": main account
    mit_vektor("a/m3", store::test::nachricht("m3", 30, "trash"), "rechnung");
    mit_vektor("a/m4", store::test::nachricht("m4", 40, "unbekannt"), "rechnung juni");
    mit_vektor("b/m5", store::test::nachricht("m5", 50, "inbox", "b"), "rechnung");
    ASSERT_TRUE(search::suchindex_vektor_setzen(kern.index, "a/weg", text_hashvektor("rechnung")));

    const auto alle = suchen("rechnung");
    // Compared as a set, because the order by similarity depends on the word hash and is not the
    // point here.
    std::set<std::string> ids;
    for (const auto& t : alle) ids.insert(t.konto + "/" + t.id);
    EXPECT_EQ(ids, (std::set<std::string>{"a/m1", "a/m2", "a/m4", "b/m5"}));
    for (const auto& t : alle) {
        EXPECT_EQ(t.quelle, "bedeutung");
        EXPECT_EQ(t.ausschnitt, "");
        if (t.id == "m1") {
            EXPECT_EQ(t.fromLabel, "");
            EXPECT_EQ(t.ordnerName, "Posteingang");
        }
        if (t.id == "m4") {
            EXPECT_EQ(t.ordnerName, "");
        }
    }
    // In the scope of account "a" m1, m2 and m4 stay and b/m5 falls out. m2 counts to "a" although
    // its key names no account.
    const auto konto = suchen("rechnung", 8, Suchbereich::postfach);
    EXPECT_EQ(konto.size(), 3u);
    const auto ordner = suchen("rechnung", 8, Suchbereich::ordner, "unbekannt");
    ASSERT_EQ(ordner.size(), 1u);
    EXPECT_EQ(ordner[0].id, "m4");
}

TEST(FtsTreffer, Sichtform) {
    store::MailTreffer t;
    t.konto = "a";
    t.id = "m1";
    t.from_name = "  ";
    t.from_email = "anna@x.de";
    // The control characters around the word must reach the view unchanged.
    t.ausschnitt = "\x0eRechnung\x0f …";
    t.anlass = core::anlass::Aufgabe{5};
    const auto d = fts_treffer_bauen(t);
    EXPECT_EQ(d.fromLabel, "anna@x.de");
    EXPECT_EQ(d.quelle, "volltext");
    EXPECT_EQ(d.ausschnitt, t.ausschnitt);
    ASSERT_TRUE(d.anlass);
    EXPECT_EQ(d.anlass->start, 5);
}

// With an embedding model the stored mail has the model's vectors; the query
// must be embedded the same way, or every search fails on the vector width.
TEST(BedeutungMitModell, AnfrageWieDieGespeichertenTexteEingebettet) {
    // Declared before `kern`, so it is destroyed after the embedder that calls it. The width 8 has
    // to agree in three places: server, index and `EinbettPlatz`.
    agent::EinbettTestserver server(8);
    auto kern = test::kern_mit(std::make_shared<test::TestAnbieter>());
    kern.index = test::index_im_speicher(8);
    kern.einbettung = std::make_shared<agent::EinbettPlatz>(
        agent::einbetter_neu(server.basis(), "einbett", std::nullopt, std::chrono::seconds(5)), 8);
    auto& s = kern.haupt.speicher;
    for (const auto* id : {"m1", "m2"}) {
        test::nachricht_speichern(s, store::test::nachricht(id, 1));
        // The text to embed is the id itself, so a query with the same text can hit exactly one of
        // the two mails.
        ASSERT_TRUE(store::store_enqueue_embedding(s, std::string("a/") + id, "a", id, 1));
    }
    auto bericht = search::embed_queue_abarbeiten(s, kern.index, einbettadapter(kern), 64,
                                                  kern.haupt.einbettrest);
    ASSERT_TRUE(bericht);
    ASSERT_EQ(bericht->eingebettet, 2u);

    // The query is the text stored for m2: its vector is m2's exactly.
    auto r = bedeutungstreffer_holen(kern, "m2", Suchbereich::alles, "", "", 1);
    ASSERT_TRUE(r) << r.error().text();
    ASSERT_TRUE(*r);
    ASSERT_EQ((*r)->size(), 1u);
    EXPECT_EQ((**r)[0].id, "m2");
    // The number of requests up to here; it must not change when the same query is asked again.
    EXPECT_EQ(server.anfragen().size(), 2u);

    // Asked again, the query costs no request; a new one meets the failing endpoint.
    server.antworten(agent::EinbettTestserver::mit_status(500, "kaputt"));
    ASSERT_TRUE(suche_ausfuehren(kern, "m2", Suchbereich::alles, "", "", 1));
    EXPECT_EQ(server.anfragen().size(), 2u);
    // m1 was embedded as mail but not yet asked as a query, so it goes to the endpoint and fails
    // as an `Agent` error. That also shows that the repeated query above did not need the
    // endpoint.
    auto fehler = suche_ausfuehren(kern, "m1", Suchbereich::alles, "", "", 1);
    ASSERT_FALSE(fehler);
    EXPECT_EQ(fehler.error().kind, AppError::Kind::Agent);
}

// With an embedding model, a far vector is no hit: only those at least as
// similar as the threshold are kept, nearest first.
TEST(BedeutungMitModell, FerneTrefferEntfallen) {
    agent::EinbettTestserver server(4);
    // Each text gets the unit vector along the first axis, so a mail's similarity is the first
    // component of its vector divided by the vector's length.
    server.antworten([](const nlohmann::json&, httplib::Response& res) {
        res.set_content(R"({"object":"list","data":[{"object":"embedding","index":0,)"
                        R"("embedding":[1,0,0,0]}],"model":"test"})",
                        "application/json");
    });
    auto kern = test::kern_mit(std::make_shared<test::TestAnbieter>());
    kern.index = test::index_im_speicher(4);
    kern.einbettung = std::make_shared<agent::EinbettPlatz>(
        agent::einbetter_neu(server.basis(), "einbett", std::nullopt, std::chrono::seconds(5)), 4);
    auto& s = kern.haupt.speicher;
    // Similarity to the query: m1 0.99, m2 0.71, m3 just under the threshold, m4 0.
    const std::pair<const char*, std::vector<float>> mails[] = {
        {"m1", {0.99f, 0.14f, 0, 0}},
        {"m2", {0.71f, 0.70f, 0, 0}},
        {"m3", {bedeutung_mindestaehnlichkeit - 0.05f, 0, 0.95f, 0}},
        {"m4", {0, 0, 0, 1}},
    };
    // The vectors go straight into the index, past the queue, so no row is waiting and the server
    // is needed for the query alone.
    for (const auto& [id, vektor] : mails) {
        test::nachricht_speichern(s, store::test::nachricht(id, 1));
        ASSERT_TRUE(search::suchindex_vektor_setzen(kern.index, std::string("a/") + id, vektor));
    }
    auto r = bedeutungstreffer_holen(kern, "Kalender", Suchbereich::alles, "", "", 8);
    ASSERT_TRUE(r) << r.error().text();
    ASSERT_TRUE(*r);
    std::vector<std::string> ids;
    for (const auto& t : **r) ids.push_back(t.id);
    // The mails have equal times, so time cannot be what puts m1 before m2.
    EXPECT_EQ(ids, (std::vector<std::string>{"m1", "m2"}));
}

// The scope word is read leniently, and a scope without its account or
// folder is refused with the sentence the palette shows.
TEST(MailSuchen, BereichUndAblehnungen) {
    const std::pair<const char*, Suchbereich> woerter[] = {{" Ordner ", Suchbereich::ordner},
                                                           {"ALLES", Suchbereich::alles},
                                                           {"postfach", Suchbereich::postfach},
                                                           {"", Suchbereich::postfach},
                                                           {"konto", Suchbereich::postfach}};
    for (const auto& [wort, bereich] : woerter) EXPECT_EQ(suchbereich_lesen(wort), bereich) << wort;

    auto s = store::test::speicher_mit_konten();
    // The one mail lies in account "b", so a search of "b" finds one and a search of "a" none.
    test::nachricht_speichern(s, store::test::nachricht("m1", 1, "inbox", "b"));
    // Gives the scope name on success and the error text otherwise, so one comparison covers both
    // outcomes.
    const auto text = [&](std::string_view bereich, std::optional<std::string> konto,
                          std::optional<std::string> ordner) {
        auto r = mail_suchen(s, "betreff", bereich, konto, ordner, {}, 60, false);
        return r ? std::string(r->bereich) : r.error().text();
    };
    EXPECT_EQ(text("ordner", "a", std::nullopt),
              "Ablage: Für die Suche im Ordner muss einer gewählt sein.");
    EXPECT_EQ(text("ordner", "a", "  "),
              "Ablage: Für die Suche im Ordner muss einer gewählt sein.");
    EXPECT_EQ(text("postfach", std::nullopt, std::nullopt),
              "Ablage: Es ist kein Postfach verbunden — im Bereich „alles“ lässt sich trotzdem "
              "suchen.");
    EXPECT_EQ(text("postfach", " ", std::nullopt).substr(0, 8), "Ablage: ");
    EXPECT_EQ(text("alles", std::nullopt, std::nullopt), "alles");

    // The main account stands in for a missing one; a given account is trimmed.
    store::test::sql(s, "INSERT INTO meta(key, value) VALUES ('ms_konto', 'b')");
    auto postfach =
        mail_suchen(s, "betreff", "postfach", std::nullopt, std::nullopt, {}, 60, false);
    ASSERT_TRUE(postfach) << postfach.error().text();
    EXPECT_EQ(postfach->gesamt, 1u);
    auto ordner = mail_suchen(s, "betreff", "ordner", " b ", " inbox ", {}, 60, false);
    ASSERT_TRUE(ordner) << ordner.error().text();
    ASSERT_EQ(ordner->treffer.size(), 1u);
    EXPECT_EQ(ordner->treffer[0].quelle, "volltext");
    // `mail_suchen` leaves this at its default; `bedeutungstreffer_einfuegen` is what changes it.
    EXPECT_EQ(ordner->bedeutung, "unverfuegbar");
    EXPECT_EQ(ordner->bereich, "ordner");
    // A named account is kept and not replaced by the main account "b", which would have found the
    // mail.
    auto anderes = mail_suchen(s, "betreff", "postfach", "a", std::nullopt, {}, 60, false);
    ASSERT_TRUE(anderes);
    EXPECT_EQ(anderes->gesamt, 0u);
}

// The palette gets 60 hits, but the count of all of them; punctuation alone
// finds nothing.
TEST(MailSuchen, TrefferGekapptGesamtVoll) {
    auto s = store::test::speicher_mit_konten();
    // The times run from 0 to 199, so the first hit must carry 199.
    for (int i = 0; i < 200; ++i)
        test::nachricht_speichern(s, store::test::nachricht("m" + std::to_string(i), i));
    auto r = mail_suchen(s, "Betreff", "alles", std::nullopt, std::nullopt, {}, 60, false);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(r->treffer.size(), 60u);
    EXPECT_EQ(r->gesamt, 200u);
    EXPECT_EQ(r->aufbauOffen, 0u);
    EXPECT_EQ(r->treffer.front().receivedAt, 199);  // newest first

    auto nichts = mail_suchen(s, " ,.- ", "alles", std::nullopt, std::nullopt, {}, 60, false);
    ASSERT_TRUE(nichts);
    EXPECT_TRUE(nichts->treffer.empty());
    EXPECT_EQ(nichts->gesamt, 0u);
}

// A hit names its folder as the folder list does: IMAP's "INBOX" is the Posteingang, a
// second folder of that role keeps the server's name.
TEST(MailSuchen, TrefferNennenDenOrdnerWieDieOrdnerliste) {
    auto s = store::test::speicher_mit_konten();
    ASSERT_TRUE(store::store_replace_folders(
        s, "a",
        std::vector{test::ordner("INBOX", FolderRole::inbox, {}, "INBOX"),
                    test::ordner("INBOX/Alt", FolderRole::inbox, {}, "Alt"),
                    test::ordner("Projekte", FolderRole::other, {}, "Projekte")}));
    // The falling times fix the order of the hits, newest first, and with it the order of the
    // names compared below.
    test::nachricht_speichern(s, store::test::nachricht("m1", 3, "INBOX", "a"));
    test::nachricht_speichern(s, store::test::nachricht("m2", 2, "INBOX/Alt", "a"));
    test::nachricht_speichern(s, store::test::nachricht("m3", 1, "Projekte", "a"));
    auto r = mail_suchen(s, "betreff", "postfach", "a", std::nullopt, {}, 60, false);
    ASSERT_TRUE(r) << r.error().text();
    std::vector<std::string> namen;
    for (const auto& t : r->treffer) namen.push_back(t.ordnerName);
    EXPECT_EQ(namen, (std::vector<std::string>{"Posteingang", "Alt", "Projekte"}));
}

TEST(Suche, BedeutungstrefferEinfuegen) {
    const auto treffer = [](std::string konto, std::string id) {
        SuchtrefferDto t;
        t.konto = std::move(konto);
        t.id = std::move(id);
        return t;
    };
    SuchergebnisDto ergebnis;
    ergebnis.treffer = {treffer("a", "1"), treffer("a", "2")};
    // More counted than listed, as after a capped search; the merge has to build on this count.
    ergebnis.gesamt = 40;
    // a/2 is a word hit and is dropped; b/2 has the same id in another account and stays; c/9
    // comes twice and stays twice. That adds 3, and 40 becomes 43.
    bedeutungstreffer_einfuegen(
        ergebnis, {treffer("a", "2"), treffer("b", "2"), treffer("c", "9"), treffer("c", "9")});
    std::vector<std::string> reihe;
    for (const auto& t : ergebnis.treffer) reihe.push_back(t.konto + "/" + t.id);
    EXPECT_EQ(reihe, (std::vector<std::string>{"a/1", "a/2", "b/2", "c/9", "c/9"}));
    EXPECT_EQ(ergebnis.gesamt, 43u);
    EXPECT_EQ(ergebnis.bedeutung, "beigetragen");

    SuchergebnisDto nichts;
    nichts.treffer = {treffer("a", "1")};
    nichts.gesamt = 1;
    // The sole hit repeats a word hit, so nothing is added and the count stays at 1.
    bedeutungstreffer_einfuegen(nichts, {treffer("a", "1")});
    EXPECT_EQ(nichts.gesamt, 1u);
    EXPECT_EQ(nichts.bedeutung, "nichts");
}

}  // namespace
}  // namespace kelvo::app
