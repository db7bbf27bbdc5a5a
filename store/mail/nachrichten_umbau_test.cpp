// The steps that write `messages` anew, with the list columns ahead of the bodies and then
// with the bodies in a table of their own: an old store keeps every mail under its rowid, its
// search and its lists, and a step killed halfway leaves the old file as it was. A body stored
// after its row is found, also in a store from before that was noted.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/testdata/testordner.hpp"
#include "store/mail/fts_suche.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/seiten.hpp"
#include "store/mail/test_volltext.hpp"
#include "store/mail/volltext.hpp"
#include "store/schema.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using test::fts_stimmt;
using test::gefunden;
using test::nachricht;
using test::nachziehen;
using test::sql;
using test::zahl;

constexpr int kVorher = 45;

// Every stored column and the computed recipients, one line a row in rowid order.
constexpr std::string_view kAllesSql =
    "SELECT group_concat(z, char(10)) FROM (SELECT quote(rowid) || '|' || quote(id) || '|' || "
    "quote(account) || '|' || quote(folder) || '|' || quote(thread) || '|' || "
    "quote(from_email) || '|' || quote(from_name) || '|' || quote(subject) || '|' || "
    "quote(received_at) || '|' || quote(is_read) || '|' || quote(is_flagged) || '|' || "
    "quote(body_text) || '|' || quote(body_html) || '|' || quote(extensions) || '|' || "
    "quote(empfaenger) || '|' || quote(has_attachments) || '|' || quote(antwort) || '|' || "
    "quote(anlass_art) || '|' || quote(anlass_start) || '|' || quote(anlass_ende) || '|' || "
    "quote(anlass_ort) || '|' || quote(an_liste) || '|' || quote(cc_liste) || '|' || "
    "quote(kategorien) || '|' || quote(anhaenge) || '|' || quote(einladung_art) || '|' || "
    "quote(einladung_zusage) || '|' || quote(kopf_datum) || '|' || quote(uid) || '|' || "
    "quote(empfaenger_alle) AS z FROM {} ORDER BY rowid)";

// Hits with their snippets, scores and recipients' highlights, read through the index.
constexpr std::string_view kTrefferSql =
    "SELECT group_concat(z, char(10)) FROM (SELECT rowid || '|' || snippet(mail_fts, -1, '[', "
    "']', '…', 8) || '|' || highlight(mail_fts, 3, '[', ']') || '|' || round(bm25(mail_fts), 6) "
    "AS z FROM mail_fts WHERE mail_fts MATCH ?1 ORDER BY rowid)";

// A folder's list in its order: id, subject and the first 160 characters of the text body.
constexpr std::string_view kListeSql =
    "SELECT group_concat(z, char(10)) FROM (SELECT id || '|' || subject || '|' || "
    "coalesce({}, '') || '|' || kategorien AS z FROM {} WHERE account = 'a' AND folder = ?1 "
    "ORDER BY " KELVO_NEUESTE_ZUERST ")";

constexpr const char* kSuchen[] = {"wort17", "körper", "özdemir", "kasse", "betreff wort2*"};

// `sql` with each {} replaced by the next of `teile`.
std::string einsetzen(std::string_view sql, std::initializer_list<std::string_view> teile) {
    std::string aus(sql);
    std::size_t ab = 0;
    for (auto t : teile) {
        ab = aus.find("{}", ab);
        aus.replace(ab, 2, t);
        ab += t.size();
    }
    return aus;
}

std::string wert(Verbindung& v, std::string_view sql, std::string_view parameter = {}) {
    auto a = v.vorbereiten_einmalig(sql);
    EXPECT_TRUE(a) << sql;
    if (!a) return {};
    if (!parameter.empty()) a->binden(parameter);
    auto w = a->erste([](const Zeile& z) {
        return std::expected<std::string, StoreError>(z.ist_null(0) ? "" : std::string(z.roh(0)));
    });
    EXPECT_TRUE(w && *w) << sql;
    return w && *w ? **w : std::string();
}

// What the steps must keep, as a connection of any version reads it: every row, both lists
// (the stored preview once there is one), the hits and the kept counts.
std::string stand(Verbindung& v) {
    const bool getrennt =
        wert(v, "SELECT count(*) FROM sqlite_master WHERE name = 'message_bodies'") == "1";
    const std::string quelle = getrennt ? KELVO_TEST_MIT_KOERPER : "messages";
    const auto liste =
        einsetzen(kListeSql, {getrennt ? "vorschau" : "substr(body_text, 1, 160)", quelle});
    std::string s = wert(v, einsetzen(kAllesSql, {quelle})) + "\n--\n" + wert(v, liste, "inbox") +
                    "\n--\n" + wert(v, liste, "archiv") + "\n--\n";
    for (const auto* q : kSuchen) s += wert(v, kTrefferSql, q) + "\n--\n";
    return s + wert(v,
                    "SELECT group_concat(z, ',') FROM (SELECT folder || anzahl || '/' || "
                    "ungelesen AS z FROM ordner_bestand ORDER BY folder)");
}

// A file at the version before the step with mails of every shape: bodies of a few bytes to
// three pages (most rows run into overflow pages), none, HTML, ties in time, categories,
// recipients, and gaps in the rowids where mails were deleted. Answers what it holds.
std::string alte_ablage(const std::filesystem::path& datei) {
    auto v = Verbindung::oeffnen(datei);
    EXPECT_TRUE(v);
    if (!v) return {};
    EXPECT_TRUE(v->textfunktion_anmelden("kelvo_mail_uid", store_mail_uid));
    for (int i = 0; i < kVorher; ++i)
        EXPECT_TRUE(v->stapel(STORE_MIGRATIONS[static_cast<std::size_t>(i)])) << i + 1;
    EXPECT_TRUE(v->stapel(
        "PRAGMA user_version = " + std::to_string(kVorher) +
        ";INSERT INTO accounts VALUES ('a', 'A', 'a@x', 'imap');"
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 240) "
        "INSERT INTO messages (id, account, folder, thread, from_email, from_name, subject, "
        "received_at, is_read, is_flagged, body_text, body_html, extensions, empfaenger, "
        "has_attachments, antwort, anlass_art, anlass_start, anlass_ende, anlass_ort, an_liste, "
        "cc_liste, kategorien, anhaenge, einladung_art, einladung_zusage, kopf_datum, uid) "
        "SELECT 'm' || i, 'a', CASE i % 3 WHEN 0 THEN 'archiv' ELSE 'inbox' END, 't' || (i % "
        "17), 'x' || i || '@y.de', CASE WHEN i % 5 = 0 THEN NULL ELSE 'Name ' || i END, "
        "'Betreff wort' || i, 1000 + i / 4, i % 2, i % 7 = 0, CASE WHEN i % 11 = 0 THEN NULL "
        "ELSE 'Körper wort' || i || ' ' || printf('%.*c', (i * 97) % 12000, 'x') END, CASE "
        "WHEN i % 4 = 0 THEN '<p>' || printf('%.*c', (i * 31) % 6000, 'h') || '</p>' END, "
        "'{\"n\":' || i || '}', 'Bodo', i % 2, CASE i % 4 WHEN 0 THEN 'geantwortet' ELSE '' "
        "END, CASE WHEN i % 13 = 0 THEN 'termin' END, CASE WHEN i % 13 = 0 THEN i * 10 END, "
        "CASE WHEN i % 13 = 0 THEN i * 20 END, CASE WHEN i % 13 = 0 THEN 'Raum ' || i END, "
        "'[{\"name\":\"Aylin Özdemir\",\"email\":\"a@x.de\"}]', CASE WHEN i % 2 = 0 THEN "
        "'[{\"name\":null,\"email\":\"kasse@laden.de\"}]' ELSE '[]' END, CASE WHEN i % 6 = 0 "
        "THEN '[\"Rot\"]' ELSE '[]' END, '[]', NULL, NULL, CASE WHEN i % 9 = 0 THEN "
        "-9223372036854775808 ELSE i * 1000 END, i FROM n;"
        "DELETE FROM messages WHERE id IN ('m5', 'm50', 'm51', 'm240');"));
    return stand(*v);
}

TEST(NachrichtenUmbau, AlteAblageBehaeltJedeMailIhreSucheUndIhreListen) {
    platform::test::Testordner ordner;
    const auto datei = ordner / "tarvex.db";
    const auto vorher = alte_ablage(datei);
    ASSERT_NE(vorher.find("'m17'"), std::string::npos);

    auto geoeffnet = store_oeffnen(datei);
    ASSERT_TRUE(geoeffnet) << geoeffnet.error().text();
    auto& s = *geoeffnet;
    EXPECT_EQ(zahl(s, "PRAGMA user_version"), STORE_SCHEMA_VERSION);
    // The bodies live in their own table, each under its row's rowid.
    EXPECT_EQ(zahl(s,
                   "SELECT count(*) FROM pragma_table_info('messages') WHERE name LIKE "
                   "'body%'"),
              0);
    EXPECT_EQ(zahl(s,
                   "SELECT count(*) FROM messages m JOIN message_bodies b ON b.zeile = "
                   "m.rowid"),
              zahl(s, "SELECT count(*) FROM messages"));
    // Once the index thread applied the notes of every row (the test does it here).
    EXPECT_GT(*store_count_fts_rueckstand(s), 0);
    while (*store_volltext_anwenden(s, 100, true) > 0) {
    }
    EXPECT_EQ(stand(s.db()), vorher);
    EXPECT_TRUE(fts_stimmt(s));
    // The old table's pages went back to the file system.
    EXPECT_EQ(zahl(s, "PRAGMA freelist_count"), 0);

    // The store's own reads: a page as the interface's bridge writes it, and the search.
    for (const char* folder : {"inbox", "archiv"}) {
        std::string liste;
        const Seitenbesucher besucher = [&](const Listenansicht& z, std::string_view anfang) {
            if (!liste.empty()) liste += '\n';
            liste += std::string(z.id) + "|" + std::string(z.subject) + "|" + std::string(anfang) +
                     "|" + (z.kategorien.empty() ? "[]" : "[\"" + z.kategorien[0] + "\"]");
            return std::expected<void, StoreError>();
        };
        auto seite = store_messages_page(s, "a", std::string(folder), 1000, 0, &besucher);
        ASSERT_TRUE(seite) << seite.error().text();
        EXPECT_EQ(liste, wert(s.db(), einsetzen(kListeSql, {"vorschau", "messages"}), folder))
            << folder;
    }
    EXPECT_EQ(*store_count_mail_search_hits(s, "wort239", Suchbereich::alles(), {}), 1);
    EXPECT_EQ(*store_count_mail_search_hits(s, "özdemir", Suchbereich::alles(), {}), 236);
    auto treffer = store_search_mail(s, "körper", Suchbereich::alles(), {}, 5, true);
    ASSERT_TRUE(treffer);
    ASSERT_EQ(treffer->size(), 5u);
    EXPECT_EQ((*treffer)[0].received_at, 1000 + 239 / 4);

    // The remade triggers keep the index and the counts as mail comes, changes and goes.
    auto neu = nachricht("neu", 5000);
    neu.body_text = "Körper neu";
    ASSERT_TRUE(store_upsert_message(s, neu));
    test::sql(s,
              "UPDATE messages SET is_read = 1 - is_read WHERE id IN ('m1', 'm2');"
              "UPDATE messages SET subject = 'Neu' WHERE id = 'm239';"
              "UPDATE message_bodies SET body_text = 'anders' WHERE zeile = (SELECT rowid FROM "
              "messages WHERE id = 'm239')");
    ASSERT_TRUE(store_delete_message(s, "a", "m18"));
    EXPECT_EQ(*store_count_mail_search_hits(s, "wort239", Suchbereich::alles(), {}), 0);
    EXPECT_EQ(*store_count_mail_search_hits(s, "anders", Suchbereich::alles(), {}), 1);
    EXPECT_EQ(*store_count_mail_search_hits(s, "neu", Suchbereich::alles(), {}), 2);
    EXPECT_TRUE(fts_stimmt(s));
    EXPECT_EQ(zahl(s,
                   "SELECT anzahl - (SELECT count(*) FROM messages WHERE folder = 'inbox') + "
                   "ungelesen - (SELECT count(*) FROM messages WHERE folder = 'inbox' AND "
                   "is_read = 0) FROM ordner_bestand WHERE folder = 'inbox'"),
              0);
    EXPECT_EQ(zahl(s, "SELECT stand FROM konto_lesestand WHERE account = 'a'"), 2);
}

// The step runs in the transaction of every pending step: killed after the old table is gone
// (in the new table's first index that reads a function), the file is the old one, and the
// next open takes the step again.
TEST(NachrichtenUmbau, AbgebrochenerSchrittLaesstDieAlteAblage) {
    platform::test::Testordner ordner;
    const auto datei = ordner / "tarvex.db";
    const auto vorher = alte_ablage(datei);
    const pid_t kind = ::fork();
    if (kind == 0) {
        auto v = Verbindung::oeffnen(datei);
        // trim() in the index of mails without a sender is only called once the step builds it.
        if (!v || !v->textfunktion_anmelden("trim", [](std::string_view) -> std::int64_t {
                ::kill(::getpid(), SIGKILL);
                return 0;
            }))
            ::_exit(1);
        (void)store_prepare_connection(std::move(*v), true);
        ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(kind, &status, 0), kind);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the step ended before its kill: " << status;
    {
        auto v = Verbindung::oeffnen(datei);
        ASSERT_TRUE(v);
        EXPECT_EQ(wert(*v, "PRAGMA user_version"), std::to_string(kVorher));
        EXPECT_EQ(wert(*v, "SELECT count(*) FROM sqlite_master WHERE name = 'messages_neu'"), "0");
        EXPECT_EQ(stand(*v), vorher);
    }
    auto s = store_oeffnen(datei);
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_EQ(zahl(*s, "PRAGMA user_version"), STORE_SCHEMA_VERSION);
    while (*store_volltext_anwenden(*s, 1000, true) > 0) {
    }
    EXPECT_EQ(stand(s->db()), vorher);
    EXPECT_TRUE(fts_stimmt(*s));
}

// A row stored without its bodies, its note applied, then its bodies in a transaction of
// their own: the row is found by its body's words. On a file the index applies the notes on
// a connection of its own, as its thread does; in memory each note as it is written.
TEST(Koerpertabelle, SpaeterGespeicherterKoerperWirdGefunden) {
    const auto upsert = [](Store& s, const char* text, std::optional<std::string> html) {
        ASSERT_TRUE(s.db().ausfuehren(kKoerperUpsertSql, std::string("a"), std::string("k"),
                                      std::string(text), html));
    };
    struct Fall {
        const char* name;
        std::function<void(Store& schreiber, Store& index)> spaeter;
        const char* gefunden;
        const char* nicht_mehr = nullptr;
    };
    const Fall faelle[] = {
        {"eingefügt",
         [](Store& s, Store&) {
             sql(s,
                 "INSERT INTO message_bodies (zeile, body_text) SELECT rowid, 'Zahlungsziel "
                 "morgen' FROM messages WHERE id = 'k'");
         },
         "zahlungsziel"},
        {"über das Upsert der Ablage", [&](Store& s, Store&) { upsert(s, "Lieferschein", {}); },
         "lieferschein"},
        {"in einer Transaktion mit anderem",
         [&](Store& s, Store&) {
             sql(s, "BEGIN");
             sql(s, "UPDATE messages SET is_read = 1 WHERE id = 'k'");
             upsert(s, "Mahnung", std::string("<p>Mahnung</p>"));
             sql(s, "COMMIT");
         },
         "mahnung"},
        {"erst ohne Text, dann mit",
         [&](Store& s, Store& index) {
             sql(s,
                 "INSERT INTO message_bodies (zeile, body_html) SELECT rowid, '<p>nur HTML</p>' "
                 "FROM messages WHERE id = 'k'");
             nachziehen(index);
             EXPECT_TRUE(fts_stimmt(s));
             upsert(s, "Quittung", std::string("<p>nur HTML</p>"));
         },
         "quittung"},
        {"ersetzt",
         [&](Store& s, Store& index) {
             upsert(s, "Angebot", {});
             nachziehen(index);
             upsert(s, "Auftrag", {});
         },
         "auftrag", "angebot"},
    };
    for (const bool datei : {true, false}) {
        for (const auto& f : faelle) {
            SCOPED_TRACE(std::string(f.name) + (datei ? " (Datei)" : " (Arbeitsspeicher)"));
            std::optional<test::Zwei> zwei;
            std::optional<Store> speicher;
            if (datei) {
                zwei.emplace();
            } else {
                auto s = store_open_in_memory();
                ASSERT_TRUE(s) << s.error().text();
                speicher.emplace(std::move(*s));
            }
            Store& schreiber = datei ? zwei->a : *speicher;
            Store& index = datei ? zwei->b : *speicher;
            sql(schreiber,
                "INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph');"
                "INSERT INTO messages (id, account, folder, thread, from_email, subject, "
                "received_at) VALUES ('k', 'a', 'inbox', 't', 'x@y.de', 'Betreff', 1)");
            nachziehen(index);
            ASSERT_EQ(gefunden(schreiber, "betreff"), 1);
            f.spaeter(schreiber, index);
            nachziehen(index);
            EXPECT_EQ(gefunden(schreiber, f.gefunden), 1);
            if (f.nicht_mehr) {
                EXPECT_EQ(gefunden(schreiber, f.nicht_mehr), 0);
            }
            EXPECT_TRUE(fts_stimmt(schreiber));
        }
    }

    // Rows stored with their bodies in one transaction, as a sync stores them, leave one note
    // a row: the index applies each row once.
    test::Zwei zwei;
    sql(zwei.a, "INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph')");
    std::vector<core::Message> stapel;
    for (int i = 0; i < 3; ++i) {
        stapel.push_back(nachricht("s" + std::to_string(i), i));
        stapel.back().body_text = "Stapelware";
    }
    {
        auto t = Transaktion::beginnen(zwei.a.db(), Transaktion::Art::Immediate);
        ASSERT_TRUE(t);
        ASSERT_TRUE(store_upsert_messages_im_ganzen(zwei.a, stapel));
        ASSERT_TRUE(store_upsert_message(zwei.a, nachricht("einzeln", 9)));
        ASSERT_TRUE(t->commit());
    }
    EXPECT_EQ(zahl(zwei.a, "SELECT count(*) FROM volltext_notizen"), 4);
    nachziehen(zwei.b);
    EXPECT_EQ(gefunden(zwei.a, "stapelware"), 3);
    EXPECT_TRUE(fts_stimmt(zwei.a));
}

// The main file's objects, one line each, without SQLite's own.
constexpr std::string_view kObjekteSql =
    "SELECT group_concat(z, char(10)) FROM (SELECT type || ' ' || name || ' ' || coalesce(sql, "
    "'') AS z FROM main.sqlite_master WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name)";

// A store of the version before the step that notes a body stored later: the step keeps every
// row, its lists and hits, and the index file as it was (nothing noted again, nothing waits);
// after it a body stored later is found.
TEST(NachrichtenUmbau, AblageVorDemKoerperausloeserBehaeltIndexUndZeilen) {
    constexpr int kDavor = 49;
    platform::test::Testordner ordner;
    const auto datei = ordner / "tarvex.db";
    const auto vorher = alte_ablage(datei);
    std::string notizen;
    {
        auto s = store_oeffnen(datei);
        ASSERT_TRUE(s) << s.error().text();
        nachziehen(*s);
        // Turned back to that version: what its steps made, and no more.
        sql(*s,
            "DROP TRIGGER koerper_ein; DROP INDEX volltext_notizen_zeile; PRAGMA user_version = " +
                std::to_string(kDavor));
        auto davor = Verbindung::oeffnen(":memory:");
        ASSERT_TRUE(davor);
        ASSERT_TRUE(davor->textfunktion_anmelden("kelvo_mail_uid", store_mail_uid));
        for (int i = 0; i < kDavor; ++i)
            ASSERT_TRUE(davor->stapel(STORE_MIGRATIONS[static_cast<std::size_t>(i)])) << i + 1;
        ASSERT_EQ(wert(s->db(), kObjekteSql), wert(*davor, kObjekteSql));
        notizen = wert(s->db(), "SELECT seq FROM sqlite_sequence WHERE name = 'volltext_notizen'");
    }
    auto s = store_oeffnen(datei);
    ASSERT_TRUE(s) << s.error().text();
    EXPECT_EQ(zahl(*s, "PRAGMA user_version"), STORE_SCHEMA_VERSION);
    EXPECT_EQ(*store_count_fts_rueckstand(*s), 0);
    EXPECT_EQ(wert(s->db(), "SELECT seq FROM sqlite_sequence WHERE name = 'volltext_notizen'"),
              notizen);
    EXPECT_EQ(stand(s->db()), vorher);
    EXPECT_TRUE(fts_stimmt(*s));

    sql(*s,
        "INSERT INTO messages (id, account, folder, thread, from_email, subject, received_at) "
        "VALUES ('spaet', 'a', 'inbox', 't', 'x@y.de', 'Betreff', 1)");
    nachziehen(*s);
    sql(*s,
        "INSERT INTO message_bodies (zeile, body_text) SELECT rowid, 'Nachgereicht' FROM "
        "messages WHERE id = 'spaet'");
    nachziehen(*s);
    EXPECT_EQ(gefunden(*s, "nachgereicht"), 1);
    EXPECT_TRUE(fts_stimmt(*s));
}

}  // namespace
}  // namespace kelvo::store
