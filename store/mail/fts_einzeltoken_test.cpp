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
    sql(s, "UPDATE messages SET subject = 'Angebot', body_text = 'Rechner' WHERE rowid % 7 <> 0");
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
    auto verbindungen = test::zwei_verbindungen("volltext_laengen");
    ASSERT_TRUE(verbindungen);
    auto* hier = &verbindungen->first;
    auto* dort = &verbindungen->second;
    postfach_fuellen(*hier);
    // Each makes other mails the shortest, which the rank prefers.
    const Aenderung faelle[] = {
        {"hier kürzer", false, "UPDATE messages SET body_text = 'Rechnung' WHERE rowid % 17 = 0"},
        {"dort kürzer", true, "UPDATE messages SET body_text = 'Rechnung' WHERE rowid % 19 = 0"},
        {"dort länger", true,
         "UPDATE messages SET body_text = body_text || ' und noch viel mehr Text' WHERE "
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
                         "UPDATE messages SET body_text = 'Rechnung' WHERE rowid % 29 = 0", gleich);
}

// The token a prefix word was found to stand for is looked up again after
// every change, on this connection or another, and never kept from a
// caller's transaction.
TEST(FtsEinzeltoken, GemerktesTokenFolgtJederAenderung) {
    auto verbindungen = test::zwei_verbindungen("volltext_token");
    ASSERT_TRUE(verbindungen);
    auto* hier = &verbindungen->first;
    auto* dort = &verbindungen->second;
    postfach_fuellen(*hier);
    const Aenderung faelle[] = {
        {"dort ein zweites", true, "UPDATE messages SET subject = 'Rechner' WHERE rowid % 7 = 0"},
        {"hier wieder eines", false, "UPDATE messages SET subject = 'Angebot' WHERE rowid % 7 = 0"},
        {"hier ein zweites", false, "UPDATE messages SET body_text = 'Rechner' WHERE rowid = 5"},
        {"dort wieder eines", true, "UPDATE messages SET body_text = 'Rechnung' WHERE rowid = 5"},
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
