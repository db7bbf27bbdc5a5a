/*
 * Checks the message lists against an in-memory store: paging, order, previews, index texts, kept
 * counts and query plans. Most tests write rows through store_upsert_message and read them back
 * with store_messages_page. The broad write test compares each page with a plain count and
 * LIMIT/OFFSET query: referenz gives the expected page, neu the real one, and alles_vergleichen
 * runs both over several lists and page sizes after each kind of write. Order matters there, since
 * a page read just before leaves a key in the store that the next page may start from. The
 * migration tests build an old schema by hand and let store_prepare_connection bring it up to
 * date.
 */
#include "store/mail/seiten.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <tuple>

#include "core/base64url.hpp"

#include "store/konten.hpp"
#include "store/mail/einbettung.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/ordner.hpp"
#include "store/schema.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using test::nachricht;
using test::speicher_mit_konten;
using test::sql;

// A standard account's id for `uid`, as its provider writes it.
std::string imap_kennung(std::uint32_t uid) {
    // The id is base64url over a JSON object whose "uid" is a bare number; store_mail_uid reads
    // that number back, so changing this shape changes how the mails sort among ties.
    return core::base64url_kodieren(R"({"folder":"INBOX","validity":7,"uid":)" +
                                    std::to_string(uid) + R"(,"server":"f"})");
}

// Takes its own copy of the message and stores the Date as decimal text in milliseconds, the form
// store_kopfdatum parses. A message that does not go through here has no Date unless the test adds
// one.
core::Message mit_datum(core::Message m, std::int64_t datum_ms) {
    m.extensions[std::string(core::kKopfdatumErweiterung)] = std::to_string(datum_ms);
    return m;
}

TEST(Seiten, SeiteMitGesamtzahl) {
    auto s = speicher_mit_konten();
    // Every message has its own time, 5000 to 5119, so time alone settles the order and m1119
    // comes first.
    for (int i = 0; i < 120; ++i)
        ASSERT_TRUE(store_upsert_message(s, nachricht("m" + std::to_string(1000 + i), 5000 + i)));
    // Older than everything else and in another folder: it must not count for the inbox, yet must
    // close the account's list.
    ASSERT_TRUE(store_upsert_message(s, nachricht("anderswo", 1, "archiv")));
    struct Fall {
        std::uint32_t limit, offset;
        std::size_t zeilen;
        const char* erste;
    };
    // Offset 100 of 120 leaves 20 rows, starting at m1119 less 100, m1019. An offset past the end
    // and a limit of 0 both give no rows, but the total stays 120.
    const Fall faelle[] = {
        {50, 0, 50, "m1119"}, {50, 100, 20, "m1019"}, {50, 150, 0, ""}, {0, 0, 0, ""}};
    for (const auto& f : faelle) {
        auto p = store_messages_page(s, "a", std::string("inbox"), f.limit, f.offset);
        ASSERT_TRUE(p) << p.error().text();
        EXPECT_EQ(p->total, 120);
        ASSERT_EQ(p->rows.size(), f.zeilen) << f.offset;
        // front() on an empty vector is undefined, so the first id is compared only where rows are
        // expected.
        if (f.zeilen) {
            EXPECT_EQ(p->rows.front().id, f.erste);
        }
    }
    // The limit of 200 exceeds the 121 messages, so the page runs to the end of the account and
    // its last row is the oldest message.
    auto konto = store_messages_page(s, "a", std::nullopt, 200, 0);
    EXPECT_EQ(konto->total, 121);
    EXPECT_EQ(konto->rows.back().id, "anderswo");
    EXPECT_EQ(store_messages_page(s, "b", std::nullopt, 10, 0)->total, 0);
}

// The newest receipt of a folder up to a bound: the bound itself counts, other folders and
// accounts do not.
TEST(Seiten, NeuesteAnkunftBisZurGrenze) {
    auto s = speicher_mit_konten();
    // The first entry names the tuple type and the bare braces after it are converted to it, so it
    // has to stay first and spelled out.
    for (const auto& [id, zeit, ordner] : {std::tuple{"m1", 1000, "inbox"},
                                           {"m2", 2000, "inbox"},
                                           {"m3", 3000, "inbox"},
                                           {"spaeter", 2500, "archiv"}})
        ASSERT_TRUE(store_upsert_message(s, nachricht(id, zeit, ordner)));
    // With the bound 2999 the inbox answers 2000, because m3 came at 3000; an answer of 2500 would
    // mean that the archive's message leaked in. The bound 999 lies below the oldest message and
    // gives none, which is not an error.
    const struct {
        const char* konto;
        const char* ordner;
        std::int64_t bis;
        std::optional<std::int64_t> erwartet;
    } faelle[] = {
        {"a", "inbox", std::numeric_limits<std::int64_t>::max(), 3000},
        {"a", "inbox", 2999, 2000},
        {"a", "inbox", 2000, 2000},
        {"a", "inbox", 999, std::nullopt},
        {"a", "archiv", 2999, 2500},
        {"a", "leer", 5000, std::nullopt},
        {"b", "inbox", 5000, std::nullopt},
    };
    for (const auto& f : faelle) {
        auto n = store_newest_received_at(s, f.konto, f.ordner, f.bis);
        ASSERT_TRUE(n) << n.error().text();
        EXPECT_EQ(*n, f.erwartet) << f.konto << " " << f.ordner << " " << f.bis;
    }
}

TEST(Seiten, GleicheZeitOrdnetNachIdAbsteigendOhneLueckenUndDoppel) {
    auto s = speicher_mit_konten();
    // Written out of order, so neither the order of insertion nor its reverse can pass for the
    // order by id.
    for (auto id : {"a", "c", "b", "e", "d"})
        ASSERT_TRUE(store_upsert_message(s, nachricht(id, 7)));
    std::vector<std::string> gesehen;
    // The offsets 0, 2 and 4 give the pages e d, c b and a. All five share one time, so a page
    // boundary falls inside the tie twice.
    for (std::uint32_t off = 0; off < 5; off += 2) {
        auto seite = store_messages_page(s, "a", std::string("inbox"), 2, off);
        for (auto& r : seite->rows) gesehen.push_back(r.id);
    }
    EXPECT_EQ(gesehen, (std::vector<std::string>{"e", "d", "c", "b", "a"}));
}

TEST(Seiten, ListenformKuerztDenTextUndLaesstHtmlWeg) {
    auto s = speicher_mit_konten();
    auto m = nachricht("m", 1);
    std::string lang;
    for (int i = 0; i < 200; ++i) lang += "ä";  // 160 characters are 320 bytes
    m.body_text = lang;
    m.body_html = "<b>x</b>";
    ASSERT_TRUE(store_upsert_message(s, m));
    auto liste = store_list_folder_messages(s, "a", "inbox", 10);
    ASSERT_TRUE(liste);
    ASSERT_EQ(liste->size(), 1u);
    // 160 characters of two bytes each make 320 bytes: the cut counts characters, and a cut at 160
    // bytes would show here as half the size.
    EXPECT_EQ(liste->front().body_text->size(), 320u);
    EXPECT_EQ(liste->front().body_html, std::nullopt);
    auto voll = store_list_recent_messages_full(s, "a", 10);
    EXPECT_EQ(voll->front().body_text, lang);
    EXPECT_EQ(voll->front().body_html, "<b>x</b>");
    EXPECT_EQ(store_list_recent_messages(s, "a", 10)->front().body_text->size(), 320u);
    EXPECT_TRUE(store_list_recent_messages(s, "a", 0)->empty());
}

// The page reads its previews from the bodies' first bytes: the same as the
// list form's substr for every kind of body, short, long and missing.
TEST(Seiten, SeitenvorschauGleichtDerListenform) {
    auto s = speicher_mit_konten();
    std::string lang;
    for (int i = 0; i < 2000; ++i) lang += "Größe " + std::to_string(i) + " ";
    // The last text is malformed on purpose: one lead byte with 700 continuation bytes. SQLite's
    // substr skips continuation bytes when it counts, so all 701 bytes are one character, and a
    // preview cut from a fixed number of first bytes would differ. A missing body must also stay
    // distinct from an empty one.
    const std::vector<std::optional<std::string>> texte = {
        std::nullopt, "",
        "kurz",       std::string(160, 'x') + "y",
        lang,         "\xC3" + std::string(700, '\x80')};
    // The times rise with the index, so the list runs from m5 down to m0.
    for (std::size_t i = 0; i < texte.size(); ++i) {
        auto m = nachricht("m" + std::to_string(i), 100 + static_cast<std::int64_t>(i));
        m.body_text = texte[i];
        ASSERT_TRUE(store_upsert_message(s, m));
    }
    auto liste = store_list_folder_messages(s, "a", "inbox", 50);
    ASSERT_TRUE(liste);
    // All messages lie in the inbox, so the folder's page and the whole account's page must both
    // equal the same list.
    for (const auto& ordner : {std::optional<std::string>("inbox"), std::optional<std::string>()}) {
        auto seite = store_messages_page(s, "a", ordner, 50, 0);
        ASSERT_TRUE(seite) << seite.error().text();
        EXPECT_EQ(seite->rows, *liste);
    }
    // A deep page takes the same way.
    auto tief = store_messages_page(s, "a", std::string("inbox"), 2, 3);
    ASSERT_TRUE(tief);
    ASSERT_EQ(tief->rows.size(), 2u);
    // Places 3 and 4 of m5 to m0 are m2, the short body, and m1, the empty one.
    EXPECT_EQ(tief->rows[0], (*liste)[3]);
    EXPECT_EQ(tief->rows[1], (*liste)[4]);
}

TEST(Seiten, TexteNachIds) {
    auto s = speicher_mit_konten();
    std::vector<std::string> ids;
    for (int i = 0; i < 1000; ++i) {
        auto m = nachricht(std::to_string(i), i);
        // An empty name and a missing one must both fall back to the address as the label; the
        // message after these two has no body and must read as "".
        if (i == 1) m.from.name = "";
        if (i == 2) m.from.name = std::nullopt;
        if (i == 3) m.body_text = std::nullopt;
        ASSERT_TRUE(store_upsert_message(s, m));
        ids.push_back(std::to_string(i));
    }
    ids.push_back("fehlt");
    ids.push_back("999");  // twice in the last chunk: one row
    ids.push_back("5");    // again in another chunk: a second row
    auto texte = store_get_message_texts_by_ids(s, "a", ids);
    ASSERT_TRUE(texte) << texte.error().text();
    // The 1003 ids go out in chunks of 400, 400 and 203. The unknown id and the second "999" add
    // no row, while the repeated "5" adds one to the 1000 messages: 1001.
    EXPECT_EQ(texte->size(), 1001u);
    // Gives the first row with the id and dereferences the result unchecked, so it may be called
    // only with ids that are in the answer.
    auto finde = [&](const std::string& id) {
        return *std::find_if(texte->begin(), texte->end(), [&](auto& t) { return t.id == id; });
    };
    EXPECT_EQ(finde("0").from_label, "Absender");
    EXPECT_EQ(finde("1").from_label, "absender@x.de");
    EXPECT_EQ(finde("2").from_label, "absender@x.de");
    EXPECT_EQ(finde("3").body_text, "");
    EXPECT_EQ(finde("4"), (MailText{"4", "inbox", "Betreff 4", "Text von 4", "Absender", 4}));
    EXPECT_TRUE(store_get_message_texts_by_ids(s, "b", ids)->empty());

    // The queue's keys carry the account. The entry for b/997 must not mark account a's message
    // 997, which has the same id.
    ASSERT_TRUE(store_enqueue_embedding(s, "a/998", "a", "t", 1));
    ASSERT_TRUE(store_enqueue_embedding(s, "b/997", "b", "t", 1));
    auto neueste = store_list_recent_message_heads(s, "a", 3);
    ASSERT_TRUE(neueste) << neueste.error().text();
    EXPECT_EQ(*neueste,
              (std::vector<Mailkopf>{
                  {"999", "inbox", false}, {"998", "inbox", true}, {"997", "inbox", false}}));
}

// --- pages from kept counts and keys, against the plain statements ----------

struct Referenzseite {
    // Ids in list order, and the count of the whole filter rather than of this page; both ways of
    // reading are reduced to this form to be compared.
    std::vector<std::string> ids;
    std::int64_t total = 0;
    friend bool operator==(const Referenzseite&, const Referenzseite&) = default;
};

// Lets GoogleTest print a failed comparison as "total: id id …" instead of raw bytes. It has to be
// in the type's own namespace to be found.
std::ostream& operator<<(std::ostream& os, const Referenzseite& r) {
    os << r.total << ":";
    for (const auto& id : r.ids) os << " " << id;
    return os;
}

// The page exactly as the plain statements give it: a full count, then
// LIMIT and OFFSET over the whole order.
Referenzseite referenz(Store& s, const std::string& konto, const std::optional<std::string>& ordner,
                       std::uint32_t limit, std::uint32_t offset) {
    // One condition text serves both the count and the page, so the two cannot differ in which
    // rows they cover.
    const std::string bereich =
        "account='" + konto + "'" + (ordner ? " AND folder='" + *ordner + "'" : std::string());
    Referenzseite r;
    r.total = test::zahl(s, "SELECT count(*) FROM messages WHERE " + bereich);
    auto a = s.db().vorbereiten_einmalig("SELECT id FROM messages WHERE " + bereich +
                                         " ORDER BY " KELVO_NEUESTE_ZUERST " LIMIT ?1 OFFSET ?2");
    // EXPECT rather than ASSERT, here and in neu: a fatal GoogleTest assertion returns without a
    // value, which does not compile in a function that returns one.
    EXPECT_TRUE(a);
    auto ids = a->binden(limit, offset).alle([](const Zeile& z) { return z.text(0); });
    EXPECT_TRUE(ids);
    r.ids = *ids;
    return r;
}

Referenzseite neu(Store& s, const std::string& konto, const std::optional<std::string>& ordner,
                  std::uint32_t limit, std::uint32_t offset) {
    auto p = store_messages_page(s, konto, ordner, limit, offset);
    EXPECT_TRUE(p) << p.error().text();
    Referenzseite r;
    // The failure is already recorded above; the empty page only lets the caller go on without
    // dereferencing an error.
    if (!p) return r;
    r.total = p->total;
    for (const auto& z : p->rows) r.ids.push_back(z.id);
    return r;
}

// Pages forward as the list does (each page right after the one before),
// jumps back and deep, and compares every page and the kept counts.
void alles_vergleichen(Store& s, const std::string& schritt) {
    // The ASSERTs below leave only this function, not the test that called it, so the trace text
    // is what tells which step a failure belongs to.
    SCOPED_TRACE(schritt);
    // Kept rows with a count of 0 are left out, because GROUP BY yields no group for a folder
    // without messages. Both sides are ordered the same way, so the joined texts can be compared
    // directly.
    EXPECT_EQ(test::text(s,
                         "SELECT group_concat(z, ' ') FROM (SELECT account || '/' || folder "
                         "|| '=' || anzahl || '/' || ungelesen AS z FROM ordner_bestand "
                         "WHERE anzahl <> 0 ORDER BY account, folder)"),
              test::text(s,
                         "SELECT group_concat(z, ' ') FROM (SELECT account || '/' || folder "
                         "|| '=' || count(*) || '/' || sum(is_read = 0) AS z FROM messages "
                         "GROUP BY account, folder ORDER BY account, folder)"));
    // Also covers the rows the comparison above leaves out: an emptied folder with one unread
    // message still counted has ungelesen 1 over anzahl 0.
    EXPECT_EQ(test::zahl(s,
                         "SELECT count(*) FROM ordner_bestand WHERE anzahl < 0 OR ungelesen < "
                         "0 OR ungelesen > anzahl"),
              0);
    const std::vector<std::pair<std::string, std::optional<std::string>>> listen = {
        {"a", "inbox"}, {"a", "archiv"}, {"a", std::nullopt}, {"b", "inbox"}, {"b", std::nullopt}};
    for (const auto& [konto, ordner] : listen) {
        SCOPED_TRACE(konto + "/" + ordner.value_or("*"));
        // Stepping by the limit makes each page begin where the one before ended, the case in
        // which a kept key can be used.
        for (std::uint32_t limit : {1u, 7u, 50u}) {
            for (std::uint32_t off = 0; off <= 130; off += limit)
                ASSERT_EQ(neu(s, konto, ordner, limit, off), referenz(s, konto, ordner, limit, off))
                    << "limit " << limit << " offset " << off;
        }
        // The order of these pairs matters: a jump to 55 with no page before it, a step back to 3,
        // an empty limit, an offset past the end, then forward from the start and the same page
        // twice.
        for (auto [limit, off] : std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                 {10, 55}, {10, 3}, {0, 20}, {5, 999}, {3, 0}, {3, 3}, {3, 3}})
            ASSERT_EQ(neu(s, konto, ordner, limit, off), referenz(s, konto, ordner, limit, off))
                << "limit " << limit << " offset " << off;
    }
}

// Every kind of write keeps the counts and the pages exact: the sync's
// upserts (new, moved, re-dated), single and bulk deletes, folder and account
// removal, and rows written by plain SQL as a build without the counts does.
TEST(Seiten, GezaehlteSeitenGleichenDenEinfachenAnweisungen) {
    auto s = speicher_mit_konten();
    // Ties: three messages share each received_at.
    for (int i = 0; i < 90; ++i) {
        // Integer division: i0, i1 and i2 all get 1000. The r messages use the same times, so six
        // messages of the account share each one, five of them in the inbox at 1000.
        ASSERT_TRUE(store_upsert_message(s, nachricht("i" + std::to_string(i), 1000 + i / 3)));
        auto r = nachricht("r" + std::to_string(i), 1000 + i / 3, i % 2 ? "archiv" : "inbox");
        // Every third r message is read, so the unread count differs from the total and a mix-up
        // of the two shows.
        r.is_read = i % 3 == 0;
        ASSERT_TRUE(store_upsert_message(s, r));
    }
    for (int i = 0; i < 40; ++i)
        ASSERT_TRUE(store_upsert_message(
            s, nachricht("b" + std::to_string(i), 1000 + i % 5, "inbox", "b")));
    // Ties that the Date header and the UID break.
    for (std::uint32_t uid = 1; uid <= 12; ++uid)
        ASSERT_TRUE(store_upsert_message(
            s, mit_datum(nachricht(imap_kennung(uid), 1000 + uid % 2), 100 * (uid % 3))));
    alles_vergleichen(s, "Anfang");

    // A new Date moves a mail among its tie while the page before holds a key.
    ASSERT_TRUE(store_messages_page(s, "a", std::string("inbox"), 7, 0));
    // UID 4 arrived at 1000 with the Date 100. The new Date 999 is the highest among the mails of
    // that time, so the mail changes its place while its time, folder and the counts stay as they
    // were.
    ASSERT_TRUE(store_upsert_message(s, mit_datum(nachricht(imap_kennung(4), 1000), 999)));
    EXPECT_EQ(neu(s, "a", "inbox", 7, 7), referenz(s, "a", "inbox", 7, 7));
    alles_vergleichen(s, "neues Datum");

    // The page before was just read: now the list changes under its key.
    ASSERT_TRUE(store_messages_page(s, "a", std::string("inbox"), 50, 0));
    // The new mail goes to the front and moves every row back by one. The last row of the page
    // just read now stands at place 50, so reading on from its key would skip it.
    ASSERT_TRUE(store_upsert_message(s, nachricht("neuer", 5000)));
    EXPECT_EQ(neu(s, "a", "inbox", 50, 50), referenz(s, "a", "inbox", 50, 50));
    alles_vergleichen(s, "neue Nachricht");

    // i5 already has the time 1001 (1000 + 5 / 3), so the folder changes but not the time: one
    // folder's counts must fall and the other's rise.
    auto verschoben = nachricht("i5", 1001, "archiv");
    verschoben.is_read = true;
    ASSERT_TRUE(store_upsert_message(s, verschoben));
    alles_vergleichen(s, "verschoben");

    // From 1002 down to 999, below every other time in the account, so the mail goes to the very
    // end of its list.
    auto umdatiert = nachricht("i7", 999);
    ASSERT_TRUE(store_upsert_message(s, umdatiert));
    alles_vergleichen(s, "umdatiert");

    ASSERT_TRUE(store_set_message_read(s, "a", "i8", true));
    // r8 starts unread, since 8 % 3 is 2. Marked read and then unread again, it must leave the
    // unread count where it was.
    ASSERT_TRUE(store_set_message_read(s, "a", "r8", true));
    ASSERT_TRUE(store_set_message_read(s, "a", "r8", false));
    ASSERT_TRUE(store_set_message_read(s, "a", "r10", true));
    ASSERT_TRUE(store_delete_message(s, "a", "i9"));
    alles_vergleichen(s, "gelesen und geloescht");

    // One call takes rows out of both folders, so the counts must fall by the number of rows and
    // not by one per call.
    ASSERT_TRUE(store_delete_messages_before(s, "a", 1003));
    alles_vergleichen(s, "Aufbewahrung");

    const std::string archiv[] = {"archiv"};
    ASSERT_TRUE(store_delete_folders(s, "a", archiv, archiv));
    alles_vergleichen(s, "Ordner entfernt");

    // These statements bypass the store's functions, and alles_vergleichen looks at ordner_bestand
    // before it asks for any page, so the counts must already have followed the plain SQL. They
    // cover a changed id, a move together with a read mark, new times, several rows in one update,
    // and a delete.
    test::sql(
        s,
        "INSERT INTO messages (id, account, folder, thread, from_email, received_at) VALUES "
        "('alt1', 'a', 'inbox', 't', 'x@y', 1010), ('alt2', 'a', 'archiv', 't', 'x@y', 1010);"
        "UPDATE messages SET id = 'i99' WHERE account = 'a' AND id = 'i20';"
        "UPDATE messages SET folder = 'archiv', is_read = 1 WHERE account = 'a' AND id = 'i21';"
        "UPDATE messages SET is_read = 1 WHERE account = 'a' AND id IN ('i24', 'i25');"
        "UPDATE messages SET is_read = 0, received_at = 1020 WHERE id = 'i24';"
        "UPDATE messages SET received_at = 0, subject = '' WHERE account = 'a' AND id = 'i22';"
        "DELETE FROM messages WHERE account = 'a' AND id = 'i23';");
    alles_vergleichen(s, "einfaches SQL");

    ASSERT_TRUE(store_delete_account(s, "b"));
    alles_vergleichen(s, "Konto entfernt");
    ASSERT_TRUE(store_clear_account_data(s, "a"));
    alles_vergleichen(s, "Kontodaten geleert");
}

// A page read inside a transaction that is rolled back leaves no key behind:
// the next write brings the folder's stamp to the same value with other rows.
TEST(Seiten, KeinSchluesselAusEinerZurueckgerolltenTransaktion) {
    auto s = speicher_mit_konten();
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(store_upsert_message(s, nachricht("m" + std::to_string(i), 100 + i)));
    // Inside the transaction "weg" stands first, so the first ten rows end at m11.
    test::sql(s, "BEGIN");
    ASSERT_TRUE(store_upsert_message(s, nachricht("weg", 1000)));
    ASSERT_TRUE(store_messages_page(s, "a", std::string("inbox"), 5, 0));
    ASSERT_TRUE(store_messages_page(s, "a", std::string("inbox"), 5, 5));
    test::sql(s, "ROLLBACK");
    ASSERT_TRUE(store_upsert_message(s, nachricht("alt", 50)));
    // Without "weg", place 10 belongs to m9 (m19 less 10). A key kept from the rolled-back pages
    // would go on after m11 and begin wrongly with m10.
    EXPECT_EQ(neu(s, "a", "inbox", 5, 10), referenz(s, "a", "inbox", 5, 10));
}

// A file migrated with messages in it starts with exact counts.
TEST(Seiten, MigrationZaehltVorhandeneNachrichten) {
    auto v = Verbindung::oeffnen(":memory:");
    ASSERT_TRUE(v);
    // Applies only the first 30 migrations and then sets user_version to match, so that
    // store_prepare_connection runs the rest over the rows inserted below.
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(v->stapel(STORE_MIGRATIONS[static_cast<std::size_t>(i)]));
    ASSERT_TRUE(v->stapel(
        "PRAGMA user_version = 30;"
        "INSERT INTO accounts VALUES ('a', 'A', 'a@x', 'graph');"
        "INSERT INTO messages (id, account, folder, thread, from_email, received_at) VALUES "
        "('m1', 'a', 'inbox', 't', 'x@y', 1), ('m2', 'a', 'inbox', 't', 'x@y', 2),"
        "('m3', 'a', 'archiv', 't', 'x@y', 3);"));
    auto s = store_prepare_connection(std::move(*v), false);
    ASSERT_TRUE(s) << s.error().text();
    // These rows were in the file before the later migrations ran, so the totals 2 and 3 can come
    // only from counting what was already there.
    EXPECT_EQ(neu(*s, "a", "inbox", 10, 0), (Referenzseite{{"m2", "m1"}, 2}));
    EXPECT_EQ(neu(*s, "a", std::nullopt, 10, 1), (Referenzseite{{"m2", "m1"}, 3}));
}

// Mails of one arrival second: the Date header decides, then the UID as a
// number (30 after 9, not before it as text), then the id; a mail without a
// Date comes last. Every page size, read on from the page before or found
// afresh in the index, gives the same list without gaps or repeats.
TEST(Seiten, GleicheSekundeNachDatumDannUidDannId) {
    auto s = speicher_mit_konten();
    // Its Date is the smallest known one, yet it must come first: the time of arrival outranks the
    // Date.
    ASSERT_TRUE(store_upsert_message(s, mit_datum(nachricht("neuer", 5001), 0)));
    ASSERT_TRUE(store_upsert_message(s, nachricht("ohne-datum", 5000)));
    ASSERT_TRUE(store_upsert_message(s, mit_datum(nachricht("j-a", 5000), 200)));
    for (std::uint32_t uid : {9u, 30u, 3u})
        ASSERT_TRUE(store_upsert_message(s, mit_datum(nachricht(imap_kennung(uid), 5000), 200)));
    ASSERT_TRUE(store_upsert_message(s, mit_datum(nachricht("j-b", 5000), 200)));
    ASSERT_TRUE(store_upsert_message(s, mit_datum(nachricht("spaeter", 5000), 300)));
    ASSERT_TRUE(store_upsert_message(s, nachricht("aelter", 4999)));
    // Within second 5000 the Date 300 comes first. Among those with 200 the UIDs run 30, 9, 3; the
    // j- ids hold no UID and count as 0, so they follow, by id descending. The mail without a Date
    // closes the second.
    const std::vector<std::string> erwartet = {"neuer",         "spaeter",       imap_kennung(30),
                                               imap_kennung(9), imap_kennung(3), "j-b",
                                               "j-a",           "ohne-datum",    "aelter"};
    for (const auto& ordner : {std::optional<std::string>("inbox"), std::optional<std::string>()}) {
        for (std::uint32_t limit : {1u, 2u, 4u}) {
            for (const bool frisch : {false, true}) {
                std::vector<std::string> gesehen;
                // Goes one page beyond the end: with a limit of 4 the offsets are 0, 4, 8 and 12,
                // and the last must add nothing.
                for (std::uint32_t off = 0; off < erwartet.size() + limit; off += limit) {
                    // Drops the kept keys before each page, so its start has to be found in the
                    // index again; without this, pages after the first may go on from the key of
                    // the one before.
                    if (frisch) s.seitenanker().clear();
                    for (auto& z : neu(s, "a", ordner, limit, off).ids) gesehen.push_back(z);
                }
                EXPECT_EQ(gesehen, erwartet)
                    << ordner.value_or("*") << " limit " << limit << (frisch ? " frisch" : "");
            }
        }
    }
}

// Every page statement walks its page index in the list's order: no sort of
// the folder, also for the key of a deep page.
TEST(Seiten, SeitenanweisungenLaufenUeberDenSeitenindex) {
    auto s = speicher_mit_konten();
    for (const bool mit_ordner : {true, false}) {
        const auto& sql = detail::seiten_sql(mit_ordner);
        const char* index = mit_ordner ? "idx_messages_ordner_seite" : "idx_messages_konto_seite";
        for (const auto anweisung :
             {sql.erste, sql.danach, sql.schluessel_bei, sql.zeilen_erste, sql.zeilen_danach}) {
            // SQLite only explains the statement here and does not run it, so its parameters need
            // no values. Column 3 holds the readable text of each step.
            auto a = s.db().vorbereiten_einmalig("EXPLAIN QUERY PLAN " + std::string(anweisung));
            ASSERT_TRUE(a) << a.error().text();
            auto plan = a->alle([](const Zeile& z) { return z.text(3); });
            ASSERT_TRUE(plan);
            std::string text;
            for (const auto& zeile : *plan) text += zeile + "\n";
            EXPECT_NE(text.find(index), std::string::npos) << anweisung << "\n" << text;
            // SQLite names a TEMP B-TREE in the plan when it has to sort, which would make the
            // cost of a page grow with the size of the folder.
            EXPECT_EQ(text.find("TEMP B-TREE"), std::string::npos) << anweisung << "\n" << text;
        }
        // The rows' places for the read-ahead come from the index alone, not from the rows.
        for (const auto anweisung : {sql.zeilen_erste, sql.zeilen_danach}) {
            auto a = s.db().vorbereiten_einmalig("EXPLAIN QUERY PLAN " + std::string(anweisung));
            ASSERT_TRUE(a);
            auto plan = a->alle([](const Zeile& z) { return z.text(3); });
            ASSERT_TRUE(plan && !plan->empty());
            // COVERING INDEX means that the table's rows are not touched at all.
            EXPECT_NE(plan->front().find("COVERING INDEX"), std::string::npos) << anweisung << "\n"
                                                                               << plan->front();
        }
    }
}

TEST(Seiten, UidAusDerKennungUndDatumAusDerErweiterung) {
    struct Uidfall {
        const char* name;
        std::string id;
        std::int64_t uid;
    };
    // 0 stands for no UID. The largest 32-bit value must come back positive, hence the 64-bit
    // result. The cut id decodes to JSON that breaks off inside the folder's name, and a "uid"
    // given as text instead of a number does not count.
    const Uidfall uids[] = {
        {"standard", imap_kennung(30), 30},
        {"groesste", imap_kennung(4294967295u), 4294967295},
        {"jmap", "Mf00b8a1c2", 0},
        {"graph", "AAMkADAwATM0MDAAMS1iNTcwLWI2NTEtMDACLTAwCgBGAAAD", 0},
        {"ews_base64", "AAMkAGI2TG93AAA=", 0},
        {"abgeschnitten", imap_kennung(30).substr(0, 20), 0},
        {"fremdes_json", core::base64url_kodieren(R"({"folder":"INBOX","uid":"30"})"), 0},
        {"leer", "", 0},
    };
    for (const auto& f : uids) EXPECT_EQ(store_mail_uid(f.id), f.uid) << f.name;

    struct Datumfall {
        const char* name;
        std::optional<std::string> wert;
        std::int64_t kopf_datum;
    };
    // A number before 1970 is a valid Date. Trailing characters spoil the whole value, so "12x" is
    // not read as 12, and a number beyond 64 bits becomes unknown instead of wrapping or being
    // clamped.
    const Datumfall daten[] = {
        {"fehlt", std::nullopt, kKopfdatumUnbekannt},
        {"ms", "1709287200000", 1709287200000},
        {"vor_1970", "-1000", -1000},
        {"kein_zahltext", "12x", kKopfdatumUnbekannt},
        {"leer", "", kKopfdatumUnbekannt},
        {"zu_gross", "99999999999999999999", kKopfdatumUnbekannt},
    };
    for (const auto& f : daten) {
        core::Extensions e;
        // The entry is set only where the case has a value, which keeps a missing extension apart
        // from an empty one.
        if (f.wert) e[std::string(core::kKopfdatumErweiterung)] = *f.wert;
        EXPECT_EQ(store_kopfdatum(e), f.kopf_datum) << f.name;
    }
}

// Stored mail kept no header: after the migration its UID comes from its id
// and its Date is unknown, and it lists after a mail stored with one.
TEST(Seiten, MigrationHoltDieUidAusDerKennung) {
    auto v = Verbindung::oeffnen(":memory:");
    ASSERT_TRUE(v);
    for (int i = 0; i < 35; ++i)
        ASSERT_TRUE(v->stapel(STORE_MIGRATIONS[static_cast<std::size_t>(i)]));
    std::string werte;
    // Each id becomes one VALUES row, with a comma before all but the first. All share the time
    // 7000, so only the later sort keys can order them.
    for (const auto& id : {imap_kennung(9), imap_kennung(30), imap_kennung(3), std::string("j-x")})
        werte += std::string(werte.empty() ? "" : ",") + "('" + id +
                 "', 'a', 'inbox', 't', 'x@y', 7000)";
    ASSERT_TRUE(
        v->stapel("PRAGMA user_version = 35;"
                  "INSERT INTO accounts VALUES ('a', 'A', 'a@x', 'imap');"
                  "INSERT INTO messages (id, account, folder, thread, from_email, "
                  "received_at) VALUES " +
                  werte + ";"));
    // The block ends the statement's life before the connection it was prepared on is moved into
    // the store.
    std::int64_t stand_vorher = 0;
    {
        auto a = v->vorbereiten("SELECT stand FROM ordner_bestand WHERE folder = 'inbox'");
        ASSERT_TRUE(a);
        auto r = a->erste([](const Zeile& z) { return z.i64(0); });
        // Two checks: the read succeeded, and it found a row.
        ASSERT_TRUE(r && *r);
        stand_vorher = **r;
    }
    auto s = store_prepare_connection(std::move(*v), false);
    ASSERT_TRUE(s) << s.error().text();
    // The migration can reorder ties without changing any count. The stamp has to rise, since a
    // key is used for as long as the stamp it was taken under stays the same.
    EXPECT_GT(test::zahl(*s, "SELECT stand FROM ordner_bestand WHERE folder = 'inbox'"),
              stand_vorher);
    // The long number is the smallest 64-bit integer, the stored mark for an unknown Date. Each
    // pair reads UID, then 1 where the Date is unknown; "0:1" is j-x, whose id holds no UID.
    EXPECT_EQ(test::text(*s,
                         "SELECT group_concat(uid || ':' || (kopf_datum = "
                         "-9223372036854775808), ' ') FROM (SELECT uid, kopf_datum FROM "
                         "messages ORDER BY uid)"),
              "0:1 3:1 9:1 30:1");
    // The Date 1 is tiny but known, so it beats the unknown mark. The id holds no UID, so nothing
    // but the Date can bring this mail ahead of UID 30.
    ASSERT_TRUE(store_upsert_message(*s, mit_datum(nachricht("mit-datum", 7000), 1)));
    EXPECT_EQ(neu(*s, "a", "inbox", 10, 0),
              (Referenzseite{
                  {"mit-datum", imap_kennung(30), imap_kennung(9), imap_kennung(3), "j-x"}, 5}));
}

}  // namespace
}  // namespace kelvo::store
