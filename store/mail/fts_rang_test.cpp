/*
 * Checks mail search and hit counting against plain reference queries that run on the same
 * connection and the same data, so no expected result is written down here. Each test fills a
 * generated mailbox through store_upsert_message, calls the count, the selection or both, and then
 * compares with referenzzahl or referenzsuche. Where a count and a selection follow each other,
 * their order is part of the test, because hits read by one may serve the other. The contents
 * repeat in cycles of small primes and other short periods, which yields many equal ranks and
 * times while every run stays reproducible.
 */
#include "store/mail/fts_suche.hpp"

#include <gtest/gtest.h>

#include "store/mail/nachrichten.hpp"
#include "store/mail/test_volltext.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using test::nachricht;
using test::referenzsuche;
using test::referenzzahl;
using test::speicher_mit_konten;
using test::sql;
using test::zahl;

// --- many hits: the same answers as the plain statements ----------------------

// A mailbox where common words hit far more than the scope's share, with
// ties of rank (identical mails), of time, trash and junk, a folder without
// its row, attachments and several senders.
void grosses_postfach_fuellen(Store& s) {
    // The folder id 'inbox' exists in both accounts, so a folder is only identified together with
    // its account. 'ohne_zeile', used below for mails, is deliberately absent here: those mails
    // have a folder without a role to look up.
    sql(s,
        "INSERT INTO folders (id, account, parent, name, role, total, unread) VALUES "
        "('inbox', 'a', NULL, 'Posteingang', 'inbox', 0, 0), ('archiv', 'a', NULL, 'Archiv', "
        "'archive', 0, 0), ('trash', 'a', NULL, 'Papierkorb', 'trash', 0, 0), ('junk', 'a', "
        "NULL, 'Spam', 'junk', 0, 0), ('inbox', 'b', NULL, 'Posteingang', 'inbox', 0, 0)");
    // Listing "inbox" twice gives it two of the six places. After the mails of account b are taken
    // out, 400 of the 1,400 mails lie in the inbox of account a.
    const char* ordner[] = {"inbox", "inbox", "archiv", "trash", "junk", "ohne_zeile"};
    const char* woerter[] = {"Rechnung", "Rechnungen", "Angebot", "Termin", "Bericht", "Recht"};
    for (int i = 0; i < 1400; ++i) {
        const std::string konto = i % 7 == 0 ? "b" : "a";
        // Every seventh mail goes to account b, 200 in all, and always to its inbox. The integer
        // division gives four neighbouring mails the same time, so the times run from 1000 to
        // 1349. For example, i = 10 becomes n10 in account a, folder junk, at time 1002.
        auto m = nachricht((konto == "b" ? "b" : "n") + std::to_string(i), 1000 + i / 4,
                           konto == "b" ? "inbox" : ordner[i % 6], konto);
        // Mails with the same remainder share subject and body, which is what produces equal
        // ranks. For i = 10 the subject is "Bericht" and the body has 3 + 10 % 9 = 4 words:
        // Bericht Recht Rechnung Rechnungen. Bodies range from 3 to 11 words, so the length part
        // of the rank varies as well.
        const int art = i % 23;
        m.subject = std::string(woerter[art % 6]) + (art < 3 ? " Rechnung" : "");
        std::string text;
        for (int k = 0; k < 3 + art % 9; ++k) text += std::string(woerter[(art + k) % 6]) + " ";
        // Hits i = 0, 97, … 1358, that is 15 mails: a word with few hits beside the common ones,
        // in the same mailbox.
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

// Runs the full cross product of 5 texts, 5 scopes and 5 filters, each with 4 limits and both
// orders: 125 counts and 1,000 selections. The count comes first for each combination, so the
// selections after it may work from the hits it read.
TEST(FtsVieleTreffer, GleicheAntwortenWieDieEinfachenAnweisungen) {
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
    // The members are set by position, so a filter on a later one has to fill those before it with
    // their neutral values. The period from 1050 to 1200 cuts through the middle of the times 1000
    // to 1349, leaving mails out on both sides.
    const Filter filter[] = {{"keiner", {}},
                             {"zeitraum", {1050, 1200}},
                             {"anhang", {std::nullopt, std::nullopt, "", true}},
                             {"absender", {std::nullopt, std::nullopt, "absender2@x.de"}},
                             {"betreff", {std::nullopt, std::nullopt, "", false, true}}};
    // "rec" and "re" are beginnings of Rechnung, Rechnungen and Recht, so they gather several
    // index words under one prefix. "Angebot Termin" is the only text of two words.
    const char* texte[] = {"Rechnung", "rec", "Seltenheit", "Angebot Termin", "re"};
    for (const auto* text : texte) {
        for (const auto& b : bereiche) {
            for (const auto& f : filter) {
                SCOPED_TRACE(std::string(text) + " / " + b.name + " / " + f.name);
                const auto ausdruck = *mail_fts_ausdruck(text);
                auto n = store_count_mail_search_hits(s, text, b.bereich, f.filter);
                ASSERT_TRUE(n);
                // The reference gets the restriction to the subject as a column filter in the
                // expression itself, while the functions under test receive only the flag and must
                // apply it on their own.
                EXPECT_EQ(*n, referenzzahl(
                                  s, f.filter.nur_betreff ? "subject:(" + ausdruck + ")" : ausdruck,
                                  b.bereich, f.filter));
                // 0 asks for an empty selection, 1 and 50 cut inside the hits of common words, and
                // 5000 exceeds the 1,400 mails, so nothing is cut off.
                for (std::uint32_t limit : {0u, 1u, 50u, 5000u}) {
                    for (bool nach_datum : {false, true}) {
                        auto t = store_search_mail(s, text, b.bereich, f.filter, limit, nach_datum);
                        // The assertion has to stand before the comparison: dereferencing a result
                        // that holds an error is undefined.
                        ASSERT_TRUE(t) << t.error().text();
                        EXPECT_EQ(
                            *t,
                            referenzsuche(
                                s, f.filter.nur_betreff ? "subject:(" + ausdruck + ")" : ausdruck,
                                b.bereich, f.filter, limit, nach_datum))
                            << "limit " << limit << (nach_datum ? " nach Datum" : " nach Rang");
                    }
                }
            }
        }
    }
}

TEST(FtsVieleTreffer, KeineAntwortAusEinemVeraltetenStand) {
    // The hits read for a count serve the selection that follows, so every
    // change in between, on this connection or another, must be seen.
    auto verbindungen = test::zwei_verbindungen();
    // Both connections must be open before anything is read, since the references into the pair
    // are taken once and used for the whole test.
    ASSERT_TRUE(verbindungen);
    auto* hier = &verbindungen->a;
    auto* dort = &verbindungen->b;
    grosses_postfach_fuellen(*hier);
    struct Fall {
        const char* name;
        bool auf_dort;
        const char* aenderung;
    };
    // Each change runs eight times (two scopes, two orders, before a selection and before a count)
    // and the effects add up from case to case. The statements allow for that: moving 40 mails at
    // a time needs 320 of the 400 in the inbox, received_at shifts again on every run, and the new
    // ids include the current number of rows so that a repeated insert does not collide.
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
                // The count reads the hits before the change, so a selection that took them over
                // unchecked would differ from the reference, which is only computed after the
                // change.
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

TEST(FtsVieleTreffer, KurzeMailsAmRandDerAuswahl) {
    // Mails made of nothing but the searched word (and a little besides),
    // many of them alike: their ranks lie close together and tie at the
    // limit, where a selection that skips rows early is most easily wrong.
    // The smaller mailbox is ranked in a second pass over the match, the
    // larger one from what the first pass kept.
    for (int mails : {600, 1300}) {
        // A fresh store for each size keeps the two mailboxes apart; the ids k0, k1, … would
        // otherwise overwrite or mix with the earlier ones.
        auto s = speicher_mit_konten();
        sql(s,
            "INSERT INTO folders (id, account, parent, name, role, total, unread) VALUES "
            "('inbox', 'a', NULL, 'Posteingang', 'inbox', 0, 0), ('trash', 'a', NULL, "
            "'Papierkorb', 'trash', 0, 0)");
        for (int i = 0; i < mails; ++i) {
            // The text repeats every 60 mails, the common period of 3, 4 and 5. k7 holds "Wort
            // Wort x" and no subject, exactly like k67. k7 and k1027 even share the time 1007, so
            // only the id can order them. Mails with i % 5 == 0 and an empty subject do not
            // contain the word at all.
            std::string text;
            for (int k = 0; k < i % 5; ++k) text += "Wort ";
            for (int k = 0; k < i % 3; ++k) text += "x ";
            auto m =
                nachricht("k" + std::to_string(i), 1000 + i % 17, i % 11 == 0 ? "trash" : "inbox");
            m.subject = i % 4 == 0 ? "Wort" : "";
            m.body_text = text;
            // Sender and recipients are emptied so that their tokens do not lengthen the mail and
            // blur the close ranks.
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
            // The query needs the temporary table to exist on this connection, so it is only asked
            // for the larger mailbox.
            EXPECT_EQ(zahl(s, "SELECT count(*) FROM temp.kelvo_ausschnitt"), 0);
        }
    }
}

TEST(FtsVieleTreffer, NichtsBleibtAusDerTransaktionDesAufrufers) {
    // Hits read inside the caller's transaction must not serve a later call:
    // the transaction may still roll back, and a rollback leaves both change
    // stamps as they were.
    auto s = grosses_postfach();
    const auto alles = Suchbereich::alles();
    for (bool nach_datum : {false, true}) {
        SCOPED_TRACE(nach_datum ? "nach Datum" : "nach Rang");
        // The count inside the transaction sees a third of the rows missing. The rollback brings
        // them back, so the second pass of the loop starts from the full mailbox again.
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

TEST(FtsVieleTreffer, AusschnitteFolgenDemTokenizerDesIndex) {
    // Snippets are made without a second pass over the match only while the
    // full-text table splits text as that shortcut assumes. Here it keeps
    // "Rechnung—Angebot" as one token, so its snippets mark the whole of it.
    auto s = speicher_mit_konten();
    sql(s,
        "INSERT INTO folders (id, account, parent, name, role, total, unread) VALUES ('inbox', "
        "'a', NULL, 'Posteingang', 'inbox', 0, 0)");
    for (int i = 0; i < 700; ++i) {
        auto m = nachricht("t" + std::to_string(i), 1000 + i);
        m.subject = i % 3 == 0 ? "Rechnung" : "Vorgang";
        m.body_text = "Vorgang " + std::to_string(i) + ": Rechnung—Angebot, " +
                      std::string(static_cast<std::size_t>(i % 7), 'x');
        ASSERT_TRUE(store_upsert_message(s, m));
    }
    // The ascii tokenizer treats characters outside ASCII as part of a token, which is why the
    // dash joins both words. A newly created table with external content has an empty index;
    // without 'rebuild' no search would find the mails stored before.
    sql(s, "CREATE VIEW mail_inhalt AS SELECT * FROM " KELVO_TEST_MIT_KOERPER
           "; DROP TABLE "
           "mail_fts; CREATE VIRTUAL TABLE mail_fts USING fts5(subject, from_name, from_email, "
           "empfaenger_alle, body_text, content='mail_inhalt', content_rowid='rowid', "
           "tokenize='ascii'); INSERT INTO mail_fts(mail_fts) VALUES ('rebuild')");
    for (bool nach_datum : {false, true}) {
        // As a prefix, "rechnung" matches both the plain subject word and the beginning of the
        // joined token in the body.
        auto t = store_search_mail(s, "rechnung", Suchbereich::alles(), {}, 50, nach_datum);
        ASSERT_TRUE(t) << t.error().text();
        EXPECT_EQ(*t, referenzsuche(s, "\"rechnung\"*", Suchbereich::alles(), {}, 50, nach_datum));
    }
}

TEST(FtsVieleTreffer, AusschnitteOhneKoerperOhneTrefferWieMitIhm) {
    // A name's hits lie mostly in the senders' and recipients' columns: the snippet table then
    // leaves out the bodies without a matching token. Each body here holds the name in another
    // form, or a word that only begins like it, or none.
    auto s = speicher_mit_konten();
    sql(s,
        "INSERT INTO folders (id, account, parent, name, role, total, unread) VALUES ('inbox', "
        "'a', NULL, 'Posteingang', 'inbox', 0, 0)");
    const std::optional<std::string> koerper[] = {
        "Kein Name hier, nur Text über das Angebot.",
        "Gruß, Schäfer",
        "SCHÄFER schäfer Schafer: dreimal der Name, der Ausschnitt kommt von hier.",
        "Der Schäferhund bellt.",
        "Scha\u0308fer in zerlegter Form.",
        "ŠCHAFER, nochmals ŠCHAFER, aber nicht ŠCHÄFƐR: gefaltete Buchstaben.",
        "Nur Schäf und Schä, kein ganzes Wort.",
        std::nullopt,
        "Vorher. Schäfer am Satzanfang, danach ein langer Rest " + std::string(300, 'x') + " ende.",
    };
    // The periods 9, 5 and 11 share no factor, so within 495 mails each body meets each kind of
    // subject and both places for the name. Every mail carries the name as sender or recipient,
    // whatever its body holds.
    for (int i = 0; i < 720; ++i) {
        auto m = nachricht("s" + std::to_string(i), 1000 + i / 3);
        m.subject = i % 11 == 0 ? "Schäfer lädt ein" : "Besprechung";
        m.body_text = koerper[static_cast<std::size_t>(i) % std::size(koerper)];
        if (i % 5 == 0)
            m.to = {core::Address{std::string("Eva Schäfer"), "eva@firma.de"}};
        else
            m.from = core::Address{"Jan Schäfer", "jan" + std::to_string(i % 4) + "@x.de"};
        ASSERT_TRUE(store_upsert_message(s, m));
    }
    // With the search limited to the subject, "Schäferhund" and "jan0" find nothing, so empty
    // answers are compared too. "Schäfer" then has 66 hits (i % 11 == 0), which the limit of 50
    // cuts and 5000 does not.
    const char* texte[] = {"Schäfer", "schafer", "Schäferhund", "Schäf", "Sch", "jan0"};
    for (const auto* text : texte) {
        for (const bool nur_betreff : {false, true}) {
            Suchfilter f;
            f.nur_betreff = nur_betreff;
            const auto ausdruck = *mail_fts_ausdruck(text);
            for (std::uint32_t limit : {50u, 5000u}) {
                for (bool nach_datum : {false, true}) {
                    SCOPED_TRACE(std::string(text) + (nur_betreff ? " im Betreff" : "") +
                                 " limit " + std::to_string(limit) +
                                 (nach_datum ? " nach Datum" : " nach Rang"));
                    auto t = store_search_mail(s, text, Suchbereich::alles(), f, limit, nach_datum);
                    ASSERT_TRUE(t) << t.error().text();
                    EXPECT_EQ(
                        *t, referenzsuche(s, nur_betreff ? "subject:(" + ausdruck + ")" : ausdruck,
                                          Suchbereich::alles(), f, limit, nach_datum));
                }
            }
        }
    }
}

}  // namespace
}  // namespace kelvo::store
