#include "store/mail/fts_suche.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "store/mail/nachrichten.hpp"
#include "store/mail/volltext.hpp"
#include "store/schema.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using test::fts_stimmt;
using test::nachricht;
using test::speicher_mit_konten;
using test::sql;
using test::zahl;

// A file store with the two accounts: its notes wait for the index thread (in memory each is
// applied as it is written).
Store dateispeicher(const platform::test::Testordner& ordner) {
    auto s = store_oeffnen(ordner / "tarvex.db");
    EXPECT_TRUE(s) << s.error().text();
    EXPECT_TRUE(
        s->db().stapel("INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph'),"
                       "('b', 'B', 'b@x.de', 'imap')"));
    return std::move(*s);
}

// A database file that had `messages` rows before the full-text table came.
Store migriert_mit_nachrichten(int anzahl, const platform::test::Testordner& ordner) {
    auto v = Verbindung::oeffnen(ordner / "tarvex.db");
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
    auto s = store_prepare_connection(std::move(*v), true);
    EXPECT_TRUE(s) << s.error().text();
    return std::move(*s);
}

// A store from before the index file: every row waits as a note; a backlog larger than a
// search applies itself is the index thread's, and a row changed or deleted while it waits is
// indexed as it stands when its note is applied.
TEST(FtsNachtrag, AlteNachrichtenWartenAufDenNachtrag) {
    constexpr int kAlt = static_cast<int>(kVolltextNachziehenHoechstens) + 500;
    platform::test::Testordner ordner;
    auto s = migriert_mit_nachrichten(kAlt, ordner);
    EXPECT_EQ(*store_count_fts_rueckstand(s), kAlt);
    auto gefunden = [&](const char* text) {
        return *store_count_mail_search_hits(s, text, Suchbereich::alles(), {});
    };
    EXPECT_EQ(gefunden("altlast"), 0);
    sql(s,
        "UPDATE messages SET subject = 'Altlast geaendert' WHERE id = 'alt900';"
        "DELETE FROM messages WHERE id = 'alt950'");
    EXPECT_EQ(*store_count_fts_rueckstand(s), kAlt);
    // 2 more notes, for the rows changed and deleted; the oldest rows come first.
    EXPECT_EQ(*store_volltext_anwenden(s, 400, true), kAlt + 2 - 400);
    EXPECT_EQ(gefunden("altlast"), 400);
    EXPECT_EQ(gefunden("geaendert"), 0);
    // What is left is little enough for the search to apply itself.
    EXPECT_EQ(*store_volltext_anwenden(s, 200, true), kAlt + 2 - 600);
    auto neu = nachricht("neu", 5000);
    neu.subject = "Altlast neu";
    ASSERT_TRUE(store_upsert_message(s, neu));
    EXPECT_EQ(gefunden("altlast"), kAlt);
    EXPECT_EQ(gefunden("geaendert"), 1);
    EXPECT_EQ(*store_count_fts_rueckstand(s), 0);
    EXPECT_EQ(*store_volltext_anwenden(s, 1000, true), 0);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM volltext_notizen"), 0);
    EXPECT_TRUE(fts_stimmt(s));
}

// A store whose index knew only the first To's label: the steps to the index of every recipient
// and to the index file find every recipient of every mail.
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
    EXPECT_EQ(*store_count_fts_rueckstand(s), 0);
    auto neu = nachricht("neu", 5000);
    neu.cc = {{std::string("Aylin Özdemir"), "a@x.de"}};
    ASSERT_TRUE(store_upsert_message(s, neu));
    EXPECT_EQ(gefunden("bericht"), 300);
    EXPECT_EQ(gefunden("özdemir"), 301);
    EXPECT_EQ(gefunden("kasse"), 150);
    EXPECT_EQ(gefunden("bericht pro"), 0);
    EXPECT_TRUE(fts_stimmt(s));
}

// Every commit of the index writes one segment; sixteen on one level are merged a share at each
// commit, and 64 at once. Mail written, changed and deleted one commit at a time, across such
// merges, is found exactly as stored, and no level holds more than 64 segments.
TEST(FtsNachtrag, EinzelneCommitsUeberDieVerschmelzungHinweg) {
    auto s = speicher_mit_konten();
    for (const auto& [k, v] :
         {std::pair{"automerge", 16}, {"crisismerge", 64}, {"hashsize", 2097152}})
        EXPECT_EQ(zahl(s, std::string("SELECT v FROM mail_fts_config WHERE k = '") + k + "'"), v)
            << k;
    const auto segmente = [&] { return zahl(s, "SELECT count(DISTINCT segid) FROM mail_fts_idx"); };
    constexpr int kAnzahl = 200;
    const auto wort = [](int i) { return "kennwort" + std::to_string(i) + "x"; };
    for (int i = 0; i < kAnzahl; ++i) {
        auto m = nachricht("m" + std::to_string(i), i);
        m.body_text = "Text mit " + wort(i);
        ASSERT_TRUE(store_upsert_message(s, m));
        ASSERT_TRUE(store_volltext_anwenden(s, 100, true));
        EXPECT_LE(segmente(), 64 + 3) << i;  // level 0, and the merged ones above it
    }
    for (int i = 0; i < kAnzahl; i += 10) {
        auto m = nachricht("m" + std::to_string(i), i);
        m.body_text = "Neu " + wort(i + 1000);
        ASSERT_TRUE(store_upsert_message(s, m));
        ASSERT_TRUE(store_delete_message(s, "a", "m" + std::to_string(i + 5)));
        ASSERT_TRUE(store_volltext_anwenden(s, 100, true));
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

// Notes applied after every write leave the same index as those of one transaction applied
// later in small batches, and as the same notes applied a second time (an index that committed
// but whose notes stayed, or one that lost its last commit): every search answers the same
// hits, ranks and snippets, byte for byte. Inside the transaction, rows are changed, deleted,
// written twice and their rowid taken again; rows indexed before it are changed and deleted.
TEST(FtsNachtrag, NotizenGleichenZeilenweise) {
    const auto worte = std::vector<std::string>{"alpha", "beta", "gamma", "delta", "omega"};
    const auto text_von = [&](int i) {
        std::string t;
        for (int k = 0; k <= i % 7; ++k) t += worte[static_cast<std::size_t>((i + k) % 5)] + " ";
        return t + "kennung" + std::to_string(i);
    };
    platform::test::Testordner ordner[3];
    int naechster = 0;
    const auto aufbauen = [&](bool am_ende, bool nochmals) {
        auto s = dateispeicher(ordner[naechster++]);
        // Rows indexed before the transaction.
        for (int i = 0; i < 20; ++i) {
            auto m = nachricht("v" + std::to_string(i), 100 + i);
            m.body_text = text_von(i);
            EXPECT_TRUE(store_upsert_message(s, m));
        }
        EXPECT_EQ(*store_volltext_anwenden(s, 1000, true), 0);
        std::optional<Transaktion> t;
        if (am_ende) {
            auto b = Transaktion::beginnen(s.db(), Transaktion::Art::Immediate);
            EXPECT_TRUE(b);
            t.emplace(std::move(*b));
        }
        const auto schreiben = [&] {
            if (!am_ende) {
                EXPECT_EQ(*store_volltext_anwenden(s, 1000, false), 0);
            }
        };
        std::vector<core::Message> neu;
        for (int i = 0; i < 300; ++i) {
            auto m = nachricht("n" + std::to_string(i), 1'000 + i);
            m.body_text = text_von(i + 3);
            m.to = {core::Address{"Empfaenger " + worte[static_cast<std::size_t>(i % 5)],
                                  "e" + std::to_string(i) + "@x.de"}};
            neu.push_back(std::move(m));
        }
        EXPECT_TRUE(store_upsert_messages_im_ganzen(s, neu));
        schreiben();
        // Written again with another text, deleted, and the highest deleted, so that the next
        // row takes its rowid again.
        for (int i = 0; i < 300; i += 7) {
            auto m = neu[static_cast<std::size_t>(i)];
            m.body_text = "anders " + text_von(i + 1);
            m.subject = "Neuer Betreff " + worte[static_cast<std::size_t>(i % 5)];
            EXPECT_TRUE(store_upsert_message_im_ganzen(s, m));
            schreiben();
        }
        for (int i = 3; i < 300; i += 11) {
            EXPECT_TRUE(store_delete_message(s, "a", "n" + std::to_string(i)));
            schreiben();
        }
        EXPECT_TRUE(store_delete_message(s, "a", "n299"));
        schreiben();
        auto spaet = nachricht("spaet", 5'000);
        spaet.body_text = "omega spaet";
        EXPECT_TRUE(store_upsert_message_im_ganzen(s, spaet));
        schreiben();
        // Rows indexed before it.
        for (int i = 0; i < 20; i += 3) {
            auto m = nachricht("v" + std::to_string(i), 100 + i);
            m.body_text = "vorher geaendert " + text_von(i + 2);
            EXPECT_TRUE(store_upsert_message_im_ganzen(s, m));
            schreiben();
        }
        EXPECT_TRUE(store_delete_message(s, "a", "v1"));
        schreiben();
        if (am_ende) {
            EXPECT_TRUE(t->commit());
            EXPECT_GT(*store_count_fts_rueckstand(s), 300);
            while (*store_volltext_anwenden(s, 37, false) > 0) {
            }
            if (nochmals) {
                // The same notes once more, from the first on.
                sql(s, "UPDATE volltext.stand SET value = '0' WHERE key = 'bis'");
                EXPECT_GT(*store_count_fts_rueckstand(s), 300);
                while (*store_volltext_anwenden(s, 101, false) > 0) {
                }
            }
        }
        EXPECT_EQ(*store_count_fts_rueckstand(s), 0);
        EXPECT_TRUE(fts_stimmt(s));
        EXPECT_EQ(zahl(s,
                       "SELECT count(*) FROM messages WHERE rowid NOT IN (SELECT id FROM "
                       "mail_fts_docsize)"),
                  0);
        return s;
    };
    auto zeilenweise = aufbauen(false, false);
    auto am_ende = aufbauen(true, false);
    auto zweimal = aufbauen(true, true);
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
            auto c = store_search_mail_mit_zahl(zweimal, frage, Suchbereich::alles(), {}, 50,
                                                nach_datum);
            ASSERT_TRUE(a && b && c);
            EXPECT_EQ(a->gesamt, b->gesamt);
            EXPECT_EQ(a->gesamt, c->gesamt);
            EXPECT_GT(a->gesamt, 0);
            EXPECT_EQ(a->treffer, b->treffer);
            EXPECT_EQ(a->treffer, c->treffer);
        }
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

}  // namespace
}  // namespace kelvo::store
