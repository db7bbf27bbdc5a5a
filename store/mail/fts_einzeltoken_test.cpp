#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>

#include "store/mail/fts_suche.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/test_volltext.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using test::nachricht;
using test::referenzsuche;
using test::referenzzahl;
using test::sql;

// More hits than the path that merges the match again serves, of few
// distinct words: "Rechnung" is the only token beginning with "rech" until
// "Rechner" comes; a name with an umlaut, ties of arrival time across two
// accounts, trash.
void postfach_fuellen(Store& s) {
    sql(s,
        "INSERT INTO folders (id, account, parent, name, role, total, unread) VALUES "
        "('inbox', 'a', NULL, 'Posteingang', 'inbox', 0, 0), ('trash', 'a', NULL, 'Papierkorb', "
        "'trash', 0, 0), ('inbox', 'b', NULL, 'Posteingang', 'inbox', 0, 0)");
    for (int i = 0; i < 900; ++i) {
        const std::string konto = i % 4 == 0 ? "b" : "a";
        auto m = nachricht("m" + std::to_string(i), 7000 + i / 300, i % 9 == 0 ? "trash" : "inbox",
                           konto);
        m.subject = i % 5 == 0 ? "Rechnung" : "Angebot";
        m.body_text = "Die Rechnung" + std::string(i % 3 == 0 ? " zum Angebot" : "") +
                      std::string(static_cast<std::size_t>(i % 11), ' ') + " Wort" +
                      std::to_string(i % 13);
        if (i % 6 == 0) m.from = core::Address{"Jürgen Müller", "mueller@x.de"};
        ASSERT_TRUE(store_upsert_message(s, m));
    }
}

// A prefix of one token of the index is searched as that token: the same hits,
// ranks, snippets and counts as the prefix itself, and again once a second
// token shares the prefix or the only one is gone.
TEST(FtsEinzeltoken, GleicheAntwortenWieDerPraefix) {
    auto s = test::speicher_mit_konten();
    postfach_fuellen(s);
    struct Fall {
        const char* name;
        const char* text;
        Suchbereich bereich;
        bool nur_betreff;
    };
    const Fall faelle[] = {
        {"Präfix eines Tokens", "Rech", Suchbereich::postfach("a"), false},
        {"ganzes Token überall", "Rechnung", Suchbereich::alles(), false},
        {"Umlaut", "Müller", Suchbereich::postfach("b"), false},
        {"ohne Umlaut geschrieben", "muller", Suchbereich::alles(), false},
        {"zwei Wörter", "Rechnung Angeb", Suchbereich::postfach("a"), false},
        {"im Betreff", "Rech", Suchbereich::alles(), true},
        {"Token mit Zahl", "Wort1", Suchbereich::postfach("a"), false},
        {"kein Token", "Nirgends", Suchbereich::alles(), false},
        {"kurzes Wort", "Die", Suchbereich::postfach("a"), false},
    };
    const auto pruefen = [&](const char* stand) {
        for (const auto& f : faelle) {
            Suchfilter filter;
            filter.nur_betreff = f.nur_betreff;
            auto ausdruck = mail_fts_ausdruck(f.text);
            ASSERT_TRUE(ausdruck);
            if (f.nur_betreff) ausdruck = "subject:(" + *ausdruck + ")";
            for (std::uint32_t limit : {1u, 60u}) {
                for (bool nach_datum : {true, false}) {
                    SCOPED_TRACE(std::string(stand) + ": " + f.name + ", limit " +
                                 std::to_string(limit) + (nach_datum ? ", nach Datum" : ""));
                    auto t = store_search_mail(s, f.text, f.bereich, filter, limit, nach_datum);
                    ASSERT_TRUE(t) << t.error().text();
                    EXPECT_EQ(*t,
                              referenzsuche(s, *ausdruck, f.bereich, filter, limit, nach_datum));
                }
            }
            auto n = store_count_mail_search_hits(s, f.text, f.bereich, filter);
            ASSERT_TRUE(n);
            EXPECT_EQ(*n, referenzzahl(s, *ausdruck, f.bereich, filter)) << stand << ": " << f.name;
        }
        EXPECT_EQ(test::ausschnitt_text_uebrig(s), 0) << stand;
    };
    pruefen("ein Token");
    sql(s, "UPDATE messages SET subject = 'Rechner' WHERE rowid % 7 = 0");
    pruefen("zweites Token");
    sql(s,
        "UPDATE messages SET subject = 'Angebot' WHERE rowid % 7 <> 0; UPDATE message_bodies SET "
        "body_text = 'Rechner' WHERE zeile % 7 <> 0");
    pruefen("nur noch das zweite");
}

struct Aenderung {
    const char* name;
    bool auf_dort;
    const char* sql;
};

// `gleich` before, after each change (on `hier` or on `dort`), inside a
// transaction on `hier` that makes `in_transaktion` and rolls back, and after it.
void nach_jeder_aenderung(Store& hier, Store& dort, std::span<const Aenderung> aenderungen,
                          const char* in_transaktion,
                          const std::function<void(const char*)>& gleich) {
    gleich("vorher");
    for (const auto& f : aenderungen) {
        sql(f.auf_dort ? dort : hier, f.sql);
        gleich(f.name);
    }
    sql(hier, "BEGIN");
    sql(hier, in_transaktion);
    gleich("in der Transaktion");
    sql(hier, "ROLLBACK");
    gleich("zurückgerollt");
}

// The row lengths kept for the rank of many hits are read again after every
// change, on this connection or another, and never kept from a caller's
// transaction.
TEST(FtsEinzeltoken, GemerkteLaengenFolgenJederAenderung) {
    auto verbindungen = test::zwei_verbindungen();
    ASSERT_TRUE(verbindungen);
    auto* hier = &verbindungen->a;
    auto* dort = &verbindungen->b;
    postfach_fuellen(*hier);
    // Each makes other mails the shortest, which the rank prefers.
    const Aenderung faelle[] = {
        {"hier kürzer", false,
         "UPDATE message_bodies SET body_text = 'Rechnung' WHERE zeile % 17 = 0"},
        {"dort kürzer", true,
         "UPDATE message_bodies SET body_text = 'Rechnung' WHERE zeile % 19 = 0"},
        {"dort länger", true,
         "UPDATE message_bodies SET body_text = body_text || ' und noch viel mehr Text' WHERE "
         "body_text = 'Rechnung'"},
        {"dort neu", true,
         "INSERT INTO messages (id, account, folder, thread, from_email, subject, received_at) "
         "SELECT 'neu' || rowid, account, folder, '', 'x@x.de', 'Rechnung', received_at FROM "
         "messages WHERE rowid % 23 = 0"},
        {"hier gelöscht", false, "DELETE FROM messages WHERE id LIKE 'neu%'"},
    };
    const auto gleich = [&](const char* wann) {
        SCOPED_TRACE(wann);
        for (const auto& bereich : {Suchbereich::alles(), Suchbereich::postfach("a")}) {
            auto t = store_search_mail(*hier, "Rechnung", bereich, {}, 20, false);
            ASSERT_TRUE(t) << t.error().text();
            EXPECT_EQ(*t, referenzsuche(*hier, "\"Rechnung\"*", bereich, {}, 20, false));
        }
    };
    // Read inside a transaction that rolls back: afterwards the lengths of before.
    nach_jeder_aenderung(*hier, *dort, faelle,
                         "UPDATE message_bodies SET body_text = 'Rechnung' WHERE zeile % 29 = 0",
                         gleich);
}

// The order by date kept from the walks of earlier searches is walked
// again after every change, on this connection or another, that adds mail
// to the newest second (with an id before all others), moves mail into it
// or out of it, or removes it; and never kept from a caller's transaction.
TEST(FtsEinzeltoken, GemerkteFolgeNachDatumFolgtJederAenderung) {
    auto verbindungen = test::zwei_verbindungen();
    ASSERT_TRUE(verbindungen);
    auto* hier = &verbindungen->a;
    auto* dort = &verbindungen->b;
    postfach_fuellen(*hier);
    const auto neu = [](const char* id, int received_at) {
        return std::string(
                   "INSERT INTO messages (id, account, folder, thread, from_email, "
                   "subject, received_at) VALUES ('") +
               id + "', 'a', 'inbox', '', 'x@x.de', 'Rechnung', " + std::to_string(received_at) +
               ")";
    };
    const auto hier_neu = neu("0hier", 7002);
    const auto dort_neu = neu("0dort", 7002);
    const auto dort_neuer = neu("zdort", 7003);
    const Aenderung faelle[] = {
        {"hier neu in der neuesten Sekunde", false, hier_neu.c_str()},
        {"dort neu in der neuesten Sekunde", true, dort_neu.c_str()},
        {"dort eine neuere Sekunde", true, dort_neuer.c_str()},
        {"hier in die neueste verschoben", false,
         "UPDATE messages SET received_at = 7003 WHERE id IN ('m1', 'm2', 'm3')"},
        {"dort aus ihr heraus", true, "UPDATE messages SET received_at = 6000 WHERE id = 'm1'"},
        {"hier gelöscht", false, "DELETE FROM messages WHERE id LIKE '0%'"},
    };
    const auto gleich = [&](const char* wann) {
        SCOPED_TRACE(wann);
        for (const auto& bereich : {Suchbereich::alles(), Suchbereich::postfach("a"),
                                    Suchbereich::ordner_von("a", "inbox")}) {
            for (const char* text : {"Rechnung", "Wort1", "Rech"}) {
                const auto ausdruck = mail_fts_ausdruck(text);
                auto t = store_search_mail(*hier, text, bereich, {}, 20, true);
                ASSERT_TRUE(t) << t.error().text();
                EXPECT_EQ(*t, referenzsuche(*hier, *ausdruck, bereich, {}, 20, true)) << text;
            }
        }
        EXPECT_EQ(hier->datumsfolgen().empty(), hier->db().in_transaktion());
    };
    // Walked inside a transaction that rolls back: afterwards the order of before.
    nach_jeder_aenderung(*hier, *dort, faelle, neu("0zurueck", 7003).c_str(), gleich);
}

// The token a prefix word was found to stand for is looked up again after
// every change, on this connection or another, and never kept from a
// caller's transaction.
TEST(FtsEinzeltoken, GemerktesTokenFolgtJederAenderung) {
    auto verbindungen = test::zwei_verbindungen();
    ASSERT_TRUE(verbindungen);
    auto* hier = &verbindungen->a;
    auto* dort = &verbindungen->b;
    postfach_fuellen(*hier);
    const Aenderung faelle[] = {
        {"dort ein zweites", true, "UPDATE messages SET subject = 'Rechner' WHERE rowid % 7 = 0"},
        {"hier wieder eines", false, "UPDATE messages SET subject = 'Angebot' WHERE rowid % 7 = 0"},
        {"hier ein zweites", false,
         "UPDATE message_bodies SET body_text = 'Rechner' WHERE zeile = 5"},
        {"dort wieder eines", true,
         "UPDATE message_bodies SET body_text = 'Rechnung' WHERE zeile = 5"},
    };
    const auto gleich = [&](const char* wann) {
        SCOPED_TRACE(wann);
        for (const bool nach_datum : {false, true}) {
            auto t = store_search_mail(*hier, "Rech", Suchbereich::alles(), {}, 60, nach_datum);
            ASSERT_TRUE(t) << t.error().text();
            EXPECT_EQ(*t,
                      referenzsuche(*hier, "\"Rech\"*", Suchbereich::alles(), {}, 60, nach_datum));
        }
        auto n = store_count_mail_search_hits(*hier, "Rech", Suchbereich::alles(), {});
        ASSERT_TRUE(n);
        EXPECT_EQ(*n, referenzzahl(*hier, "\"Rech\"*", Suchbereich::alles(), {}));
    };
    // Found inside a transaction that rolls back: afterwards the token of before.
    nach_jeder_aenderung(*hier, *dort, faelle,
                         "UPDATE messages SET subject = 'Rechner' WHERE rowid % 3 = 0", gleich);
}

}  // namespace
}  // namespace kelvo::store
