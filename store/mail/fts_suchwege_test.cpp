#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <string_view>

#include "store/mail/fts_anweisungen.hpp"
#include "store/mail/fts_rang.hpp"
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

// An id whose order has nothing to do with the order of storing, as the
// ids of a real account.
std::string kennung(int i) { return "k" + std::to_string((i * 7919) % 100003); }

// Gathers the match of `ausdruck` into `ziel` through the statement `sql`.
bool sammeln(Store& s, std::string_view sql, const std::string& ausdruck, fts::Sammlung& ziel) {
    auto a = s.db().vorbereiten(sql);
    return a && a->binden(ausdruck, Zeiger{&ziel, fts::kSammlungArt}).ausfuehren().has_value();
}

void ordner_anlegen(Store& s) {
    sql(s,
        "INSERT INTO folders (id, account, parent, name, role, total, unread) VALUES "
        "('inbox', 'a', NULL, 'Posteingang', 'inbox', 0, 0), ('archiv', 'a', NULL, 'Archiv', "
        "'archive', 0, 0), ('trash', 'a', NULL, 'Papierkorb', 'trash', 0, 0), ('inbox', 'b', "
        "NULL, 'Posteingang', 'inbox', 0, 0)");
}

// A search and its count, apart and in one call, exactly as the plain
// statements answer them.
void wie_die_einfachen_anweisungen(Store& s, const char* text, const Suchbereich& bereich,
                                   std::uint32_t limit, bool nach_datum) {
    const auto ausdruck = mail_fts_ausdruck(text);
    ASSERT_TRUE(ausdruck);
    const auto erwartet = referenzsuche(s, *ausdruck, bereich, {}, limit, nach_datum);
    const auto erwartet_zahl = referenzzahl(s, *ausdruck, bereich, {});
    auto beides = store_search_mail_mit_zahl(s, text, bereich, {}, limit, nach_datum);
    ASSERT_TRUE(beides) << beides.error().text();
    EXPECT_EQ(beides->treffer, erwartet);
    EXPECT_EQ(beides->gesamt, erwartet_zahl);
    auto t = store_search_mail(s, text, bereich, {}, limit, nach_datum);
    ASSERT_TRUE(t) << t.error().text();
    EXPECT_EQ(*t, erwartet);
    auto n = store_count_mail_search_hits(s, text, bereich, {});
    ASSERT_TRUE(n) << n.error().text();
    EXPECT_EQ(*n, erwartet_zahl);
}

struct Fall {
    const char* name;
    const char* text;
    Suchbereich bereich;
};

// An imported mailbox: 1,800 mails of one arrival second in two accounts,
// some in the archive and the trash, and `neuere` mails of the second after
// it. "Seltenwort" is in three mails of the second only, "Neuwort" in every
// newer mail and one in ten of the second.
Store zeitgleich(int neuere) {
    auto s = test::speicher_mit_konten();
    ordner_anlegen(s);
    for (int i = 0; i < 1800 + neuere; ++i) {
        const bool neu = i >= 1800;
        const std::string konto = i % 3 == 0 ? "b" : "a";
        const std::string ordner = konto == "b" ? "inbox"
                                   : i % 7 == 0 ? "trash"
                                   : i % 5 == 0 ? "archiv"
                                                : "inbox";
        auto m = nachricht(kennung(i), neu ? 9001000 : 9000000, ordner, konto);
        m.subject = i % 2 == 0 ? "Rechnung offen" : "Angebot";
        m.body_text = "Die Rechnung für Jürgen Müller" +
                      std::string(i == 40 || i == 900 || i == 1700 ? " Seltenwort" : "") +
                      std::string(neu || i % 10 == 0 ? " Neuwort" : "");
        EXPECT_TRUE(store_upsert_message(s, m));
    }
    return s;
}

// By date the newest hits of a second that holds most of the store are the
// lowest ids of that second, which the page index gives in another order:
// the walk in id order beside it must give exactly the plain statement's
// answer, with newer mail above the second or not, in each scope, with
// hits that are rare in the second, and with none.
TEST(FtsSuchwege, VieleGleichzeitigeNachDatumWieDieEinfacheAnweisung) {
    const Fall faelle[] = {
        {"ein Wort im Postfach", "Rechnung", Suchbereich::postfach("a")},
        {"über beide Konten", "Rechnung", Suchbereich::alles()},
        {"ein Ordner", "Rechnung", Suchbereich::ordner_von("a", "archiv")},
        {"Präfix mit Umlaut", "Müll", Suchbereich::postfach("a")},
        {"zwei Wörter", "Rechnung offen", Suchbereich::postfach("a")},
        {"selten in der Sekunde", "Seltenwort", Suchbereich::alles()},
        {"meist neuer", "Neuwort", Suchbereich::alles()},
        {"kein Treffer", "Nirgends", Suchbereich::postfach("a")},
    };
    for (const int neuere : {0, 25, 90}) {
        auto s = zeitgleich(neuere);
        for (const auto& f : faelle) {
            for (const std::uint32_t limit : {1u, 60u, 700u}) {
                SCOPED_TRACE(std::string(f.name) + ", " + std::to_string(neuere) +
                             " neuere, limit " + std::to_string(limit));
                wie_die_einfachen_anweisungen(s, f.text, f.bereich, limit, true);
                // Inside a caller's transaction without a kept order: along the page index.
                s.datumsfolgen().clear();
                sql(s, "BEGIN");
                wie_die_einfachen_anweisungen(s, f.text, f.bereich, limit, true);
                EXPECT_TRUE(s.datumsfolgen().empty());
                sql(s, "ROLLBACK");
            }
        }
    }
}

// The order by date a search keeps is walked further, a few whole seconds
// at a time, where its hits lie deep in the mailbox: seconds of 37 and then
// of 3 mails, so that a step of the walk reaches into a second it must
// finish, "Altwort" only in the oldest mail, "Wort" everywhere, and the
// searches one after another on the same connection, so that each takes
// what the one before walked and walks on from there.
TEST(FtsSuchwege, NachDatumWeiterInDerGemerktenFolge) {
    auto s = test::speicher_mit_konten();
    ordner_anlegen(s);
    for (int i = 0; i < 4000; ++i) {
        const std::string konto = i % 5 == 0 ? "b" : "a";
        const std::string ordner = konto == "b" ? "inbox" : i % 9 == 0 ? "archiv" : "inbox";
        const int sekunde = i < 2000 ? i / 37 : 2000 / 37 + (i - 2000) / 3;
        auto m = nachricht(kennung(i), 8000000 - 1000 * sekunde, ordner, konto);
        m.subject = "Wort";
        m.body_text = i >= 2400 ? "Altwort" : "Neues";
        ASSERT_TRUE(store_upsert_message(s, m));
    }
    const Fall faelle[] = {
        {"tief im Postfach", "Altwort", Suchbereich::postfach("a")},
        {"überall", "Altwort", Suchbereich::alles()},
        {"im Ordner", "Altwort", Suchbereich::ordner_von("a", "inbox")},
        {"vorne", "Wort", Suchbereich::postfach("a")},
        {"vorne überall", "Wort", Suchbereich::alles()},
    };
    for (const std::uint32_t limit : {1u, 60u, 700u}) {
        for (const auto& f : faelle) {
            SCOPED_TRACE(std::string(f.name) + ", limit " + std::to_string(limit));
            wie_die_einfachen_anweisungen(s, f.text, f.bereich, limit, true);
        }
    }
    // Account a's 1,920 mails before the oldest were walked in several steps.
    std::size_t laengste = 0;
    for (const auto& f : s.datumsfolgen()) laengste = std::max(laengste, f.rowids.size());
    EXPECT_GT(laengste, 1920u);
}

// Matches far into a long text (steps of two and three bytes in the
// position list), in several columns (the list's column marks), with
// umlauts, and a word hundreds of times in one mail.
Store lange_texte() {
    auto s = test::speicher_mit_konten();
    ordner_anlegen(s);
    for (int i = 0; i < 1400; ++i) {
        auto m = nachricht(kennung(i), 5000000 + i % 40, i % 11 == 0 ? "trash" : "inbox",
                           i % 4 == 0 ? "b" : "a");
        m.subject = i % 3 == 0 ? "Rechnung Nummer " + std::to_string(i) : "Angebot";
        if (i % 5 == 0) m.from = core::Address{"Rechnungsstelle Größer", "rechnung@x.de"};
        std::string text;
        const int fuell = i % 50 == 0 ? 17000 + i : (i * 37) % 300;
        for (int w = 0; w < fuell; w += 1 + i % 9) text += "wort ";
        text += i % 2 == 0 ? "Rechnung " : "Größe ";
        for (int r = 0; r < (i % 13 == 0 ? 300 : i % 4); ++r) text += "Rechnung und Größe ";
        m.body_text = text;
        EXPECT_TRUE(store_upsert_message(s, m));
    }
    return s;
}

// The pass over the match reads every hit's counts from the list's bytes,
// and they are those the API gives, hit by hit: counted per column where
// the weights are whole numbers (the search's own), added match by match
// where they are not.
TEST(FtsSuchwege, PositionenAusDenBytesWieUeberDieApi) {
    struct Gewichte {
        const char* name;
        const char* werte;
        bool gezaehlt;
    };
    const Gewichte gewichte[] = {
        {"die der Suche", "10, 4, 4, 4, 1", true},
        {"Bruchteile", "0.1, 2.5, 4, 4, 1.3", false},
        {"null und negativ", "-3, 0, 4, 4, 1", true},
        {"zu gross zum Zaehlen", "3000000, 4, 4, 4, 1", false},
    };
    auto s = lange_texte();
    for (const auto& g : gewichte) {
        const std::string anweisung =
            std::string(
                "SELECT count(*) FROM mail_fts WHERE mail_fts MATCH ?1 AND "
                "kelvo_sammeln(mail_fts, ") +
            g.werte + ", ?2)";
        for (const char* ausdruck : {"\"rechnung\"", "\"größe\"", "\"rechnungs\"*"}) {
            SCOPED_TRACE(std::string(g.name) + ", " + ausdruck);
            fts::Sammlung roh;
            fts::Sammlung api;
            api.weg.roh = false;
            for (auto* ziel : {&roh, &api}) ASSERT_TRUE(sammeln(s, anweisung, ausdruck, *ziel));
            EXPECT_TRUE(roh.weg.roh);
            EXPECT_EQ(roh.weg.zu_pruefen, 0);
            EXPECT_EQ(roh.weg.ganze_gewichte, g.gezaehlt);
            EXPECT_GT(roh.rowids.size(), 100u);
            EXPECT_EQ(roh.rowids, api.rowids);
            EXPECT_EQ(roh.haeufigkeit, api.haeufigkeit);
            EXPECT_EQ(roh.mindestlaenge, api.mindestlaenge);
        }
    }
}

// A query of one phrase gathers its whole match at the first row, through
// one query of that phrase: the same rows with the same counts and lengths
// as row by row, for a column filter and a phrase of two tokens too. Several
// phrases gather nothing there, so the search goes row by row.
TEST(FtsSuchwege, EinePhraseAufEinmalWieZeileFuerZeile) {
    struct Ausdruck {
        const char* name;
        const char* text;
        bool eine_phrase;
    };
    const Ausdruck ausdruecke[] = {
        {"häufiges Wort", "\"rechnung\"", true},
        {"Umlaut", "\"größe\"", true},
        {"nur im Betreff", "subject:(\"rechnung\")", true},
        {"zwei Tokens", "\"rechnung und\"", true},
        {"kein Treffer", "\"nirgends\"", true},
        {"zwei Wörter", "\"rechnung\" AND \"größe\"", false},
    };
    auto s = lange_texte();
    for (const auto& a : ausdruecke) {
        for (const bool nur_zeilen : {false, true}) {
            SCOPED_TRACE(std::string(a.name) + (nur_zeilen ? ", nur Zeilen" : ""));
            fts::Sammlung einmal;
            fts::Sammlung zeilenweise;
            einmal.auf_einmal = true;
            einmal.nur_zeilen = zeilenweise.nur_zeilen = nur_zeilen;
            ASSERT_TRUE(sammeln(s, fts::kPhraseSammeln, a.text, einmal));
            ASSERT_TRUE(sammeln(s, fts::kMatchSammeln, a.text, zeilenweise));
            if (!a.eine_phrase) {
                EXPECT_TRUE(einmal.begonnen);
                EXPECT_FALSE(einmal.ganz);
                EXPECT_TRUE(einmal.rowids.empty());
                EXPECT_GT(zeilenweise.rowids.size(), 100u);
                continue;
            }
            EXPECT_EQ(einmal.ganz, !zeilenweise.rowids.empty());
            EXPECT_EQ(einmal.rowids, zeilenweise.rowids);
            EXPECT_EQ(einmal.haeufigkeit, zeilenweise.haeufigkeit);
            EXPECT_EQ(einmal.mindestlaenge, zeilenweise.mindestlaenge);
            EXPECT_EQ(einmal.zeilen, zeilenweise.zeilen);
            EXPECT_EQ(einmal.avgdl, zeilenweise.avgdl);
        }
    }
}

// Mail as other clients write it arrives decoded in other forms: letters
// with combining marks where others precompose them, a capital sharp s,
// Latin-1 and Windows-1252 texts turned into UTF-8 with typographic quotes,
// a Turkish dotted capital I, Greek, and CJK without spaces. Their ranks,
// order and counts are the plain statement's, in each path.
TEST(FtsSuchwege, FremdePostWieDieEinfacheAnweisung) {
    auto s = test::speicher_mit_konten();
    ordner_anlegen(s);
    struct Vorlage {
        const char* subject;
        const char* name;
        const char* body;
    };
    const Vorlage vorlagen[] = {
        {"Re: Rechnung M\u00fcller", "J\u00fcrgen M\u00fcller",
         "Gr\u00fc\u00dfe aus der Stra\u00dfe"},
        {"AW: Rechnung Mu\u0308ller", "Ju\u0308rgen Mu\u0308ller",
         "Gru\u0308\u00dfe, \u201eRechnung\u201c anbei"},
        {"WG: GR\u1e9eE RECHNUNG", "\u00c4NNE \u00d6ZT\u00dcRK",
         "\u0130stanbul Rechnung \u00e9t\u00e9"},
        {"\u0391\u03c0\u03cc\u03b4\u03b5\u03b9\u03be\u03b7 Rechnung",
         "\u039c\u03b1\u03c1\u03af\u03b1",
         "\u03c0\u03bb\u03b7\u03c1\u03c9\u03bc\u03ae M\u00fcller"},
        {"\u8acb\u6c42\u66f8", "\u5c71\u7530",
         "\u8acb\u6c42\u66f8\u3092\u304a\u9001\u308a\u3057\u307e\u3059 Rechnung"},
        {"Angebot", "M\u00fcller GmbH",
         "Sehr geehrte Frau M\u00fcller, r\u00e9sum\u00e9 beigef\u00fcgt"},
    };
    for (int i = 0; i < 660; ++i) {
        const auto& v = vorlagen[i % std::size(vorlagen)];
        auto m = nachricht(kennung(i), 6000000 + i % 17, i % 13 == 0 ? "trash" : "inbox",
                           i % 5 == 0 ? "b" : "a");
        m.subject = v.subject;
        m.from = core::Address{v.name, "absender" + std::to_string(i % 7) + "@x.de"};
        std::string text = v.body;
        for (int r = 0; r < i % 6; ++r) text += " Rechnung";
        m.body_text = text;
        ASSERT_TRUE(store_upsert_message(s, m));
    }
    const Fall faelle[] = {
        {"vorzusammengesetzt gesucht", "Müller", Suchbereich::alles()},
        {"mit Kombinationszeichen getippt", "Mu\u0308ller", Suchbereich::postfach("a")},
        {"ohne Umlaut", "muller", Suchbereich::postfach("b")},
        {"scharfes s", "Grüße", Suchbereich::alles()},
        {"großes scharfes s", "GRẞE", Suchbereich::alles()},
        {"häufig", "Rechnung", Suchbereich::postfach("a")},
        {"Präfix", "Rech", Suchbereich::alles()},
        {"türkisch", "İstanbul", Suchbereich::alles()},
        {"griechisch", "Απόδειξη", Suchbereich::alles()},
        {"japanisch", "請求書", Suchbereich::alles()},
        {"Akzente", "resume", Suchbereich::postfach("a")},
        {"zwei Wörter", "Müller Rechnung", Suchbereich::postfach("a")},
    };
    for (const auto& f : faelle) {
        for (const bool nach_datum : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (nach_datum ? ", nach Datum" : ", nach Rang"));
            wie_die_einfachen_anweisungen(s, f.text, f.bereich, 60, nach_datum);
        }
    }
    // Both spellings of the umlaut in the mail are one token: the name finds
    // the four kinds that hold it in either form, as its plain letters do.
    // (Typed with a combining mark, the search text splits into two words.)
    auto vor = store_count_mail_search_hits(s, "Müller", Suchbereich::alles(), {});
    auto ohne = store_count_mail_search_hits(s, "muller", Suchbereich::alles(), {});
    ASSERT_TRUE(vor && ohne);
    EXPECT_EQ(*vor, *ohne);
    EXPECT_GT(*vor, 4 * 100);
}

// The rank computed from those bytes is bm25's to the bit, in every scope,
// for a prefix too.
TEST(FtsSuchwege, RangAusDenPositionenWieBm25) {
    auto s = lange_texte();
    const Fall faelle[] = {
        {"ein häufiges Wort", "Rechnung", Suchbereich::postfach("a")},
        {"überall", "Rechnung", Suchbereich::alles()},
        {"Umlaut", "Größe", Suchbereich::alles()},
        {"Präfix", "Rechnungs", Suchbereich::alles()},
    };
    for (const auto& f : faelle) {
        for (const std::uint32_t limit : {1u, 60u}) {
            for (const bool nach_datum : {false, true}) {
                SCOPED_TRACE(std::string(f.name) + ", limit " + std::to_string(limit) +
                             (nach_datum ? ", nach Datum" : ", nach Rang"));
                wie_die_einfachen_anweisungen(s, f.text, f.bereich, limit, nach_datum);
            }
        }
    }
}

// The buffers a search of many hits fills stay on the connection for the
// next one: a search with fewer hits, one after a change and the same one
// again answer as the plain statement does, and what stays is bounded.
TEST(FtsSuchwege, BehaltenePufferAendernKeineAntwort) {
    auto s = zeitgleich(25);
    const auto pruefen = [&](const char* text, bool nach_datum) {
        SCOPED_TRACE(std::string(text) + (nach_datum ? ", nach Datum" : ", nach Rang"));
        wie_die_einfachen_anweisungen(s, text, Suchbereich::postfach("a"), 60, nach_datum);
    };
    pruefen("Rechnung", false);
    const auto& p = s.suchpuffer();
    EXPECT_GT(p.match.capacity(), 0u);
    EXPECT_GT(p.treffer.capacity(), 0u);
    pruefen("offen", false);
    pruefen("Rechnung", true);
    auto m = nachricht("neu", 9002000);
    m.subject = "Rechnung";
    m.body_text = "Rechnung Rechnung";
    ASSERT_TRUE(store_upsert_message(s, m));
    pruefen("Rechnung", false);
    pruefen("Rechnung", true);
    pruefen("Seltenwort", false);
    for (const auto kapazitaet : {p.match.capacity(), p.treffer.capacity(),
                                  p.haeufigkeit.capacity(), p.mindestlaenge.capacity()})
        EXPECT_LE(kapazitaet, Suchpuffer::kSuchpufferHoechstens);
}

}  // namespace
}  // namespace kelvo::store
