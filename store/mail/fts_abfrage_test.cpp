/*
 * Tests the mail full-text search from the typed text down to the hits. The first test needs no
 * store and pins how text becomes a match expression. The others use a fixture that builds a new
 * store with folder rows for one account; messages go in through the upsert call and reach the
 * index by database triggers. Most searches pass through one helper that also runs the hit count
 * with the same arguments, which holds search and count to the same answer. Index state is judged
 * by a consistency check, and the last test proves that this check can fail.
 */
#include "store/mail/fts_suche.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ctime>

#include "core/zeit/zeit.hpp"

#include "store/mail/nachrichten.hpp"
#include "store/mail/test_volltext.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using test::fts_stimmt;
using test::nachricht;
using test::speicher_mit_konten;
using test::sql;
using test::zahl;

TEST(FtsAusdruck, AusdruckAusDemSuchtext) {
    struct Fall {
        const char* text;
        std::optional<std::string> ausdruck;
    };
    // Text without a letter or digit gives nullopt rather than an empty expression, so callers can
    // tell that there is nothing to search for. Bytes that are not valid UTF-8 end the word before
    // them and add nothing.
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

class FtsSuche : public ::testing::Test {
  protected:
    void SetUp() override {
        // The folder rows belong to account 'a' alone. Messages saved under 'b', or in a folder
        // not listed here, have no folder row, and the tests rely on that.
        sql(s,
            "INSERT INTO folders (id, account, name, role) VALUES ('inbox', 'a', 'Posteingang', "
            "'inbox'), ('trash', 'a', 'Papierkorb', 'trash'), ('junk', 'a', 'Spam', 'junk'), "
            "('arch', 'a', 'Archiv', 'archive')");
    }
    // ASSERT_TRUE leaves just this helper when it fails; the calling test is marked as failed but
    // runs on.
    void speichern(core::Message m) { ASSERT_TRUE(store_upsert_message(s, m)); }
    // Returns the hit ids in the order the search gave them. The default limit of 100 also
    // switches on the comparison with the count, so a test that uses it must stay at 100 hits or
    // fewer.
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
        // The count knows no limit. With a small limit the list may be cut short and the two
        // numbers may rightly differ, so they are compared only from 100 upwards.
        if (limit >= 100) {
            EXPECT_EQ(*n, static_cast<std::int64_t>(v.size())) << text;
        }
        return v;
    }
    // Built as a member initializer, so the store exists before SetUp inserts the folders, and
    // each test starts with its own.
    Store s = speicher_mit_konten();
};

TEST_F(FtsSuche, FilterUndBereiche) {
    auto m1 = nachricht("m1", 100);
    m1.subject = "Rechnung Müller";
    m1.has_attachments = true;
    speichern(m1);
    auto m2 = nachricht("m2", 200);
    // Lower case and without the umlaut, and in the body instead of the subject: the same queries
    // must still find it next to m1.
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
    // m3 and m4 hold the word too but lie in trash and junk, which stay out. m5 is found although
    // its folder has no row.
    EXPECT_EQ(ids("rech"), (V{"m6", "m5", "m2", "m1"}));
    EXPECT_EQ(ids("re"), V{});  // two letters match whole tokens only
    EXPECT_EQ(ids("rechnung", Suchbereich::postfach("a")), (V{"m5", "m2", "m1"}));
    // Naming the trash folder as the scope does not bring its mail back.
    EXPECT_EQ(ids("rechnung", Suchbereich::ordner_von("a", "trash")), V{});
    EXPECT_EQ(ids("rechnung", Suchbereich::ordner_von("a", "inbox")), (V{"m2", "m1"}));
    EXPECT_EQ(ids("muller", {}, Suchfilter{.nur_betreff = true}), V{"m1"});
    EXPECT_EQ(ids("rechnung", {}, Suchfilter{.nur_anhang = true}), V{"m1"});
    EXPECT_EQ(ids("rechnung", {}, Suchfilter{.von_adresse = "chef@x.de"}), V{"m2"});
    // The lower bound is included and the upper one is not: m2 at 200 is a hit, m5 at 500 is none.
    // m3 and m4 fall inside the range but are in trash and junk.
    EXPECT_EQ(ids("rechnung", {}, Suchfilter{.von_ms = 200, .bis_ms = 500}), V{"m2"});
    EXPECT_EQ(ids("rechnung muller"), (V{"m2", "m1"}));
    // OR is a word to be found here, not an operator, and no mail contains it.
    EXPECT_EQ(ids("rechnung OR"), V{});

    auto treffer = store_search_mail(s, "muller", Suchbereich::alles(), {}, 10, false);
    ASSERT_TRUE(treffer);
    ASSERT_EQ(treffer->size(), 2u);
    // Hits come newest first, so the last one is m1, saved with time 100.
    const auto& t = treffer->back();
    EXPECT_EQ(t.konto, "a");
    EXPECT_EQ(t.ordner_name, "Posteingang");
    EXPECT_EQ(t.from_name, "Absender");
    EXPECT_TRUE(t.hat_anhang);
    // The bytes 0x0e and 0x0f enclose the matched word in the excerpt, which keeps the original
    // spelling although the query had no umlaut.
    EXPECT_EQ(t.ausschnitt, "Rechnung \x0eMüller\x0f");
    EXPECT_LT(t.rang, 0.0);
    auto ohne_ordner = store_search_mail(
        s, "rechnung", Suchbereich::ordner_von("a", "ohne-ordnerzeile"), {}, 10, false);
    ASSERT_EQ(ohne_ordner->size(), 1u);
    // A missing folder row yields an empty name; the hit itself is not lost.
    EXPECT_EQ(ohne_ordner->front().ordner_name, "");
}

// The palette's year filter: years in local time, only of the folders the
// search looks in, and none for mail without an arrival time.
TEST_F(FtsSuche, JahreMitPostImBereich) {
    const char* vorher = std::getenv("TZ");
    // Copied before setenv, because the pointer from getenv may no longer hold the old value
    // afterwards. Later the pointer serves only to tell an unset variable from a set one.
    const std::string alt = vorher ? vorher : "";
    ::setenv("TZ", "Europe/Berlin", 1);
    ::tzset();
    const auto ms = [](const char* iso) { return *core::iso_zeit_zu_ms(iso); };
    speichern(nachricht("i1", ms("2019-06-01T12:00:00Z")));
    // Half past midnight of New Year in Berlin: already the next year there.
    speichern(nachricht("i2", ms("2021-12-31T23:30:00Z")));
    // 22:30 UTC is 23:30 in Berlin, so this one still counts for 2021, while i2 an hour later
    // falls into 2022.
    speichern(nachricht("i3", ms("2021-12-31T22:30:00Z")));
    speichern(nachricht("a1", ms("2024-03-01T08:00:00Z"), "arch"));
    speichern(nachricht("t1", ms("2015-01-05T08:00:00Z"), "trash"));
    speichern(nachricht("j1", ms("2016-01-05T08:00:00Z"), "junk"));
    // Time 0 stands for no arrival time; the year 1970 must not turn up in the lists below.
    speichern(nachricht("ohne", 0));
    speichern(nachricht("b1", ms("2026-02-01T08:00:00Z"), "inbox", "b"));
    struct Fall {
        const char* name;
        Suchbereich bereich;
        std::vector<int> jahre;
    };
    // Years are expected newest first and without repeats. Trash and junk add none, so 2015 and
    // 2016 are missing under "alles", and even the trash folder asked for by name gives an empty
    // list.
    const Fall faelle[] = {
        {"ordner", Suchbereich::ordner_von("a", "inbox"), {2022, 2021, 2019}},
        {"postfach", Suchbereich::postfach("a"), {2024, 2022, 2021, 2019}},
        {"alles", Suchbereich::alles(), {2026, 2024, 2022, 2021, 2019}},
        {"leerer_ordner", Suchbereich::ordner_von("a", "nichts"), {}},
        {"papierkorb", Suchbereich::ordner_von("a", "trash"), {}},
    };
    for (const auto& f : faelle) {
        auto j = store_mail_jahre(s, f.bereich);
        ASSERT_TRUE(j) << f.name << ": " << j.error().text();
        EXPECT_EQ(*j, f.jahre) << f.name;
    }
    // An unset variable is removed again instead of being set to empty, which is a different
    // state. The tzset that follows makes the C library take over the restored zone.
    if (vorher)
        ::setenv("TZ", alt.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST_F(FtsSuche, RangWaehltAusDatumOrdnet) {
    // 50 hits: the 10 with the word in the subject rank best.
    for (int i = 0; i < 50; ++i) {
        auto m = nachricht(std::to_string(100 + i), 1000 + i);
        // Gives ids 100, 105 and so on up to 145 the word in a short subject. The other 40 carry
        // it once in a long body, which weakens their rank.
        if (i % 5 == 0) {
            m.subject = "Angebot";
        } else {
            m.body_text = "ein langer text mit angebot und vielen anderen worten darin " +
                          std::string(200, 'x');
        }
        speichern(m);
    }
    // Rank decides which ten hits survive the limit, and those ten are then listed newest first.
    // Pure date order would have begun with 149.
    auto nach_rang = ids("angebot", {}, {}, 10);
    EXPECT_EQ(nach_rang, (std::vector<std::string>{"145", "140", "135", "130", "125", "120", "115",
                                                   "110", "105", "100"}));
    // With the date flag the limit is applied to the newest hits, whatever their rank, so three
    // mails with the word in the body win.
    auto nach_datum = ids("angebot", {}, {}, 3, true);
    EXPECT_EQ(nach_datum, (std::vector<std::string>{"149", "148", "147"}));

    // Equal times come back by ascending id.
    auto m = nachricht("0", 1149);
    m.subject = "Angebot";
    speichern(m);
    EXPECT_EQ(ids("angebot", {}, {}, 2, true), (std::vector<std::string>{"0", "149"}));
}

TEST_F(FtsSuche, LeererSuchtextBeruehrtDieDatenbankNicht) {
    // Without a usable word no statement runs, so even a broken table does not matter.
    sql(s, "DROP TABLE mail_fts");
    auto r = store_search_mail(s, " -- ", Suchbereich::alles(), {}, 10, false);
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->empty());
    EXPECT_EQ(*store_count_mail_search_hits(s, "!?", Suchbereich::alles(), {}), 0);
    // The counter-check: a real word does reach the dropped table and fails, so the empty results
    // above came without touching it.
    EXPECT_FALSE(store_search_mail(s, "wort", Suchbereich::alles(), {}, 10, false));
}

TEST_F(FtsSuche, TriggerHaltenDenIndexAktuell) {
    auto m = nachricht("m", 1);
    m.subject = "Alpha";
    speichern(m);
    EXPECT_EQ(ids("alpha"), std::vector<std::string>{"m"});

    // Read and flag marks do not touch the index; a new subject replaces the entry.
    ASSERT_TRUE(store_set_message_read(s, "a", "m", true));
    ASSERT_TRUE(store_set_message_flagged(s, "a", "m", true));
    EXPECT_TRUE(fts_stimmt(s));
    // Saving under the same id updates the message. The old word must vanish from the index and
    // not just be joined by the new one.
    m.subject = "Beta";
    m.body_text = std::nullopt;
    speichern(m);
    EXPECT_EQ(ids("alpha"), std::vector<std::string>{});
    EXPECT_EQ(ids("beta"), std::vector<std::string>{"m"});
    EXPECT_TRUE(fts_stimmt(s));

    m.to = {{std::string("Zora"), "z@x.de"}};
    speichern(m);
    EXPECT_EQ(ids("zora"), std::vector<std::string>{"m"});

    ASSERT_TRUE(store_delete_message(s, "a", "m"));
    EXPECT_EQ(ids("beta"), std::vector<std::string>{});
    EXPECT_TRUE(fts_stimmt(s));

    // Many changes of every kind, then the index still agrees with the messages.
    for (int i = 0; i < 200; ++i) speichern(nachricht("n" + std::to_string(i), i));
    // Rewrites every third message, 67 of the 200, so the index sees updates mixed among untouched
    // entries before the deletes start.
    for (int i = 0; i < 200; i += 3) {
        auto n = nachricht("n" + std::to_string(i), i);
        n.subject = "geaendert";
        speichern(n);
    }
    ASSERT_TRUE(store_delete_messages_before(s, "a", 50));
    // Removes the account by plain SQL, past the store functions, so the index has to follow
    // through the database itself.
    sql(s, "DELETE FROM accounts WHERE id = 'a'");
    EXPECT_TRUE(fts_stimmt(s));
    // Asks the index table directly, without the message rows, so an entry left behind by a
    // deleted message would be counted.
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM mail_fts WHERE mail_fts MATCH 'geaendert'"), 0);
}

// A name is found wherever a user expects it: sender, any To (not only the first, which the
// list's label shows) and any Cc; the label itself stays as it was.
TEST_F(FtsSuche, NameUnterAllenEmpfaengern) {
    auto m = [&](const char* id, std::vector<core::Address> an, std::vector<core::Address> cc) {
        // The time comes from the digit's character code: '1' is 49, so e1 gets 149 and e5 gets
        // 153. Higher numbers are newer, and calling again with the same id keeps the time and
        // updates the mail.
        auto n = nachricht(id, 100 + static_cast<int>(id[1]));
        n.to = std::move(an);
        n.cc = std::move(cc);
        speichern(n);
    };
    const core::Address oz{std::string("Aylin Özdemir"), "aylin@firma.de"};
    const core::Address bo{std::string("Bodo Brandt"), "bodo@firma.de"};
    // An address without a name; only the parts of the address itself can be found, and the
    // missing name must not become the searchable word "null".
    const core::Address ohne_name{std::nullopt, "kasse@laden.de"};
    m("e1", {oz}, {});
    m("e2", {bo, oz}, {});
    m("e3", {bo}, {oz});
    m("e4", {bo}, {ohne_name, bo});
    m("e5", {}, {});
    struct Fall {
        const char* suche;
        std::vector<std::string> treffer;
    };
    // An address typed in full is split into words that must all occur. Bodo's address shares the
    // domain words but lacks "aylin", so e4 is no hit for it.
    const Fall faelle[] = {
        {"Özdemir", {"e3", "e2", "e1"}},
        {"ozdem", {"e3", "e2", "e1"}},
        {"aylin@firma.de", {"e3", "e2", "e1"}},
        {"kasse", {"e4"}},
        {"laden.de", {"e4"}},
        {"bodo brandt", {"e4", "e3", "e2"}},
        // The stored form's keys are no words of the mail.
        {"email", {}},
        {"name", {}},
        {"null", {}},
    };
    for (const auto& f : faelle) {
        EXPECT_EQ(ids(f.suche), f.treffer) << f.suche;
        // Fewer hits than the limit means rank drops none, so both orders must give the same list.
        EXPECT_EQ(ids(f.suche, {}, {}, 100, true), f.treffer) << f.suche;
    }
    // The list label shows the first recipient and the number of further ones, here one, even
    // though the index holds both names.
    EXPECT_EQ(zahl(s,
                   "SELECT count(*) FROM messages WHERE id = 'e2' AND empfaenger = 'Bodo Brandt, "
                   "+1'"),
              1);
    auto t = store_search_mail(s, "kasse", Suchbereich::alles(), {}, 10, false);
    ASSERT_TRUE(t);
    ASSERT_EQ(t->size(), 1u);
    EXPECT_EQ(t->front().ausschnitt,
              "Bodo Brandt bodo@firma.de, \x0ekasse\x0f@laden.de, Bodo Brandt bodo@firma…");

    // A Cc changed later moves the index with it.
    m("e3", {bo}, {});
    EXPECT_EQ(ids("Özdemir"), (std::vector<std::string>{"e2", "e1"}));
    EXPECT_TRUE(fts_stimmt(s));
}

// A prefix that starts many different words finds every mail holding one of them (diacritics
// folded), in rank and date order alike; the fast roads give the plain statement's answer.
TEST_F(FtsSuche, PraefixUeberVieleWoerter) {
    const std::vector<std::string> woerter = {"Produktion", "Prozess", "Programm", "process",
                                              "proposal",   "Probe",   "prüfen",   "Profil",
                                              "pro",        "Prosa",   "Prüfung",  "Abprozess"};
    // The folded start of each word, as the index compares it.
    const std::vector<std::string> gefaltet = {"produktion", "prozess", "programm", "process",
                                               "proposal",   "probe",   "prufen",   "profil",
                                               "pro",        "prosa",   "prufung",  "abprozess"};
    // For each mail, the indexes of the words it was given. The expected hits are worked out from
    // this, independent of the index.
    std::vector<std::vector<std::size_t>> inhalt;
    for (int i = 0; i < 400; ++i) {
        auto n = nachricht("p" + std::to_string(1000 + i), 1000 + i);
        std::vector<std::size_t> w;
        const auto k = static_cast<std::size_t>(i);
        // The two rules hand out words in different rhythms, so mails get none, one or two. For i
        // = 21 both apply: 21 % 12 = 9 puts "Prosa" in the subject, and 7 % 12 = 7 puts "Profil"
        // in the body.
        if (i % 7 == 0) w.push_back(k % woerter.size());
        if (i % 3 == 0) w.push_back((k / 3) % woerter.size());
        n.subject = "Angebot";
        n.body_text = "Text ohne Wort";
        if (!w.empty()) n.subject += " " + woerter[w.front()];
        if (w.size() > 1) n.body_text = "Text " + woerter[w.back()] + " und mehr";
        inhalt.push_back(std::move(w));
        speichern(n);
    }
    // "proz" must not find "Abprozess", since a prefix counts from the start of a word; "abp" does
    // find it.
    for (const std::string p : {"pro", "PRO", "proz", "Prüf", "prozess", "abp"}) {
        std::string klein;
        // tolower works byte by byte and cannot fold the umlaut, so that one prefix is replaced by
        // its folded form by hand.
        for (const char c : p == "Prüf" ? std::string("pruf") : p)
            klein += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Newest first: the mails holding a word that starts with the prefix.
        std::vector<std::string> erwartet;
        for (int i = 399; i >= 0; --i)
            if (std::ranges::any_of(inhalt[static_cast<std::size_t>(i)],
                                    [&](std::size_t w) { return gefaltet[w].starts_with(klein); }))
                erwartet.push_back("p" + std::to_string(1000 + i));
        // An empty expectation would let the comparisons below pass without showing anything.
        ASSERT_FALSE(erwartet.empty()) << p;
        // Compared before the list is cut, because the count covers all hits and not just the
        // first 40.
        EXPECT_EQ(*store_count_mail_search_hits(s, p, Suchbereich::alles(), {}),
                  static_cast<std::int64_t>(erwartet.size()))
            << p;
        // The min keeps resize from padding a shorter list with empty strings: "prozess" has just
        // 17 hits.
        erwartet.resize(std::min<std::size_t>(erwartet.size(), 40));
        EXPECT_EQ(ids(p, {}, {}, 40, true), erwartet) << p;
        for (bool nach_datum : {false, true}) {
            auto t = store_search_mail(s, p, Suchbereich::alles(), {}, 40, nach_datum);
            ASSERT_TRUE(t) << t.error().text();
            // Compares whole hits, not only ids, with a reference search given the same
            // expression, scope, limit and order. This also covers the rank order, for which no
            // expectation is computed here.
            EXPECT_EQ(*t, test::referenzsuche(s, *mail_fts_ausdruck(p), Suchbereich::alles(), {},
                                              40, nach_datum))
                << p;
        }
    }
}

// The check compares the index with its copy of the searched columns and, once no note waits,
// that copy with the message rows, so the tests above that rely on it can fail at all.
TEST_F(FtsSuche, IndexPruefungErkenntAbweichungen) {
    struct Fall {
        const char* name;
        const char* sql;
    };
    // Each case breaks one link in the chain from message row to copy to index. Dropping a trigger
    // first lets a row change unnoticed; rowid 999 belongs to no message, so an insert there
    // leaves one side without its partner. The last case leaves a note waiting that was never
    // applied.
    const Fall faelle[] = {
        {"Zeile ohne Trigger geaendert",
         "DROP TRIGGER volltext_neu; UPDATE messages SET subject = 'anders'"},
        {"Zeile ohne Trigger geloescht", "DROP TRIGGER volltext_weg; DELETE FROM messages"},
        {"Text ohne Trigger geaendert",
         "DROP TRIGGER koerper_neu; UPDATE message_bodies SET body_text = 'anders'"},
        {"Eintrag ohne Zeile", "INSERT INTO mail_fts (rowid, subject) VALUES (999, 'verwaist')"},
        {"Kopie ohne Eintrag", "INSERT INTO volltext.inhalt (rowid, subject) VALUES (999, 'x')"},
        {"Notiz nicht angewandt",
         "DROP TRIGGER temp.volltext_sofort; UPDATE messages SET subject = 'anders'"},
    };
    for (const auto& f : faelle) {
        // A new store for each case, as the damage done by one would make the check fail for the
        // next.
        Store frisch = speicher_mit_konten();
        ASSERT_TRUE(store_upsert_message(frisch, nachricht("m", 1)));
        // The check must hold before the damage, so that the failure afterwards can only come from
        // the statements of this case.
        EXPECT_TRUE(fts_stimmt(frisch)) << f.name;
        sql(frisch, f.sql);
        EXPECT_FALSE(fts_stimmt(frisch)) << f.name;
    }
}

}  // namespace
}  // namespace kelvo::store
