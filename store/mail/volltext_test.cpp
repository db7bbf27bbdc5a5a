#include "store/mail/volltext.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "store/mail/nachrichten.hpp"
#include "store/schema.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using test::nachricht;
using test::speicher_mit_konten;
using test::sql;
using test::text;
using test::volltext_stimmt;
using test::zahl;

TEST(Volltext, AusdruckAusDemSuchtext) {
    struct Fall {
        const char* text;
        std::optional<std::string> ausdruck;
    };
    const Fall faelle[] = {
        {"", std::nullopt},
        {" ,.-@\"* ", std::nullopt},
        {"a-b", "\"a\" AND \"b\""},
        {"abc", "\"abc\"*"},
        {"Vireva, Rechnung 24", "\"Vireva\"* AND \"Rechnung\"* AND \"24\""},
        {"zu-da Müller", "\"zu\" AND \"da\" AND \"Müller\"*"},
        {"äö", "\"äö\""},  // two characters, four bytes: a whole token
        {"x@firma.de", "\"x\" AND \"firma\"* AND \"de\""},
        {"NOT OR AND NEAR", "\"NOT\"* AND \"OR\" AND \"AND\"* AND \"NEAR\"*"},
        {"\"abc\" OR x*", "\"abc\"* AND \"OR\" AND \"x\""},
        {"½ Ⅻ", "\"½\" AND \"Ⅻ\""},  // numbers of other categories count as digits
        {"snake_case", "\"snake\"* AND \"case\"*"},
        {"kaputt\xff\xfe", "\"kaputt\"*"},
    };
    for (const auto& f : faelle) EXPECT_EQ(mail_fts_ausdruck(f.text), f.ausdruck) << f.text;
}

class VolltextSuche : public ::testing::Test {
  protected:
    void SetUp() override {
        sql(s,
            "INSERT INTO folders (id, account, name, role) VALUES ('inbox', 'a', 'Posteingang', "
            "'inbox'), ('trash', 'a', 'Papierkorb', 'trash'), ('junk', 'a', 'Spam', 'junk'), "
            "('arch', 'a', 'Archiv', 'archive')");
    }
    void speichern(core::Message m) { ASSERT_TRUE(store_upsert_message(s, m)); }
    std::vector<std::string> ids(std::string_view text, Suchbereich b = Suchbereich::alles(),
                                 Suchfilter f = {}, std::uint32_t limit = 100,
                                 bool nach_datum = false) {
        auto r = store_search_mail(s, text, b, f, limit, nach_datum);
        EXPECT_TRUE(r) << r.error().text();
        std::vector<std::string> v;
        if (r)
            for (auto& t : *r) v.push_back(t.id);
        auto n = store_count_mail_search_hits(s, text, b, f);
        EXPECT_TRUE(n);
        if (limit >= 100) {
            EXPECT_EQ(*n, static_cast<std::int64_t>(v.size())) << text;
        }
        return v;
    }
    Store s = speicher_mit_konten();
};

TEST_F(VolltextSuche, FilterUndBereiche) {
    auto m1 = nachricht("m1", 100);
    m1.subject = "Rechnung Müller";
    m1.has_attachments = true;
    speichern(m1);
    auto m2 = nachricht("m2", 200);
    m2.body_text = "Die rechnung von muller";
    m2.from.email = "chef@x.de";
    speichern(m2);
    auto m3 = nachricht("m3", 300, "trash");
    m3.subject = "Rechnung";
    speichern(m3);
    auto m4 = nachricht("m4", 400, "junk");
    m4.subject = "Rechnung";
    speichern(m4);
    auto m5 = nachricht("m5", 500, "ohne-ordnerzeile");
    m5.subject = "Rechnung";
    speichern(m5);
    auto m6 = nachricht("m6", 600, "inbox", "b");
    m6.subject = "Rechnung";
    speichern(m6);

    using V = std::vector<std::string>;
    EXPECT_EQ(ids("müller"), (V{"m2", "m1"}));  // diacritics and case do not matter
    EXPECT_EQ(ids("rech"), (V{"m6", "m5", "m2", "m1"}));
    EXPECT_EQ(ids("re"), V{});  // two letters match whole tokens only
    EXPECT_EQ(ids("rechnung", Suchbereich::postfach("a")), (V{"m5", "m2", "m1"}));
    EXPECT_EQ(ids("rechnung", Suchbereich::ordner_von("a", "trash")), V{});
    EXPECT_EQ(ids("rechnung", Suchbereich::ordner_von("a", "inbox")), (V{"m2", "m1"}));
    EXPECT_EQ(ids("muller", {}, Suchfilter{.nur_betreff = true}), V{"m1"});
    EXPECT_EQ(ids("rechnung", {}, Suchfilter{.nur_anhang = true}), V{"m1"});
    EXPECT_EQ(ids("rechnung", {}, Suchfilter{.von_adresse = "chef@x.de"}), V{"m2"});
    EXPECT_EQ(ids("rechnung", {}, Suchfilter{.von_ms = 200, .bis_ms = 500}), V{"m2"});
    EXPECT_EQ(ids("rechnung muller"), (V{"m2", "m1"}));
    EXPECT_EQ(ids("rechnung OR"), V{});

    auto treffer = store_search_mail(s, "muller", Suchbereich::alles(), {}, 10, false);
    ASSERT_TRUE(treffer);
    ASSERT_EQ(treffer->size(), 2u);
    const auto& t = treffer->back();
    EXPECT_EQ(t.konto, "a");
    EXPECT_EQ(t.ordner_name, "Posteingang");
    EXPECT_EQ(t.from_name, "Absender");
    EXPECT_TRUE(t.hat_anhang);
    EXPECT_EQ(t.ausschnitt, "Rechnung \x0eMüller\x0f");
    EXPECT_LT(t.rang, 0.0);
    auto ohne_ordner = store_search_mail(
        s, "rechnung", Suchbereich::ordner_von("a", "ohne-ordnerzeile"), {}, 10, false);
    ASSERT_EQ(ohne_ordner->size(), 1u);
    EXPECT_EQ(ohne_ordner->front().ordner_name, "");
}

TEST_F(VolltextSuche, RangWaehltAusDatumOrdnet) {
    // 50 hits: the 10 with the word in the subject rank best.
    for (int i = 0; i < 50; ++i) {
        auto m = nachricht(std::to_string(100 + i), 1000 + i);
        if (i % 5 == 0) {
            m.subject = "Angebot";
        } else {
            m.body_text = "ein langer text mit angebot und vielen anderen worten darin " +
                          std::string(200, 'x');
        }
        speichern(m);
    }
    auto nach_rang = ids("angebot", {}, {}, 10);
    EXPECT_EQ(nach_rang, (std::vector<std::string>{"145", "140", "135", "130", "125", "120", "115",
                                                   "110", "105", "100"}));
    auto nach_datum = ids("angebot", {}, {}, 3, true);
    EXPECT_EQ(nach_datum, (std::vector<std::string>{"149", "148", "147"}));

    // Equal times come back by ascending id.
    auto m = nachricht("0", 1149);
    m.subject = "Angebot";
    speichern(m);
    EXPECT_EQ(ids("angebot", {}, {}, 2, true), (std::vector<std::string>{"0", "149"}));
}

TEST_F(VolltextSuche, LeererSuchtextBeruehrtDieDatenbankNicht) {
    // Without a usable word no statement runs, so even a broken table does not matter.
    sql(s, "DROP TABLE mail_fts");
    auto r = store_search_mail(s, " -- ", Suchbereich::alles(), {}, 10, false);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->empty());
    EXPECT_EQ(*store_count_mail_search_hits(s, "!?", Suchbereich::alles(), {}), 0);
    EXPECT_FALSE(store_search_mail(s, "wort", Suchbereich::alles(), {}, 10, false));
}

TEST_F(VolltextSuche, TriggerHaltenDenIndexAktuell) {
    auto m = nachricht("m", 1);
    m.subject = "Alpha";
    speichern(m);
    EXPECT_EQ(ids("alpha"), std::vector<std::string>{"m"});

    // Read and flag marks do not touch the index; a new subject replaces the entry.
    ASSERT_TRUE(store_set_message_read(s, "a", "m", true));
    ASSERT_TRUE(store_set_message_flagged(s, "a", "m", true));
    EXPECT_TRUE(volltext_stimmt(s));
    m.subject = "Beta";
    m.body_text = std::nullopt;
    speichern(m);
    EXPECT_EQ(ids("alpha"), std::vector<std::string>{});
    EXPECT_EQ(ids("beta"), std::vector<std::string>{"m"});
    EXPECT_TRUE(volltext_stimmt(s));

    m.to = {{std::string("Zora"), "z@x.de"}};
    speichern(m);
    EXPECT_EQ(ids("zora"), std::vector<std::string>{"m"});

    ASSERT_TRUE(store_delete_message(s, "a", "m"));
    EXPECT_EQ(ids("beta"), std::vector<std::string>{});
    EXPECT_TRUE(volltext_stimmt(s));

    // Many changes of every kind, then the index still agrees with the messages.
    for (int i = 0; i < 200; ++i) speichern(nachricht("n" + std::to_string(i), i));
    for (int i = 0; i < 200; i += 3) {
        auto n = nachricht("n" + std::to_string(i), i);
        n.subject = "geaendert";
        speichern(n);
    }
    ASSERT_TRUE(store_delete_messages_before(s, "a", 50));
    sql(s, "DELETE FROM accounts WHERE id = 'a'");
    EXPECT_TRUE(volltext_stimmt(s));
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM mail_fts WHERE mail_fts MATCH 'geaendert'"), 0);
}

// The check compares the index with the message rows, so the tests above
// that rely on it can fail at all.
TEST_F(VolltextSuche, IndexPruefungErkenntAbweichungen) {
    struct Fall {
        const char* name;
        const char* sql;
    };
    const Fall faelle[] = {
        {"Zeile ohne Trigger geaendert",
         "DROP TRIGGER mail_fts_neu; UPDATE messages SET subject = 'anders'"},
        {"Zeile ohne Trigger geloescht", "DROP TRIGGER mail_fts_weg; DELETE FROM messages"},
        {"Eintrag ohne Zeile", "INSERT INTO mail_fts (rowid, subject) VALUES (999, 'verwaist')"},
    };
    for (const auto& f : faelle) {
        Store frisch = speicher_mit_konten();
        ASSERT_TRUE(store_upsert_message(frisch, nachricht("m", 1)));
        EXPECT_TRUE(volltext_stimmt(frisch)) << f.name;
        sql(frisch, f.sql);
        EXPECT_FALSE(volltext_stimmt(frisch)) << f.name;
    }
}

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

TEST(VolltextNachtrag, AlteNachrichtenWartenAufDenNachtrag) {
    auto s = migriert_mit_nachrichten(1000);
    EXPECT_EQ(*store_read_volltext_mark(s), 1000);
    EXPECT_EQ(*store_count_volltext_rueckstand(s), 1000);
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
    EXPECT_EQ(*store_volltext_nachtragen(s, 200), 799);
    EXPECT_EQ(*store_read_volltext_mark(s), 799);
    EXPECT_EQ(gefunden(), 201);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(store_volltext_nachtragen(s, 200));
    EXPECT_EQ(*store_volltext_nachtragen(s, 200), 0);
    EXPECT_EQ(*store_read_volltext_mark(s), 0);
    EXPECT_EQ(*store_volltext_nachtragen(s, 200), 0);
    EXPECT_EQ(gefunden(), 1000);
    EXPECT_EQ(*store_count_mail_search_hits(s, "geaendert", Suchbereich::alles(), {}), 1);
    EXPECT_TRUE(volltext_stimmt(s));
}

TEST(VolltextNachtrag, LetzterRestSetztDieMarkeAufNull) {
    auto s = migriert_mit_nachrichten(50);
    EXPECT_EQ(*store_volltext_nachtragen(s, 0), 0);
    EXPECT_EQ(*store_read_volltext_mark(s), 50);
    EXPECT_EQ(*store_volltext_nachtragen(s, 200), 0);
    EXPECT_EQ(*store_read_volltext_mark(s), 0);
    EXPECT_TRUE(volltext_stimmt(s));

    // Every waiting message gone: the mark goes to 0 without indexing anything.
    auto leer = migriert_mit_nachrichten(5);
    sql(leer, "DELETE FROM messages");
    EXPECT_EQ(*store_volltext_nachtragen(leer, 2), 0);
    EXPECT_EQ(*store_read_volltext_mark(leer), 0);
}

TEST(VolltextNachtrag, MarkeWirdWieVonDenTriggernGelesen) {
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
        EXPECT_EQ(*store_read_volltext_mark(s), f.erwartet) << f.marke;
        const auto im_index =
            zahl(s, "SELECT count(*) FROM mail_fts WHERE mail_fts MATCH 'betreff'");
        const auto wartend = *store_count_volltext_rueckstand(s);
        EXPECT_EQ(im_index + wartend, 5) << f.marke;
        while (*store_volltext_nachtragen(s, 2) > 0) {
        }
        EXPECT_EQ(zahl(s, "SELECT count(*) FROM mail_fts WHERE mail_fts MATCH 'betreff'"), 5)
            << f.marke;
        EXPECT_TRUE(volltext_stimmt(s)) << f.marke;
    }
    // Without a mark nothing waits.
    auto s = speicher_mit_konten();
    sql(s, "DELETE FROM meta");
    EXPECT_EQ(*store_read_volltext_mark(s), 0);
    EXPECT_EQ(*store_count_volltext_rueckstand(s), 0);
}


// --- many hits: the same answers as the plain statements ----------------------

// The count exactly as the plain statement gives it.
std::int64_t referenzzahl(Store& s, const std::string& ausdruck, const Suchbereich& b,
                          const Suchfilter& f) {
    auto a = s.db().vorbereiten_einmalig(
        "SELECT COUNT(*) FROM mail_fts JOIN messages m ON m.rowid = mail_fts.rowid LEFT JOIN "
        "folders f ON f.account = m.account AND f.id = m.folder WHERE mail_fts MATCH ?1 AND (?2 "
        "= '' OR m.account = ?2) AND (?3 = '' OR m.folder = ?3) AND COALESCE(f.role, 'other') "
        "NOT IN ('trash', 'junk') AND (?4 IS NULL OR m.received_at >= ?4) AND (?5 IS NULL OR "
        "m.received_at <  ?5) AND (?6 = 0  OR m.has_attachments <> 0) AND (?7 = '' OR "
        "m.from_email = ?7)");
    EXPECT_TRUE(a);
    auto n = a->binden(ausdruck, b.konto, b.ordner, f.von_ms, f.bis_ms, f.nur_anhang, f.von_adresse)
                 .erste([](const Zeile& z) { return z.i64(0); });
    EXPECT_TRUE(n && *n);
    return n && *n ? **n : -1;
}

std::vector<MailTreffer> referenzsuche(Store& s, const std::string& ausdruck, const Suchbereich& b,
                                       const Suchfilter& f, std::uint32_t limit, bool nach_datum) {
    auto a = s.db().vorbereiten_einmalig(detail::mail_suche_sql(nach_datum));
    EXPECT_TRUE(a);
    auto t = a->binden(ausdruck, b.konto, b.ordner, f.von_ms, f.bis_ms, f.nur_anhang,
                       f.von_adresse, limit)
                 .alle(store_read_mail_treffer);
    EXPECT_TRUE(t);
    return t ? *t : std::vector<MailTreffer>{};
}

// A mailbox where common words hit far more than the scope's share, with
// ties of rank (identical mails), of time, trash and junk, a folder without
// its row, attachments and several senders.
void grosses_postfach_fuellen(Store& s) {
    sql(s,
        "INSERT INTO folders (id, account, parent, name, role, total, unread) VALUES "
        "('inbox', 'a', NULL, 'Posteingang', 'inbox', 0, 0), ('archiv', 'a', NULL, 'Archiv', "
        "'archive', 0, 0), ('trash', 'a', NULL, 'Papierkorb', 'trash', 0, 0), ('junk', 'a', "
        "NULL, 'Spam', 'junk', 0, 0), ('inbox', 'b', NULL, 'Posteingang', 'inbox', 0, 0)");
    const char* ordner[] = {"inbox", "inbox", "archiv", "trash", "junk", "ohne_zeile"};
    const char* woerter[] = {"Rechnung", "Rechnungen", "Angebot", "Termin", "Bericht", "Recht"};
    for (int i = 0; i < 1400; ++i) {
        const std::string konto = i % 7 == 0 ? "b" : "a";
        auto m = nachricht((konto == "b" ? "b" : "n") + std::to_string(i), 1000 + i / 4,
                           konto == "b" ? "inbox" : ordner[i % 6], konto);
        const int art = i % 23;
        m.subject = std::string(woerter[art % 6]) + (art < 3 ? " Rechnung" : "");
        std::string text;
        for (int k = 0; k < 3 + art % 9; ++k) text += std::string(woerter[(art + k) % 6]) + " ";
        if (i % 97 == 0) text += "Seltenheit";
        m.body_text = text;
        m.from = core::Address{"Absender", "absender" + std::to_string(i % 5) + "@x.de"};
        m.has_attachments = i % 3 == 0;
        EXPECT_TRUE(store_upsert_message(s, m));
    }
}

Store grosses_postfach() {
    auto s = speicher_mit_konten();
    grosses_postfach_fuellen(s);
    return s;
}

TEST(VolltextVieleTreffer, GleicheAntwortenWieDieEinfachenAnweisungen) {
    auto s = grosses_postfach();
    struct Bereich {
        const char* name;
        Suchbereich bereich;
    };
    const Bereich bereiche[] = {{"alles", Suchbereich::alles()},
                                {"postfach", Suchbereich::postfach("a")},
                                {"ordner", Suchbereich::ordner_von("a", "inbox")},
                                {"papierkorb", Suchbereich::ordner_von("a", "trash")},
                                {"ohne zeile", Suchbereich::ordner_von("a", "ohne_zeile")}};
    struct Filter {
        const char* name;
        Suchfilter filter;
    };
    const Filter filter[] = {{"keiner", {}},
                             {"zeitraum", {1050, 1200}},
                             {"anhang", {std::nullopt, std::nullopt, "", true}},
                             {"absender", {std::nullopt, std::nullopt, "absender2@x.de"}},
                             {"betreff", {std::nullopt, std::nullopt, "", false, true}}};
    const char* texte[] = {"Rechnung", "rec", "Seltenheit", "Angebot Termin", "re"};
    for (const auto* text : texte) {
        for (const auto& b : bereiche) {
            for (const auto& f : filter) {
                SCOPED_TRACE(std::string(text) + " / " + b.name + " / " + f.name);
                const auto ausdruck = *mail_fts_ausdruck(text);
                auto n = store_count_mail_search_hits(s, text, b.bereich, f.filter);
                ASSERT_TRUE(n);
                EXPECT_EQ(*n, referenzzahl(s, f.filter.nur_betreff ? "subject:(" + ausdruck + ")"
                                                                   : ausdruck,
                                           b.bereich, f.filter));
                for (std::uint32_t limit : {0u, 1u, 50u, 5000u}) {
                    for (bool nach_datum : {false, true}) {
                        auto t = store_search_mail(s, text, b.bereich, f.filter, limit, nach_datum);
                        ASSERT_TRUE(t) << t.error().text();
                        EXPECT_EQ(*t, referenzsuche(s,
                                                    f.filter.nur_betreff
                                                        ? "subject:(" + ausdruck + ")"
                                                        : ausdruck,
                                                    b.bereich, f.filter, limit, nach_datum))
                            << "limit " << limit << (nach_datum ? " nach Datum" : " nach Rang");
                    }
                }
            }
        }
    }
}

TEST(VolltextVieleTreffer, KeineAntwortAusEinemVeraltetenStand) {
    // The hits read for a count serve the selection that follows, so every
    // change in between, on this connection or another, must be seen.
    const auto datei = std::filesystem::path(::testing::TempDir()) /
                       ("volltext_stand_" + std::to_string(::getpid()) + ".db");
    for (const char* e : {"", "-wal", "-shm"}) std::filesystem::remove(datei.string() + e);
    auto hier = store_oeffnen(datei);
    auto dort = store_oeffnen(datei);
    ASSERT_TRUE(hier && dort);
    sql(*hier, "INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph'), ('b', 'B', 'b@x.de', "
               "'imap')");
    grosses_postfach_fuellen(*hier);
    struct Fall {
        const char* name;
        bool auf_dort;
        const char* aenderung;
    };
    const Fall faelle[] = {
        {"in den Papierkorb", false,
         "UPDATE messages SET folder = 'trash' WHERE rowid IN (SELECT rowid FROM messages WHERE "
         "account = 'a' AND folder = 'inbox' ORDER BY received_at DESC LIMIT 40)"},
        {"Text anderswo geändert", true,
         "UPDATE messages SET subject = 'Rechnungsnummer', received_at = received_at + 5000 "
         "WHERE rowid % 11 = 0"},
        {"anderswo gelöscht", true, "DELETE FROM messages WHERE rowid % 13 = 0"},
        {"Rolle des Ordners", false, "UPDATE folders SET role = 'junk' WHERE id = 'archiv'"},
        {"anderswo neu", true,
         "INSERT INTO messages (id, account, folder, thread, from_email, subject, received_at) "
         "SELECT 'neu' || rowid || '-' || (SELECT count(*) FROM messages), account, folder, '', "
         "'x@x.de', 'Rechnung neu', received_at + 10000 FROM messages WHERE rowid % 7 = 1"},
        {"zurückgerollt", false, "BEGIN; DELETE FROM messages WHERE rowid % 2 = 0; ROLLBACK"},
    };
    for (const auto& f : faelle) {
        for (const auto& bereich : {Suchbereich::alles(), Suchbereich::postfach("a")}) {
            for (bool nach_datum : {false, true}) {
                SCOPED_TRACE(std::string(f.name) + " / " + bereich.konto +
                             (nach_datum ? " nach Datum" : " nach Rang"));
                ASSERT_TRUE(store_count_mail_search_hits(*hier, "rec", bereich, {}));
                sql(f.auf_dort ? *dort : *hier, f.aenderung);
                auto t = store_search_mail(*hier, "rec", bereich, {}, 50, nach_datum);
                ASSERT_TRUE(t) << t.error().text();
                EXPECT_EQ(*t, referenzsuche(*hier, "\"rec\"*", bereich, {}, 50, nach_datum));
                // And the other way round: the selection first.
                ASSERT_TRUE(store_search_mail(*hier, "rec", bereich, {}, 50, nach_datum));
                sql(f.auf_dort ? *dort : *hier, f.aenderung);
                auto n = store_count_mail_search_hits(*hier, "rec", bereich, {});
                ASSERT_TRUE(n);
                EXPECT_EQ(*n, referenzzahl(*hier, "\"rec\"*", bereich, {}));
            }
        }
    }
}

TEST(VolltextVieleTreffer, KurzeMailsAmRandDerAuswahl) {
    // Mails made of nothing but the searched word (and a little besides),
    // many of them alike: their ranks lie close together and tie at the
    // limit, where a selection that skips rows early is most easily wrong.
    // The smaller mailbox is ranked in a second pass over the match, the
    // larger one from what the first pass kept.
    for (int mails : {600, 1300}) {
        auto s = speicher_mit_konten();
        sql(s, "INSERT INTO folders (id, account, parent, name, role, total, unread) VALUES "
               "('inbox', 'a', NULL, 'Posteingang', 'inbox', 0, 0), ('trash', 'a', NULL, "
               "'Papierkorb', 'trash', 0, 0)");
        for (int i = 0; i < mails; ++i) {
            std::string text;
            for (int k = 0; k < i % 5; ++k) text += "Wort ";
            for (int k = 0; k < i % 3; ++k) text += "x ";
            auto m = nachricht("k" + std::to_string(i), 1000 + i % 17,
                               i % 11 == 0 ? "trash" : "inbox");
            m.subject = i % 4 == 0 ? "Wort" : "";
            m.body_text = text;
            m.from = core::Address{std::nullopt, ""};
            m.to.clear();
            ASSERT_TRUE(store_upsert_message(s, m));
        }
        for (std::uint32_t limit : {1u, 2u, 7u, 50u, 200u, 5000u}) {
            for (const auto& b : {Suchbereich::alles(), Suchbereich::postfach("a")}) {
                for (bool nach_datum : {false, true}) {
                    SCOPED_TRACE(std::to_string(mails) + " Mails, limit " + std::to_string(limit) +
                                 (nach_datum ? " nach Datum" : " nach Rang"));
                    auto t = store_search_mail(s, "Wort", b, {}, limit, nach_datum);
                    ASSERT_TRUE(t) << t.error().text();
                    EXPECT_EQ(*t, referenzsuche(s, "\"Wort\"*", b, {}, limit, nach_datum));
                }
            }
        }
        // The snippets' mail text does not stay behind.
        if (mails > 1000) {
            EXPECT_EQ(zahl(s, "SELECT count(*) FROM temp.kelvo_ausschnitt"), 0);
        }
    }
}

TEST(VolltextVieleTreffer, NichtsBleibtAusDerTransaktionDesAufrufers) {
    // Hits read inside the caller's transaction must not serve a later call:
    // the transaction may still roll back, and a rollback leaves both change
    // stamps as they were.
    auto s = grosses_postfach();
    const auto alles = Suchbereich::alles();
    for (bool nach_datum : {false, true}) {
        SCOPED_TRACE(nach_datum ? "nach Datum" : "nach Rang");
        sql(s, "BEGIN; DELETE FROM messages WHERE rowid % 3 = 0");
        ASSERT_TRUE(store_count_mail_search_hits(s, "rec", alles, {}));
        sql(s, "ROLLBACK");
        auto t = store_search_mail(s, "rec", alles, {}, 50, nach_datum);
        ASSERT_TRUE(t) << t.error().text();
        EXPECT_EQ(*t, referenzsuche(s, "\"rec\"*", alles, {}, 50, nach_datum));

        sql(s, "BEGIN; DELETE FROM messages WHERE rowid % 3 = 0");
        ASSERT_TRUE(store_search_mail(s, "rec", alles, {}, 50, nach_datum));
        sql(s, "ROLLBACK");
        auto n = store_count_mail_search_hits(s, "rec", alles, {});
        ASSERT_TRUE(n);
        EXPECT_EQ(*n, referenzzahl(s, "\"rec\"*", alles, {}));
    }
}

TEST(VolltextVieleTreffer, AusschnitteFolgenDemTokenizerDesIndex) {
    // Snippets are made without a second pass over the match only while the
    // full-text table splits text as that shortcut assumes. Here it keeps
    // "Rechnung—Angebot" as one token, so its snippets mark the whole of it.
    auto s = speicher_mit_konten();
    sql(s, "INSERT INTO folders (id, account, parent, name, role, total, unread) VALUES ('inbox', "
           "'a', NULL, 'Posteingang', 'inbox', 0, 0)");
    for (int i = 0; i < 700; ++i) {
        auto m = nachricht("t" + std::to_string(i), 1000 + i);
        m.subject = i % 3 == 0 ? "Rechnung" : "Vorgang";
        m.body_text = "Vorgang " + std::to_string(i) + ": Rechnung—Angebot, " +
                      std::string(static_cast<std::size_t>(i % 7), 'x');
        ASSERT_TRUE(store_upsert_message(s, m));
    }
    sql(s, "DROP TABLE mail_fts; CREATE VIRTUAL TABLE mail_fts USING fts5(subject, from_name, "
           "from_email, empfaenger, body_text, content='messages', content_rowid='rowid', "
           "tokenize='ascii'); INSERT INTO mail_fts(mail_fts) VALUES ('rebuild')");
    for (bool nach_datum : {false, true}) {
        auto t = store_search_mail(s, "rechnung", Suchbereich::alles(), {}, 50, nach_datum);
        ASSERT_TRUE(t) << t.error().text();
        EXPECT_EQ(*t,
                  referenzsuche(s, "\"rechnung\"*", Suchbereich::alles(), {}, 50, nach_datum));
    }
}

}  // namespace
}  // namespace kelvo::store
