#include "store/mail/fts_suche.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/mail/nachrichten.hpp"
#include "store/schema.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using test::fts_stimmt;
using test::nachricht;
using test::speicher_mit_konten;
using test::sql;
using test::zahl;

// A database that had `messages` rows before the full-text table came.
Store migriert_mit_nachrichten(int anzahl) {
    auto v = Verbindung::oeffnen(":memory:");
    for (int i = 0; i < 15; ++i)
        EXPECT_TRUE(v->stapel(STORE_MIGRATIONS[static_cast<std::size_t>(i)]));
    EXPECT_TRUE(
        v->stapel("PRAGMA user_version = 15; INSERT INTO accounts VALUES ('a', 'A', 'a@x', 'g')"));
    auto a = v->vorbereiten(
        "INSERT INTO messages (id, account, folder, thread, from_email, "
        "subject, received_at) VALUES (?1, 'a', 'inbox', 't', 'x@y', ?2, ?3)");
    for (int i = 1; i <= anzahl; ++i)
        EXPECT_TRUE(
            a->binden("alt" + std::to_string(i), "Altlast " + std::to_string(i), i).ausfuehren());
    auto s = store_prepare_connection(std::move(*v), false);
    EXPECT_TRUE(s) << s.error().text();
    return std::move(*s);
}

TEST(FtsNachtrag, AlteNachrichtenWartenAufDenNachtrag) {
    auto s = migriert_mit_nachrichten(1000);
    EXPECT_EQ(*store_read_fts_mark(s), 1000);
    EXPECT_EQ(*store_count_fts_rueckstand(s), 1000);
    auto gefunden = [&] {
        return *store_count_mail_search_hits(s, "altlast", Suchbereich::alles(), {});
    };
    EXPECT_EQ(gefunden(), 0);

    auto neu = nachricht("neu", 5000);
    neu.subject = "Altlast neu";
    ASSERT_TRUE(store_upsert_message(s, neu));
    EXPECT_EQ(gefunden(), 1);

    // Changing or deleting a waiting message leaves the index alone.
    sql(s,
        "UPDATE messages SET subject = 'Altlast geaendert' WHERE id = 'alt900';"
        "DELETE FROM messages WHERE id = 'alt950'");
    EXPECT_EQ(gefunden(), 1);

    // The 200 highest waiting rows are 800..1000 without the deleted one.
    EXPECT_EQ(*store_fts_nachtragen(s, 200), 799);
    EXPECT_EQ(*store_read_fts_mark(s), 799);
    EXPECT_EQ(gefunden(), 201);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(store_fts_nachtragen(s, 200));
    EXPECT_EQ(*store_fts_nachtragen(s, 200), 0);
    EXPECT_EQ(*store_read_fts_mark(s), 0);
    EXPECT_EQ(*store_fts_nachtragen(s, 200), 0);
    EXPECT_EQ(gefunden(), 1000);
    EXPECT_EQ(*store_count_mail_search_hits(s, "geaendert", Suchbereich::alles(), {}), 1);
    EXPECT_TRUE(fts_stimmt(s));
}

// A store whose index knew only the first To's label: the step to the index of every recipient
// builds it again from the top, and until the back-fill reaches a mail only what the old index
// could not find is missing.
TEST(FtsNachtrag, UmbauAufAlleEmpfaengerFuelltVonOben) {
    auto v = Verbindung::oeffnen(":memory:");
    ASSERT_TRUE(v->textfunktion_anmelden("kelvo_mail_uid", store_mail_uid));
    for (int i = 0; i < 41; ++i)
        ASSERT_TRUE(v->stapel(STORE_MIGRATIONS[static_cast<std::size_t>(i)])) << i + 1;
    ASSERT_TRUE(
        v->stapel("PRAGMA user_version = 41; INSERT INTO accounts VALUES ('a', 'A', 'a@x', 'g')"));
    {
        auto a = v->vorbereiten(
            "INSERT INTO messages (id, account, folder, thread, from_email, subject, received_at, "
            "empfaenger, an_liste, cc_liste) VALUES (?1, 'a', 'inbox', 't', 'x@y', 'Bericht', ?2, "
            "'Bodo', '[{\"name\":\"Bodo\",\"email\":\"b@x.de\"},{\"name\":\"Aylin "
            "Özdemir\",\"email\":\"a@x.de\"}]', ?3)");
        for (int i = 1; i <= 300; ++i)
            ASSERT_TRUE(a->binden("m" + std::to_string(i), i,
                                  i % 2 ? "[]" : "[{\"name\":null,\"email\":\"kasse@laden.de\"}]")
                            .ausfuehren());
    }
    auto geoeffnet = store_prepare_connection(std::move(*v), false);
    ASSERT_TRUE(geoeffnet) << geoeffnet.error().text();
    auto& s = *geoeffnet;
    EXPECT_EQ(zahl(s, "PRAGMA user_version"), STORE_SCHEMA_VERSION);
    const auto gefunden = [&](const char* text) {
        return *store_count_mail_search_hits(s, text, Suchbereich::alles(), {});
    };
    EXPECT_EQ(*store_read_fts_mark(s), 300);
    EXPECT_EQ(gefunden("bericht"), 0);
    auto neu = nachricht("neu", 5000);
    neu.cc = {{std::string("Aylin Özdemir"), "a@x.de"}};
    ASSERT_TRUE(store_upsert_message(s, neu));
    EXPECT_EQ(gefunden("özdemir"), 1);

    EXPECT_EQ(*store_fts_nachtragen(s, 100), 200);
    EXPECT_EQ(gefunden("özdemir"), 101);
    while (*store_fts_nachtragen(s, 100) > 0) {
    }
    EXPECT_EQ(*store_read_fts_mark(s), 0);
    EXPECT_EQ(gefunden("bericht"), 300);
    EXPECT_EQ(gefunden("özdemir"), 301);
    EXPECT_EQ(gefunden("kasse"), 150);
    EXPECT_EQ(gefunden("bericht pro"), 0);
    EXPECT_TRUE(fts_stimmt(s));
}

// Every commit writes one segment; sixteen on one level are merged a share at each commit,
// and 64 at once. Mail written, changed and deleted one commit at a time, across such merges,
// is found exactly as stored, and no level holds more than 64 segments.
TEST(FtsNachtrag, EinzelneCommitsUeberDieVerschmelzungHinweg) {
    auto s = speicher_mit_konten();
    for (const auto& [k, v] :
         {std::pair{"automerge", 16}, {"crisismerge", 64}, {"hashsize", 8388608}})
        EXPECT_EQ(zahl(s, std::string("SELECT v FROM mail_fts_config WHERE k = '") + k + "'"), v)
            << k;
    const auto segmente = [&] { return zahl(s, "SELECT count(DISTINCT segid) FROM mail_fts_idx"); };
    constexpr int kAnzahl = 200;
    const auto wort = [](int i) { return "kennwort" + std::to_string(i) + "x"; };
    for (int i = 0; i < kAnzahl; ++i) {
        auto m = nachricht("m" + std::to_string(i), i);
        m.body_text = "Text mit " + wort(i);
        ASSERT_TRUE(store_upsert_message(s, m));
        EXPECT_LE(segmente(), 64 + 3) << i;  // level 0, and the merged ones above it
    }
    for (int i = 0; i < kAnzahl; i += 10) {
        auto m = nachricht("m" + std::to_string(i), i);
        m.body_text = "Neu " + wort(i + 1000);
        ASSERT_TRUE(store_upsert_message(s, m));
        ASSERT_TRUE(store_delete_message(s, "a", "m" + std::to_string(i + 5)));
    }
    EXPECT_GT(segmente(), 1);
    EXPECT_TRUE(fts_stimmt(s));
    const auto gefunden = [&](const std::string& text) {
        return *store_count_mail_search_hits(s, text, Suchbereich::alles(), {});
    };
    for (int i = 0; i < kAnzahl; ++i) {
        const bool weg = i % 10 == 5, neu = i % 10 == 0;
        EXPECT_EQ(gefunden(wort(i)), weg || neu ? 0 : 1) << i;
        if (!neu) continue;
        EXPECT_EQ(gefunden(wort(i + 1000)), 1) << i;
    }
    EXPECT_EQ(gefunden("kennwor"), kAnzahl - kAnzahl / 10);
    EXPECT_EQ(gefunden("betreff"), kAnzahl - kAnzahl / 10);
}

// A transaction that writes its full-text entries at its end leaves the same index as one
// that writes them row by row: every search answers the same hits, ranks and snippets, byte
// for byte. Inside it, rows are changed, deleted, written twice and their rowid taken again;
// rows indexed before it are changed and deleted too.
TEST(FtsNachtrag, AmEndeGeschriebenGleichtZeilenweise) {
    const auto worte = std::vector<std::string>{"alpha", "beta", "gamma", "delta", "omega"};
    const auto text_von = [&](int i) {
        std::string t;
        for (int k = 0; k <= i % 7; ++k) t += worte[static_cast<std::size_t>((i + k) % 5)] + " ";
        return t + "kennung" + std::to_string(i);
    };
    const auto aufbauen = [&](bool am_ende) {
        auto s = speicher_mit_konten();
        // Rows indexed before the transaction.
        for (int i = 0; i < 20; ++i) {
            auto m = nachricht("v" + std::to_string(i), 100 + i);
            m.body_text = text_von(i);
            EXPECT_TRUE(store_upsert_message(s, m));
        }
        auto t = Transaktion::beginnen(s.db(), Transaktion::Art::Immediate);
        EXPECT_TRUE(t);
        if (am_ende) {
            EXPECT_TRUE(store_volltext_aufschieben(s));
        }
        std::vector<core::Message> neu;
        for (int i = 0; i < 300; ++i) {
            auto m = nachricht("n" + std::to_string(i), 1'000 + i);
            m.body_text = text_von(i + 3);
            m.to = {core::Address{"Empfaenger " + worte[static_cast<std::size_t>(i % 5)],
                                  "e" + std::to_string(i) + "@x.de"}};
            neu.push_back(std::move(m));
        }
        EXPECT_TRUE(store_upsert_messages_im_ganzen(s, neu));
        // Written again with another text, deleted, and the highest deleted, so that the next
        // row takes its rowid again.
        for (int i = 0; i < 300; i += 7) {
            auto m = neu[static_cast<std::size_t>(i)];
            m.body_text = "anders " + text_von(i + 1);
            m.subject = "Neuer Betreff " + worte[static_cast<std::size_t>(i % 5)];
            EXPECT_TRUE(store_upsert_message_im_ganzen(s, m));
        }
        for (int i = 3; i < 300; i += 11)
            EXPECT_TRUE(store_delete_message(s, "a", "n" + std::to_string(i)));
        EXPECT_TRUE(store_delete_message(s, "a", "n299"));
        auto spaet = nachricht("spaet", 5'000);
        spaet.body_text = "omega spaet";
        EXPECT_TRUE(store_upsert_message_im_ganzen(s, spaet));
        // Rows indexed before it.
        for (int i = 0; i < 20; i += 3) {
            auto m = nachricht("v" + std::to_string(i), 100 + i);
            m.body_text = "vorher geaendert " + text_von(i + 2);
            EXPECT_TRUE(store_upsert_message_im_ganzen(s, m));
        }
        EXPECT_TRUE(store_delete_message(s, "a", "v1"));
        if (am_ende) {
            EXPECT_GT(zahl(s, "SELECT count(*) FROM volltext_spaeter"), 0);
            EXPECT_TRUE(store_volltext_nachholen(s));
        }
        EXPECT_TRUE(t->commit());
        EXPECT_EQ(zahl(s, "SELECT count(*) FROM volltext_spaeter"), 0);
        EXPECT_EQ(zahl(s, "SELECT count(*) FROM meta WHERE key = 'volltext_spaeter'"), 0);
        EXPECT_TRUE(fts_stimmt(s));
        EXPECT_EQ(zahl(s,
                       "SELECT count(*) FROM messages WHERE rowid NOT IN (SELECT id FROM "
                       "mail_fts_docsize)"),
                  0);
        return s;
    };
    auto zeilenweise = aufbauen(false);
    auto am_ende = aufbauen(true);
    std::vector<std::string> fragen = {"spaet",    "anders",        "vorher", "empfaenger",
                                       "kennung1", "neuer betreff", "x.de"};
    fragen.insert(fragen.end(), worte.begin(), worte.end());
    for (const auto& frage : fragen)
        for (const bool nach_datum : {false, true}) {
            SCOPED_TRACE(frage + (nach_datum ? " nach Datum" : " nach Rang"));
            auto a = store_search_mail_mit_zahl(zeilenweise, frage, Suchbereich::alles(), {}, 50,
                                                nach_datum);
            auto b = store_search_mail_mit_zahl(am_ende, frage, Suchbereich::alles(), {}, 50,
                                                nach_datum);
            ASSERT_TRUE(a && b);
            EXPECT_EQ(a->gesamt, b->gesamt);
            EXPECT_GT(a->gesamt, 0);
            EXPECT_EQ(a->treffer, b->treffer);
        }
}

// Rows a transaction left waiting (it committed without writing them) are indexed by the
// back-fill before anything else, and the mark it left is taken away.
TEST(FtsNachtrag, LiegengebliebeneZeilenHoltDerNachtrag) {
    auto s = speicher_mit_konten();
    {
        auto t = Transaktion::beginnen(s.db(), Transaktion::Art::Immediate);
        ASSERT_TRUE(t && store_volltext_aufschieben(s));
        for (int i = 0; i < 5; ++i) {
            auto m = nachricht("m" + std::to_string(i), i);
            m.body_text = "liegengeblieben";
            ASSERT_TRUE(store_upsert_message_im_ganzen(s, m));
        }
        ASSERT_TRUE(t->commit());
    }
    const auto gefunden = [&] {
        return *store_count_mail_search_hits(s, "liegengeblieben", Suchbereich::alles(), {});
    };
    EXPECT_EQ(gefunden(), 0);
    EXPECT_EQ(*store_fts_nachtragen(s, 200), 0);
    EXPECT_EQ(gefunden(), 5);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM volltext_spaeter"), 0);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM meta WHERE key = 'volltext_spaeter'"), 0);
    auto m = nachricht("danach", 9);
    m.body_text = "liegengeblieben";
    ASSERT_TRUE(store_upsert_message(s, m));
    EXPECT_EQ(gefunden(), 6);
    EXPECT_TRUE(fts_stimmt(s));
}

// A store indexed with the former merge settings takes the new ones and keeps its index.
TEST(FtsNachtrag, NeueVerschmelzungBehaeltDenIndex) {
    auto v = Verbindung::oeffnen(":memory:");
    ASSERT_TRUE(v->textfunktion_anmelden("kelvo_mail_uid", store_mail_uid));
    for (int i = 0; i < 43; ++i)
        ASSERT_TRUE(v->stapel(STORE_MIGRATIONS[static_cast<std::size_t>(i)])) << i + 1;
    ASSERT_TRUE(
        v->stapel("PRAGMA user_version = 43; INSERT INTO accounts VALUES ('a', 'A', 'a@x', 'g')"));
    for (int i = 1; i <= 20; ++i)
        ASSERT_TRUE(
            v->ausfuehren("INSERT INTO messages (id, account, folder, thread, from_email, "
                          "subject, received_at, body_text) VALUES (?1, 'a', 'inbox', "
                          "'t', 'x@y', 'Bericht', ?2, 'alt')",
                          "m" + std::to_string(i), i));
    auto geoeffnet = store_prepare_connection(std::move(*v), false);
    ASSERT_TRUE(geoeffnet) << geoeffnet.error().text();
    auto& s = *geoeffnet;
    EXPECT_EQ(zahl(s, "PRAGMA user_version"), STORE_SCHEMA_VERSION);
    EXPECT_EQ(zahl(s, "SELECT v FROM mail_fts_config WHERE k = 'automerge'"), 16);
    auto neu = nachricht("neu", 5000);
    neu.body_text = "alt und neu";
    ASSERT_TRUE(store_upsert_message(s, neu));
    const auto gefunden = [&](const char* text) {
        return *store_count_mail_search_hits(s, text, Suchbereich::alles(), {});
    };
    EXPECT_EQ(gefunden("alt"), 21);
    EXPECT_EQ(gefunden("ber"), 20);
    EXPECT_TRUE(fts_stimmt(s));
}

TEST(FtsNachtrag, LetzterRestSetztDieMarkeAufNull) {
    auto s = migriert_mit_nachrichten(50);
    EXPECT_EQ(*store_fts_nachtragen(s, 0), 0);
    EXPECT_EQ(*store_read_fts_mark(s), 50);
    EXPECT_EQ(*store_fts_nachtragen(s, 200), 0);
    EXPECT_EQ(*store_read_fts_mark(s), 0);
    EXPECT_TRUE(fts_stimmt(s));

    // Every waiting message gone: the mark goes to 0 without indexing anything.
    auto leer = migriert_mit_nachrichten(5);
    sql(leer, "DELETE FROM messages");
    EXPECT_EQ(*store_fts_nachtragen(leer, 2), 0);
    EXPECT_EQ(*store_read_fts_mark(leer), 0);
}

TEST(FtsNachtrag, MarkeWirdWieVonDenTriggernGelesen) {
    // Whatever the mark's text, the store waits for exactly the rows the
    // triggers leave out, so no message is left out of both.
    struct Fall {
        const char* marke;
        std::int64_t erwartet;
    };
    const Fall faelle[] = {
        {"3", 3}, {" 3 ", 3}, {"3abc", 3}, {"+3", 3}, {"abc", 0}, {"", 0}, {"-3", -3}, {"3.9", 3},
    };
    for (const auto& f : faelle) {
        auto s = speicher_mit_konten();
        ASSERT_TRUE(store_set_meta(s, "volltext_aufbau", f.marke));
        for (int i = 1; i <= 5; ++i)
            ASSERT_TRUE(store_upsert_message(s, nachricht(std::to_string(i), i)));
        EXPECT_EQ(*store_read_fts_mark(s), f.erwartet) << f.marke;
        const auto im_index =
            zahl(s, "SELECT count(*) FROM mail_fts WHERE mail_fts MATCH 'betreff'");
        const auto wartend = *store_count_fts_rueckstand(s);
        EXPECT_EQ(im_index + wartend, 5) << f.marke;
        while (*store_fts_nachtragen(s, 2) > 0) {
        }
        EXPECT_EQ(zahl(s, "SELECT count(*) FROM mail_fts WHERE mail_fts MATCH 'betreff'"), 5)
            << f.marke;
        EXPECT_TRUE(fts_stimmt(s)) << f.marke;
    }
    // Without a mark nothing waits.
    auto s = speicher_mit_konten();
    sql(s, "DELETE FROM meta");
    EXPECT_EQ(*store_read_fts_mark(s), 0);
    EXPECT_EQ(*store_count_fts_rueckstand(s), 0);
}

}  // namespace
}  // namespace kelvo::store
