/*
 * Checks the message store end to end: tests build a `core::Message`, write it with the upsert
 * functions, and compare what comes back through the read functions or through raw SQL on the
 * tables. Raw SQL serves a second purpose, planting damaged or foreign column values that the
 * typed API has no way to express. Single-connection tests open their own store with accounts
 * already in it, so no rows carry over from one test to the next. Two tests instead open a pair of
 * connections to the same data, to see how a write behaves while the other side is writing.
 */
#include "store/mail/nachrichten.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "core/html/html_aus_text.hpp"
#include "store/mail/seiten.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::store {
namespace {

using test::nachricht;
using test::speicher_mit_konten;
using test::sql;
using test::text;
using test::zahl;

// The fixed values 1000, 2000 and "Raum 1" reappear literally in the column strings that
// AnlassWirdAlsTextcodesGeschrieben expects, so changing them here means changing them there.
core::anlass::Termin termin(std::optional<core::Einladung> einladung = std::nullopt) {
    return core::anlass::Termin{1000, 2000, std::string("Raum 1"), einladung};
}

// A moved message is found again in its new folder: by its Message-ID where
// it has one (then sender and subject do not matter), else by sender,
// subject and received time; never the old copy itself.
TEST(Nachrichten, DieselbeNachrichtInEinemAnderenOrdner) {
    auto s = speicher_mit_konten();
    // ASSERT_TRUE returns from the function it stands in, so the lambda has to return void, and a
    // failed store ends only the lambda; the test itself runs on.
    auto speichern = [&](std::string id, std::string folder, std::string subject,
                         std::optional<std::string> message_id) {
        auto m = nachricht(std::move(id), 1000, std::move(folder));
        m.subject = std::move(subject);
        // Without an id the key is left out altogether rather than set to an empty text; that is
        // what makes the identity come back with `message_id` unset and the search fall back to
        // sender, subject and time.
        if (message_id) m.extensions["mail.message_id"] = *message_id;
        ASSERT_TRUE(store_upsert_message(s, m));
    };
    // The rows are laid out so that a wrong comparison shows. "neu-a" shares only the Message-ID
    // with "alt", while "gleich" shares its subject and time but has no Message-ID. The lowest
    // matching id wins, so a search that also matched by subject would answer "gleich" instead of
    // "neu-a".
    speichern("alt", "Archiv", "Hallo", "<1@x.de>");
    speichern("neu-a", "Archiv", "Anders", "<1@x.de>");
    speichern("gleich", "Archiv", "Hallo", std::nullopt);
    speichern("ohne", "Papierkorb", "Ohne", std::nullopt);
    speichern("ohne-neu", "Archiv", "Ohne", std::nullopt);

    // Use this only for stored ids: `value()` throws on a store error, but dereferencing the empty
    // optional of a missing message is undefined. The result is returned by value because the
    // object it is taken from is a temporary.
    const auto kennung = [&](const char* id) {
        return *store_get_message_identity(s, "a", id).value();
    };
    EXPECT_EQ(kennung("alt").message_id, "<1@x.de>");
    EXPECT_EQ(kennung("ohne").message_id, std::nullopt);
    EXPECT_EQ(store_find_same_message(s, "a", "Archiv", "alt", kennung("alt")).value(), "neu-a");
    EXPECT_EQ(store_find_same_message(s, "a", "Archiv", "ohne", kennung("ohne")).value(),
              "ohne-neu");
    // The only other message with this subject lies in "Archiv", so asking for "INBOX" must find
    // nothing: the folder is part of the match.
    EXPECT_EQ(store_find_same_message(s, "a", "INBOX", "ohne", kennung("ohne")).value(),
              std::nullopt);
    EXPECT_EQ(store_get_message_identity(s, "a", "fehlt").value(), std::nullopt);

    // Only the copy in the named folder is deleted; the answer says whether the id is gone.
    EXPECT_FALSE(store_delete_message_in_folder(s, "a", "alt", "INBOX").value());
    // "alt" is still there for this call because the attempt with the wrong folder left it alone.
    // Of the five messages stored above, this is the one that goes, which gives the count of 4
    // below.
    EXPECT_TRUE(store_delete_message_in_folder(s, "a", "alt", "Archiv").value());
    EXPECT_TRUE(store_delete_message_in_folder(s, "a", "nie", "INBOX").value());
    EXPECT_EQ(zahl(s, "SELECT COUNT(*) FROM messages"), 4);
}

TEST(Nachrichten, VolleNachrichtKommtUnveraendertZurueck) {
    auto s = speicher_mit_konten();
    auto m = nachricht("m1", 5000);
    // One named and one unnamed recipient: the label becomes "Erika, +1", and the stored list has
    // to carry the missing name as a JSON null, not as an empty text.
    m.to = {{std::string("Erika"), "erika@x.de"}, {std::nullopt, "max@x.de"}};
    m.cc = {{std::nullopt, "cc@x.de"}};
    m.body_html = "<p>Hallo</p>";
    m.is_read = true;
    m.has_attachments = true;
    m.antwort = core::Antwortstatus::allen_geantwortet;
    m.anlass = termin(core::Einladung{core::Einladungsart::absage, core::Zusage::mit_vorbehalt});
    // The blanks around "Blau" are deliberate: categories must come back as they were given,
    // without trimming.
    m.kategorien = {"Rot", " Blau "};
    m.attachments = {{"x1", "a.pdf", "application/pdf", 0}};
    // Given with "z" first, while the stored JSON is expected with "a" first: the text is ordered
    // by key, so equal extensions give equal text.
    m.extensions = {{"z", "1"}, {"a", "2"}};
    ASSERT_TRUE(store_upsert_message(s, m));

    auto r = store_get_message(s, "a", "m1");
    // Two separate conditions: the read succeeded, and it found a row. Both must hold before `**r`
    // is touched below, hence ASSERT and not EXPECT.
    ASSERT_TRUE(r && *r);
    // Filled by position, so it depends on the member order of MessageRow. A member added in the
    // middle there must be added at the same place here.
    const MessageRow erwartet{"m1",           "inbox",
                              "t-m1",         "absender@x.de",
                              "Absender",     "Betreff m1",
                              5000,           true,
                              false,          "Text von m1",
                              "<p>Hallo</p>", "Erika, +1",
                              true,           core::Antwortstatus::allen_geantwortet,
                              m.anlass,       m.kategorien,
                              m.attachments};
    EXPECT_EQ(**r, erwartet);
    // The stored words and compact JSON, as other readers of the file expect them.
    EXPECT_EQ(text(s,
                   "SELECT antwort || '|' || einladung_art || '|' || einladung_zusage || '|' "
                   "|| an_liste || '|' || anhaenge || '|' || extensions FROM messages"),
              "allen|absage|vorbehalt|[{\"name\":\"Erika\",\"email\":\"erika@x.de\"},{\"name\":"
              "null,\"email\":\"max@x.de\"}]|[{\"id\":\"x1\",\"filename\":\"a.pdf\",\"mime_"
              "type\":\"application/pdf\",\"size\":0}]|{\"a\":\"2\",\"z\":\"1\"}");
    EXPECT_EQ(*store_get_message(s, "a", "fehlt"), std::nullopt);
    // The id exists, but under account "a": a message is looked up by account and id together,
    // never by id alone.
    EXPECT_EQ(*store_get_message(s, "b", "m1"), std::nullopt);
}

// The HTML form built from the text body is left out of the row and built
// again on a full read; every full read gives the HTML it was given, and rows
// that hold their HTML as text (also that same form) read as they are.
TEST(Nachrichten, HtmlAusDemTextWirdBeimLesenGebaut) {
    // `ausgelassen` says whether the HTML is expected to be left out of the row; this is
    // recognised by the storage class of `body_html`, a blob standing in its place.
    struct Fall {
        const char* name;
        std::optional<std::string> text, html;
        bool ausgelassen;
    };
    // The near misses guard the comparison. "laenger" starts with the generated form but goes on,
    // and "kuerzer" stops before its text does, so comparing just a common prefix would lose HTML.
    // "leerer-text" and "nur-html" have the same HTML, but only an empty text can rebuild it; a
    // missing text cannot. In "aus-text" both "\r\n" and "\n" become one `<br/>`, and ">" stays
    // unescaped.
    const std::vector<Fall> faelle{
        {"aus-text", "Hallo <b>\r\nZeile 2\n",
         "<html><body>Hallo &lt;b><br/>Zeile 2<br/></body></html>", true},
        {"leerer-text", "", "<html><body></body></html>", true},
        {"eigenes-html", "Hallo", "<p>Hallo</p>", false},
        {"fast-gleich", "a<b", "<html><body>a<b</body></html>", false},
        {"laenger", "a", "<html><body>a</body></html><!-- -->", false},
        {"kuerzer", "ab", "<html><body>a</body></html>", false},
        {"ohne-html", "Hallo", std::nullopt, false},
        {"nur-html", std::nullopt, "<html><body></body></html>", false},
        {"ohne-beides", std::nullopt, std::nullopt, false},
    };
    auto s = speicher_mit_konten();
    for (const auto& f : faelle) {
        auto m = nachricht(f.name, 1000);
        m.body_text = f.text;
        m.body_html = f.html;
        ASSERT_TRUE(store_upsert_message(s, m)) << f.name;
        const auto r = store_get_message(s, "a", f.name);
        ASSERT_TRUE(r && *r) << f.name;
        EXPECT_EQ((*r)->body_text, f.text) << f.name;
        EXPECT_EQ((*r)->body_html, f.html) << f.name;
        // `typeof` gives 'null' for a missing HTML body, so the comparison yields 0 there too and
        // never NULL; "ohne-html" and "ohne-beides" need no case of their own.
        EXPECT_EQ(
            zahl(s, std::string("SELECT typeof(body_html) = 'blob' FROM " KELVO_TEST_MIT_KOERPER
                                " WHERE id = '") +
                        f.name + "'"),
            f.ausgelassen ? 1 : 0)
            << f.name;
    }
    // Reading a page of full rows takes the same road.
    const auto seite = store_list_recent_messages_full(s, "a", 20);
    ASSERT_TRUE(seite);
    for (const auto& f : faelle) {
        // Looked up by id because the page has its own order: the messages all carry the time
        // 1000, so later sort keys decide, not the order of the cases. The limit of 20 leaves room
        // for all nine.
        const auto z = std::ranges::find(*seite, std::string(f.name), &MessageRow::id);
        ASSERT_NE(z, seite->end()) << f.name;
        EXPECT_EQ(z->body_html, f.html) << f.name;
    }

    // A row written before holds the generated form as text and reads as it is.
    sql(s,
        "UPDATE message_bodies SET body_html = '<html><body>Hallo</body></html>' WHERE zeile = "
        "(SELECT rowid FROM messages WHERE id = 'ohne-html')");
    // The planted HTML is exactly what the text "Hallo" would generate, yet stored as text. The
    // reader must go by the storage class and not by the content.
    EXPECT_EQ((*store_get_message(s, "a", "ohne-html"))->body_html,
              "<html><body>Hallo</body></html>");
    // Replacing the text body with its own HTML keeps the two together.
    auto m = nachricht("aus-text", 1000);
    // This row was stored with its HTML left out. If the update changed the text but kept that
    // state, the read would build HTML from "Neu" without the paragraph tags.
    m.body_text = "Neu";
    m.body_html = "<p>Neu</p>";
    ASSERT_TRUE(store_upsert_message(s, m));
    EXPECT_EQ((*store_get_message(s, "a", "aus-text"))->body_html, "<p>Neu</p>");
}

TEST(Nachrichten, ErneutesSpeichernZaehltKorrespondentenNichtNochEinmal) {
    auto s = speicher_mit_konten();
    auto m = nachricht("m1", 5000);
    m.to = {{std::nullopt, "Erika@X.de"}};
    m.kategorien = {"Rot"};
    ASSERT_TRUE(store_upsert_message(s, m));
    // The row number has to survive later stores, since `message_bodies.zeile` refers to it.
    // Deleting and inserting again would give the same visible message but cut it off from its
    // body.
    const auto rowid = zahl(s, "SELECT rowid FROM messages WHERE id = 'm1'");

    // The same message again, as every sync pass reports it, with a changed
    // subject and a category added at the provider.
    m.subject = "Neu";
    m.is_read = true;
    m.kategorien = {"Rot", "Gruen"};
    ASSERT_TRUE(store_upsert_message(s, m));
    ASSERT_TRUE(store_upsert_message(s, m));

    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages"), 1);
    EXPECT_EQ(zahl(s, "SELECT rowid FROM messages WHERE id = 'm1'"), rowid);
    // After three stores of the same id both counters still stand at 1. The inner ORDER BY fixes
    // the sequence for `group_concat`, which promises none by itself.
    EXPECT_EQ(text(s,
                   "SELECT group_concat(schluessel || '=' || anzahl, ',') FROM (SELECT * FROM "
                   "adressen_bekannt ORDER BY schluessel)"),
              "absender@x.de=1,erika@x.de=1");
    EXPECT_EQ(text(s,
                   "SELECT group_concat(name, ',') FROM (SELECT name FROM kategorien_bekannt "
                   "ORDER BY name)"),
              "Gruen,Rot");
    auto r = store_get_message(s, "a", "m1");
    EXPECT_EQ((*r)->subject, "Neu");
    EXPECT_TRUE((*r)->is_read);

    // A second message from the same sender counts it a second time.
    auto zweite = nachricht("m2", 6000);
    ASSERT_TRUE(store_upsert_message(s, zweite));
    EXPECT_EQ(zahl(s, "SELECT anzahl FROM adressen_bekannt WHERE schluessel = 'absender@x.de'"), 2);
}

TEST(Nachrichten, UnbekanntesKontoSchreibtNichtsHalbes) {
    auto s = speicher_mit_konten();
    // The account "fehlt" has no row in `accounts`, so the store must refuse the message and
    // report a database error instead of keeping a message that belongs to nobody.
    auto m = nachricht("m1", 1, "inbox", "fehlt");
    auto r = store_upsert_message(s, m);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, StoreError::Kind::Db);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages"), 0);
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM kategorien_bekannt"), 0);
}

TEST(Nachrichten, SpeichernInnerhalbEinerTransaktionDesAufrufers) {
    auto s = speicher_mit_konten();
    {
        // The upsert must work inside a transaction that is already open, where SQLite refuses a
        // second BEGIN. Until the commit below, nothing it writes is final.
        auto t = Transaktion::beginnen(s.db());
        ASSERT_TRUE(t);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(store_upsert_message(s, nachricht("m" + std::to_string(i), i)));
        ASSERT_TRUE(t->commit());
    }
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages"), 3);
    // The query has no WHERE because one row is expected: the three messages share their sender
    // and have no further recipients, so that row counts 3.
    EXPECT_EQ(zahl(s, "SELECT anzahl FROM adressen_bekannt"), 3);
}

// Several messages in one go end exactly as the same messages written one
// after the other: rows with their rowids, the full-text index, the counted
// correspondents and categories. The cases cross a statement's rows, repeat
// an id inside the batch and replace a row stored before.
TEST(Nachrichten, MehrereInEinemZugWieEinzeln) {
    // Gives 138 messages: 100 + 37 fresh ones and one repeat, so at 100 rows per statement at
    // least two statements are needed, the last of them not full.
    const auto nachrichten = [] {
        std::vector<core::Message> ms;
        for (std::size_t i = 0; i < kNachrichtenJeAnweisung + 37; ++i) {
            auto m = nachricht("m" + std::to_string(i), static_cast<std::int64_t>(i));
            m.subject = "Betreff " + std::to_string(i) + (i % 3 == 0 ? " angebot" : "");
            m.body_text = "Text zu Nummer " + std::to_string(i);
            // Messages with an even number get exactly the HTML their text generates, the others
            // none. The batch thus mixes bodies that are left out of the row with bodies that are
            // missing.
            if (i % 2 == 0) m.body_html = core::html_aus_text(*m.body_text);
            m.to = {{std::string("Erika"), "erika" + std::to_string(i % 5) + "@x.de"}};
            if (i % 7 == 0) m.kategorien = {"Rot"};
            ms.push_back(std::move(m));
        }
        // The same id twice in the batch, and one stored before it with other text.
        auto wieder = ms[3];
        // Keeps the id "m3" from the copied message, so the later version must win, in the row as
        // well as in the full-text index, and its correspondents must still count once.
        wieder.subject = "Zweite Fassung angebot";
        wieder.body_text = "Der zweite Text";
        ms.push_back(std::move(wieder));
        return ms;
    }();
    // Condenses the state of a store into one string, so that two stores can be compared at once.
    // `quote` keeps NULL, text and blob apart; a bare NULL would turn the whole joined row into
    // NULL, and `group_concat` would silently skip it.
    const auto abdruck = [](Store& s) {
        return text(s,
                    "SELECT group_concat(z, '|') FROM (SELECT rowid || ':' || id || ':' || "
                    "subject || ':' || quote(body_text) || ':' || quote(body_html) || ':' || "
                    "quote(vorschau) || ':' || uid AS z FROM " KELVO_TEST_MIT_KOERPER
                    " ORDER BY rowid)") +
               "#" +
               text(s,
                    "SELECT group_concat(rowid, ',') FROM (SELECT rowid FROM mail_fts WHERE "
                    "mail_fts MATCH 'angebot' ORDER BY rowid)") +
               "#" +
               text(s,
                    "SELECT group_concat(schluessel || '=' || anzahl, ',') FROM (SELECT * FROM "
                    "adressen_bekannt ORDER BY schluessel)") +
               "#" + text(s, "SELECT group_concat(name, ',') FROM kategorien_bekannt");
    };
    // Puts "m5" in first, with "angebot" in its subject. The batch replaces it by "Betreff 5"
    // without that word, since 5 is not divisible by 3. The row must keep its early rowid, and the
    // search for "angebot" must no longer find it.
    const auto vorher = [](Store& s) {
        auto alt = nachricht("m5", 1);
        alt.subject = "Alte Fassung angebot";
        ASSERT_TRUE(store_upsert_message(s, alt));
    };

    // The reference: the same messages, written one by one in a single transaction. Both batch
    // runs below are measured against this store.
    auto einzeln = speicher_mit_konten();
    vorher(einzeln);
    {
        auto t = Transaktion::beginnen(einzeln.db());
        ASSERT_TRUE(t);
        for (const auto& m : nachrichten) ASSERT_TRUE(store_upsert_message_im_ganzen(einzeln, m));
        ASSERT_TRUE(t->commit());
    }
    // The batch function has to give the same result within a caller's transaction and without
    // one, where it must provide for its own.
    for (const bool mit_transaktion : {true, false}) {
        SCOPED_TRACE(mit_transaktion);
        auto zusammen = speicher_mit_konten();
        vorher(zusammen);
        if (mit_transaktion) {
            auto t = Transaktion::beginnen(zusammen.db());
            ASSERT_TRUE(t);
            ASSERT_TRUE(store_upsert_messages_im_ganzen(zusammen, nachrichten));
            ASSERT_TRUE(t->commit());
        } else {
            ASSERT_TRUE(store_upsert_messages_im_ganzen(zusammen, nachrichten));
        }
        EXPECT_EQ(abdruck(zusammen), abdruck(einzeln));
        // SQLite's full-text tables take this insert as a command, not as data: it checks the
        // index and fails when the index is damaged, which the search for a single word above
        // might not reveal.
        sql(zusammen, "INSERT INTO mail_fts(mail_fts) VALUES ('integrity-check')");
    }
}

// A row that fails leaves nothing of the batch outside a transaction.
TEST(Nachrichten, MehrereInEinemZugGanzOderGarNicht) {
    auto s = speicher_mit_konten();
    std::vector<core::Message> ms;
    for (int i = 0; i < 5; ++i) ms.push_back(nachricht("m" + std::to_string(i), i));
    // The failing row comes last, after five that are valid on their own, so the test shows that
    // work already done is taken back and not merely that nothing was started.
    ms.push_back(nachricht("fremd", 9, "inbox", "fehlt"));
    EXPECT_FALSE(store_upsert_messages_im_ganzen(s, ms));
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages"), 0);
    // The correspondents are counted in a table of their own; counters left behind here would be
    // wrong for good, because the messages they stand for do not exist.
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM adressen_bekannt"), 0);
}

TEST(Nachrichten, AnlassAusDenSpalten) {
    auto s = speicher_mit_konten();
    ASSERT_TRUE(store_upsert_message(s, nachricht("m", 1)));
    struct Fall {
        const char* name;
        const char* setzen;
        std::optional<core::Anlass> erwartet;
    };
    using core::anlass::Aufgabe;
    using core::anlass::Termin;
    // What the reader falls back to: an unknown invitation kind such as 'x' reads as a request,
    // and a missing or unknown reply as still open.
    const core::Einladung offen{core::Einladungsart::anfrage, core::Zusage::offen};
    // Damage is judged by weight. Without a known kind, or without a start for an appointment,
    // there is no occasion at all; a bad reply only falls back to open. Codes are compared
    // exactly, so 'Zugesagt' with a capital is unknown, and a number in the reply column is no
    // error. A task may lack its time and ignores the invitation columns.
    const Fall faelle[] = {
        {"kein Anlass", "anlass_art = NULL", std::nullopt},
        {"fremde Art", "anlass_art = 'reise', anlass_start = 5", std::nullopt},
        {"Termin ohne Beginn", "anlass_art = 'termin', anlass_start = NULL", std::nullopt},
        {"Termin ohne Einladung", "anlass_art = 'termin', anlass_start = 5",
         Termin{5, std::nullopt, std::nullopt, std::nullopt}},
        {"Termin mit Ende und Ort",
         "anlass_art = 'termin', anlass_start = 5, anlass_ende = 9, anlass_ort = 'Bonn'",
         Termin{5, 9, std::string("Bonn"), std::nullopt}},
        {"Einladung ohne Antwort", "anlass_art = 'termin', anlass_start = 5, einladung_art = 'x'",
         Termin{5, std::nullopt, std::nullopt, offen}},
        {"Antwort unbekannt",
         "anlass_art = 'termin', anlass_start = 5, einladung_art = 'anfrage', einladung_zusage = "
         "'Zugesagt'",
         Termin{5, std::nullopt, std::nullopt, offen}},
        {"Antwort als Zahl",
         "anlass_art = 'termin', anlass_start = 5, einladung_art = 'antwort', einladung_zusage = 3",
         Termin{5, std::nullopt, std::nullopt,
                core::Einladung{core::Einladungsart::antwort, core::Zusage::offen}}},
        {"Antwort organisator",
         "anlass_art = 'termin', anlass_start = 5, einladung_art = 'aktualisierung', "
         "einladung_zusage = 'organisator'",
         Termin{5, std::nullopt, std::nullopt,
                core::Einladung{core::Einladungsart::aktualisierung, core::Zusage::organisator}}},
        {"Aufgabe ohne Frist", "anlass_art = 'aufgabe', anlass_start = NULL", Aufgabe{}},
        {"Aufgabe mit Einladungsspalten",
         "anlass_art = 'aufgabe', anlass_start = 7, einladung_art = 'absage'", Aufgabe{7}},
    };
    for (const auto& f : faelle) {
        // Clears the six columns first, so that a case sees only the values it names and nothing
        // of the case before. No WHERE is needed, as the table holds one row.
        sql(s, std::string("UPDATE messages SET anlass_art = NULL, anlass_start = NULL, "
                           "anlass_ende = NULL, anlass_ort = NULL, einladung_art = NULL, "
                           "einladung_zusage = NULL; UPDATE messages SET ") +
                   f.setzen);
        auto r = store_get_message(s, "a", "m");
        ASSERT_TRUE(r && *r) << f.name;
        EXPECT_EQ((*r)->anlass, f.erwartet) << f.name;
    }
}

TEST(Nachrichten, AnlassWirdAlsTextcodesGeschrieben) {
    auto s = speicher_mit_konten();
    struct Fall {
        std::optional<core::Anlass> anlass;
        const char* spalten;
    };
    // A default `core::Einladung{}` is written as "anfrage|offen" and so differs from no
    // invitation, which leaves both columns NULL.
    const Fall faelle[] = {
        {std::nullopt, "NULL|NULL|NULL|NULL|NULL|NULL"},
        {core::anlass::Aufgabe{}, "aufgabe|NULL|NULL|NULL|NULL|NULL"},
        {core::anlass::Aufgabe{42}, "aufgabe|42|NULL|NULL|NULL|NULL"},
        {termin(), "termin|1000|2000|Raum 1|NULL|NULL"},
        {termin(core::Einladung{}), "termin|1000|2000|Raum 1|anfrage|offen"},
        {termin(core::Einladung{core::Einladungsart::antwort, core::Zusage::abgesagt}),
         "termin|1000|2000|Raum 1|antwort|abgesagt"},
    };
    for (const auto& f : faelle) {
        // Each case stores the id "m" again, which replaces the row; that is why the query below
        // can do without a WHERE.
        auto m = nachricht("m", 1);
        m.anlass = f.anlass;
        ASSERT_TRUE(store_upsert_message(s, m));
        // In SQL, joining anything with NULL gives NULL, so each column is replaced by the word
        // first; otherwise one empty column would blank the whole result.
        EXPECT_EQ(text(s,
                       "SELECT coalesce(anlass_art, 'NULL') || '|' || coalesce(anlass_start, "
                       "'NULL') || '|' || coalesce(anlass_ende, 'NULL') || '|' || "
                       "coalesce(anlass_ort, 'NULL') || '|' || coalesce(einladung_art, 'NULL') "
                       "|| '|' || coalesce(einladung_zusage, 'NULL') FROM messages"),
                  f.spalten);
        EXPECT_EQ((*store_get_message(s, "a", "m"))->anlass, f.anlass);
    }
}

TEST(Nachrichten, Empfaengertext) {
    using A = core::Address;
    struct Fall {
        const char* name;
        std::vector<A> to;
        const char* erwartet;
    };
    // An empty name counts as missing and gives way to the address. The number after the plus
    // leaves out the recipient already shown: four recipients give "+3".
    const Fall faelle[] = {
        {"niemand", {}, ""},
        {"ohne Namen", {A{std::nullopt, "a@x.de"}}, "a@x.de"},
        {"leerer Name", {A{std::string(""), "a@x.de"}}, "a@x.de"},
        {"mit Namen", {A{std::string("Erika"), "a@x.de"}}, "Erika"},
        {"vier",
         {A{std::string("Erika"), "a@x"}, A{{}, "b@x"}, A{{}, "c@x"}, A{{}, "d@x"}},
         "Erika, +3"},
    };
    for (const auto& f : faelle) EXPECT_EQ(empfaenger_text(f.to), f.erwartet) << f.name;
}

TEST(Nachrichten, BeschaedigteSpaltenLesenSichAlsLeer) {
    auto s = speicher_mit_konten();
    auto m = nachricht("m", 1);
    m.kategorien = {"Rot"};
    m.attachments = {{"x", "a", "b", 1}};
    ASSERT_TRUE(store_upsert_message(s, m));
    // '[]x' starts as a valid empty list and goes wrong only after it. The NULL name is no damage
    // but the ordinary form of a missing name.
    sql(s, "UPDATE messages SET kategorien = 'kein json', anhaenge = '[]x', from_name = NULL");
    auto r = store_get_message(s, "a", "m");
    ASSERT_TRUE(r && *r);
    EXPECT_TRUE((*r)->kategorien.empty());
    EXPECT_TRUE((*r)->anhaenge.empty());
    EXPECT_EQ((*r)->from_name, std::nullopt);
    // Damage in the two lists must not cost the rest of the message, which stays readable.
    EXPECT_EQ((*r)->subject, "Betreff m");

    // A value of the wrong storage class fails the read instead.
    sql(s, "UPDATE messages SET received_at = 'gestern'");
    // SQLite keeps a text that is no number as text even in an integer column, so the reader
    // itself has to notice the wrong type. A time cannot be replaced by a harmless default the way
    // a list can by an empty one.
    auto falsch = store_get_message(s, "a", "m");
    ASSERT_FALSE(falsch);
    EXPECT_EQ(falsch.error().kind, StoreError::Kind::Db);
}

TEST(Nachrichten, MarkierungenUndLoeschen) {
    auto s = speicher_mit_konten();
    auto mit = nachricht("mit", 1);
    // Gives "mit" an invitation, while "ohne" gets none; the reply set on both further down may
    // change only the first.
    mit.anlass = termin(core::Einladung{});
    ASSERT_TRUE(store_upsert_message(s, mit));
    ASSERT_TRUE(store_upsert_message(s, nachricht("ohne", 2)));

    ASSERT_TRUE(store_set_message_flagged(s, "a", "mit", true));
    ASSERT_TRUE(store_set_message_read(s, "a", "mit", true));
    ASSERT_TRUE(store_set_message_antwort(s, "a", "mit", core::Antwortstatus::weitergeleitet));
    ASSERT_TRUE(store_set_einladung_zusage(s, "a", "mit", core::Zusage::zugesagt));
    // Succeeds without writing: the column is still NULL in the check below. A reply stored here
    // would belong to no invitation.
    ASSERT_TRUE(store_set_einladung_zusage(s, "a", "ohne", core::Zusage::zugesagt));
    // Missing messages are no error.
    ASSERT_TRUE(store_set_message_flagged(s, "a", "fehlt", true));
    ASSERT_TRUE(store_set_message_read(s, "a", "fehlt", true));
    ASSERT_TRUE(store_set_einladung_zusage(s, "a", "fehlt", core::Zusage::zugesagt));

    EXPECT_EQ(text(s,
                   "SELECT is_flagged || is_read || antwort || einladung_zusage FROM messages "
                   "WHERE id = 'mit'"),
              "11weitergeleitetzugesagt");
    EXPECT_EQ(text(s, "SELECT einladung_zusage FROM messages WHERE id = 'ohne'"), "NULL");

    // The first call removes the row and says so; the second finds nothing and answers false,
    // which is not an error.
    EXPECT_EQ(*store_delete_message(s, "a", "mit"), true);
    EXPECT_EQ(*store_delete_message(s, "a", "mit"), false);
    EXPECT_EQ(*store_count_messages(s, "a"), 1);
    EXPECT_EQ(*store_count_messages(s, "b"), 0);
}

TEST(Nachrichten, EmpfaengerlistenLesen) {
    auto s = speicher_mit_konten();
    auto m = nachricht("m", 1);
    m.to = {{std::string("E"), "e@x.de"}};
    m.cc = {{std::nullopt, "c@x.de"}};
    ASSERT_TRUE(store_upsert_message(s, m));
    auto r = store_get_message_recipients(s, "a", "m");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first, m.to);
    EXPECT_EQ(r->second, m.cc);

    // A To list whose second element lacks its address reads as empty, not as one element.
    sql(s, "UPDATE messages SET an_liste = '[{\"email\":\"e@x.de\"},{\"name\":\"ohne\"}]'");
    // The broken To list is dropped as a whole, while Cc is read on its own and stays intact.
    r = store_get_message_recipients(s, "a", "m");
    EXPECT_TRUE(r->first.empty());
    EXPECT_EQ(r->second, m.cc);

    r = store_get_message_recipients(s, "a", "fehlt");
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->first.empty() && r->second.empty());
}

// An index key names its message by account and id joined with a slash; either
// may hold slashes of its own, so the lookup may not split at one fixed slash.
TEST(Nachrichten, IndexschluesselFindetSeineNachricht) {
    auto s = speicher_mit_konten();
    // The account must exist before "m9" can be stored under it. Its slash makes the key "k/1/m9",
    // which could be split as "k" and "1/m9" or as "k/1" and "m9"; only the second names a stored
    // message.
    ASSERT_TRUE(s.db().stapel("INSERT INTO accounts VALUES ('k/1', 'K', 'k@x.de', 'imap')"));
    for (auto* id : {"m1", "INBOX/42", "\xc3\xa4rger"})
        ASSERT_TRUE(store_upsert_message(s, nachricht(id, 1)));
    ASSERT_TRUE(store_upsert_message(s, nachricht("m9", 1, "inbox", "k/1")));
    // "a/INBOX" and "a/INBOX/4" are mere beginnings of a stored key and must not match. Keys with
    // no slash, with nothing after it, or empty altogether answer false and raise no error.
    const struct {
        const char* key;
        bool da;
    } faelle[] = {
        {"a/m1", true},     {"a/INBOX/42", true}, {"a/\xc3\xa4rger", true},
        {"k/1/m9", true},   {"b/m1", false},      {"a/m2", false},
        {"a/INBOX", false}, {"a/INBOX/4", false}, {"k/m9", false},
        {"am1", false},     {"", false},          {"a/", false},
    };
    for (const auto& f : faelle) {
        auto da = store_message_key_exists(s, f.key);
        ASSERT_TRUE(da) << f.key << ": " << da.error().text();
        EXPECT_EQ(*da, f.da) << f.key;
    }
}

TEST(Nachrichten, FadenGibtDieNeuestenAufsteigend) {
    auto s = speicher_mit_konten();
    for (int i = 0; i < 30; ++i) {
        auto m = nachricht("m" + std::to_string(i), 1000 + i);
        m.thread = "faden";
        // Longer than the 160 characters of the stored preview, so the length of 300 checked below
        // can come only from the full body.
        m.body_text = std::string(300, 'x');
        ASSERT_TRUE(store_upsert_message(s, m));
    }
    auto r = store_list_thread_messages(s, "a", "faden", 20);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->size(), 20u);
    // Of the times 1000 to 1029 the newest 20 are 1010 to 1029. Taking the limit in ascending
    // order would give 1000 to 1019 instead, so the selection has to run from the newest end and
    // be turned round afterwards.
    EXPECT_EQ(r->front().received_at, 1010);
    EXPECT_EQ(r->back().received_at, 1029);
    EXPECT_EQ(r->back().body_text->size(), 300u);  // the whole body
    EXPECT_EQ(store_list_thread_messages(s, "a", "faden", 100)->size(), 30u);
    // A limit of 0 means no rows, not no limit.
    EXPECT_TRUE(store_list_thread_messages(s, "a", "faden", 0)->empty());
    EXPECT_TRUE(store_list_thread_messages(s, "b", "faden", 10)->empty());
}

// Every folder step asks for the placeholders: the statement reads them from
// their own index, not every row of the account along the primary key's order.
TEST(Nachrichten, PlatzhalterAusEigenemIndex) {
    auto s = speicher_mit_konten();
    // Explains the very text the store function uses, so the two cannot drift apart. EXPLAIN QUERY
    // PLAN does not run the statement, and its placeholders can stay unbound.
    auto a =
        s.db().vorbereiten_einmalig("EXPLAIN QUERY PLAN " + std::string(detail::platzhalter_sql));
    ASSERT_TRUE(a) << a.error().text();
    // The fourth column of a plan row holds its readable description; the ones before it are only
    // numbers.
    auto plan = a->alle([](const Zeile& z) { return z.text(3); });
    ASSERT_TRUE(plan);
    std::string text;
    for (const auto& zeile : *plan) text += zeile + "\n";
    EXPECT_NE(text.find("idx_messages_platzhalter"), std::string::npos) << text;
    // SQLite reports a temporary B-tree when it has to sort by itself. Its absence shows that the
    // index already delivers the ids in order, so the LIMIT can stop early.
    EXPECT_EQ(text.find("TEMP B-TREE"), std::string::npos) << text;
}

TEST(Nachrichten, AufbewahrungUndPlatzhalter) {
    auto s = speicher_mit_konten();
    ASSERT_TRUE(store_upsert_message(s, nachricht("alt", 100)));
    ASSERT_TRUE(store_upsert_message(s, nachricht("neu", 200)));
    for (auto id : {"9", "10"}) {
        // A message with nothing but its ids and folder: time 0, no subject and no sender, which
        // is exactly what marks a placeholder.
        core::Message p;
        p.id = id;
        p.account = "a";
        p.folder = "inbox";
        p.thread = id;
        ASSERT_TRUE(store_upsert_message(s, p));
    }
    // Has time 0 and no sender either, but keeps its subject, so it is no placeholder: all three
    // conditions must hold together.
    auto mit_betreff = nachricht("11", 0);
    mit_betreff.from.email = "";
    ASSERT_TRUE(store_upsert_message(s, mit_betreff));

    // Ids are ordered as text, not as numbers, so "10" comes before "9", and a limit of 1 gives
    // "10".
    EXPECT_EQ(*store_list_message_stubs(s, "a", "inbox", 10),
              (std::vector<std::string>{"10", "9"}));
    EXPECT_EQ(*store_list_message_stubs(s, "a", "inbox", 1), std::vector<std::string>{"10"});

    // The bound itself is excluded: a time of 0 is not before 0, so even the placeholders stay. In
    // the next call "neu" with time 200 survives the bound 200 in the same way.
    EXPECT_TRUE(store_delete_messages_before(s, "a", 0)->empty());
    auto weg = store_delete_messages_before(s, "a", 200);
    ASSERT_TRUE(weg);
    // The function promises which ids it returns, not their order, so they are sorted before the
    // comparison.
    std::sort(weg->begin(), weg->end());
    EXPECT_EQ(*weg, (std::vector<std::string>{"10", "11", "9", "alt"}));
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages"), 1);
}

// A message the other connection writes while the clean-up runs is either
// kept or reported: never deleted without its id reaching the indexes.
TEST(Nachrichten, AufbewahrungMeldetJedeGeloeschteNachricht) {
    test::Zwei zwei;
    sql(zwei.a, "INSERT INTO accounts VALUES ('a','A','a@x.de','imap')");
    ASSERT_TRUE(store_upsert_message(zwei.a, nachricht("alt", 100)));
    std::vector<std::string> weg_ids;
    {
        // The row written by the other connection has the time 150, below the bound of 200, so it
        // falls to the clean-up as well. If the ids were collected before the write lock was held,
        // this row could be deleted without being in the list.
        test::Schreibsperre sperre(zwei.b,
                                   "INSERT INTO messages (id, account, folder, thread, from_email, "
                                   "received_at) VALUES ('dazwischen','a','inbox','t','x',150)",
                                   std::chrono::milliseconds(300));
        auto weg = store_delete_messages_before(zwei.a, "a", 200);
        ASSERT_TRUE(weg) << weg.error().text();
        // Copied out of the block so that the lock object is gone before the results are checked.
        weg_ids = *weg;
    }
    std::ranges::sort(weg_ids);
    EXPECT_EQ(weg_ids, (std::vector<std::string>{"alt", "dazwischen"}));
    EXPECT_EQ(zahl(zwei.a, "SELECT COUNT(*) FROM messages"), 0);
}

TEST(Nachrichten, AnhangslisteErsetzen) {
    using core::Attachment;
    // The details still to be fetched are empty here, but the ids are known; `neu` has the same
    // ids in the same order, which is the condition for replacing the list.
    const std::vector<Attachment> gespeichert{{"1", "a", "", 0}, {"2", "b", "", 0}};
    const std::vector<Attachment> neu{{"1", "a.pdf", "application/pdf", 10},
                                      {"2", "b.png", "image/png", 20}};
    struct Fall {
        const char* name;
        std::vector<std::string> erwartete_ids;
        std::vector<Attachment> neu;
        const char* id;
        bool ersetzt;
    };
    // Just the first case may write. An empty new list must not wipe the stored one, an identical
    // list needs no write, and ids in another order or number show that the message has changed
    // since the details were requested.
    const Fall faelle[] = {
        {"ersetzt", {"1", "2"}, neu, "m", true},
        {"leere neue Liste", {"1", "2"}, {}, "m", false},
        {"fehlende Nachricht", {"1", "2"}, neu, "fehlt", false},
        {"gleiche Liste", {"1", "2"}, gespeichert, "m", false},
        {"andere Reihenfolge", {"2", "1"}, neu, "m", false},
        {"kuerzer", {"1"}, neu, "m", false},
    };
    for (const auto& f : faelle) {
        auto s = speicher_mit_konten();
        auto m = nachricht("m", 1);
        m.attachments = gespeichert;
        ASSERT_TRUE(store_upsert_message(s, m));
        auto r = store_replace_message_anhaenge(s, "a", f.id, f.erwartete_ids, f.neu);
        ASSERT_TRUE(r) << f.name;
        EXPECT_EQ(*r, f.ersetzt) << f.name;
        auto row = *store_get_message(s, "a", "m");
        EXPECT_EQ(row->anhaenge, f.ersetzt ? neu : gespeichert) << f.name;
        // The message is stored with attachments but without the mark set, so the mark turns true
        // only through the replacement, which has to update it along with the list.
        EXPECT_EQ(row->has_attachments, f.ersetzt) << f.name;
    }

    // Another connection holds the lock at the write: the list waits for it, read and written
    // as before, where it failed at once and the fetched list was lost.
    {
        test::Zwei zwei;
        sql(zwei.a, "INSERT INTO accounts VALUES ('a','A','a@x.de','imap')");
        auto m = nachricht("m", 1);
        m.attachments = gespeichert;
        ASSERT_TRUE(store_upsert_message(zwei.a, m));
        // Both changes must survive: the other connection's subject and the new list. This shows
        // that the replacement writes its own columns and does not put back a row it read earlier.
        auto r = test::gegen_gehaltene_sperre(
            zwei.b, "UPDATE messages SET subject = 'anders' WHERE id = 'm'", [&] {
                return store_replace_message_anhaenge(zwei.a, "a", "m", {"1", "2"}, neu);
            });
        ASSERT_TRUE(r) << r.error().text();
        EXPECT_TRUE(*r);
        auto row = *store_get_message(zwei.a, "a", "m");
        EXPECT_EQ(row->anhaenge, neu);
        EXPECT_EQ(row->subject, "anders");
    }

    auto s = speicher_mit_konten();
    ASSERT_TRUE(store_upsert_message(s, nachricht("m", 1)));
    sql(s, "UPDATE messages SET anhaenge = '[]x'");
    // The expected ids are empty on purpose. Read leniently, '[]x' would pass for an empty list,
    // match them and be overwritten; instead the call must fail and leave the text as it is.
    auto kaputt = store_replace_message_anhaenge(s, "a", "m", {}, neu);
    ASSERT_FALSE(kaputt);
    EXPECT_EQ(kaputt.error().kind, StoreError::Kind::Corrupt);
    EXPECT_EQ(text(s, "SELECT anhaenge FROM messages"), "[]x");
}

}  // namespace
}  // namespace kelvo::store
