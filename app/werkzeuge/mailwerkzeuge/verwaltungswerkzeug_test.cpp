// The twenty-two administration tools on a real tarvex.db: the list page, the outbox,
// drafts and answer marks, preferences and signatures, folder order and favourites, colours
// and the sender profile. Refusals change nothing in the store.
#include <gtest/gtest.h>

#include <thread>

#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "app/mail/kategorie_farben.hpp"
#include "app/werkzeuge/mailwerkzeuge/mailwerkzeuge.hpp"
#include "core/json.hpp"
#include "store/mail/ordner.hpp"
#include "store/pim/pim_ordner.hpp"
#include "store/test_speicher.hpp"
#include "sync/auftrag.hpp"

namespace kelvo::app::werkzeugruf {
namespace {

using core::FolderRole;
using nlohmann::json;
using store::test::sql;
using store::test::zahl;
using test::ordner;

// Each test gets a fresh store with two accounts and calls the tools by name through
// verwaltungswerkzeug_ausfuehren, so the renaming and the card lookup are tested along with the
// tool itself.
struct Verwaltung : ::testing::Test {
    // Two connections to one database. The tools run on `a`; `b` plays the settings page in the
    // tests on simultaneous writes.
    store::test::Zwei db;
    // A reference into `db`, so it has to stay declared after it: members are initialised in the
    // order of declaration.
    store::Store& s = db.a;

    // Account a is the main account through the meta key ms_konto, which matters for the favourite
    // keys further down. B-INBOX belongs to account b alone and serves as the foreign folder in
    // the refusals. The folders are stored after the accounts they belong to.
    void SetUp() override {
        sql(s,
            "INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph'), ('b', 'B', 'b@x.de', "
            "'imap'); INSERT INTO meta VALUES ('ms_konto', 'a')");
        ASSERT_TRUE(store::store_replace_folders(
            s, "a",
            std::vector{ordner("INBOX", FolderRole::inbox), ordner("Entwuerfe", FolderRole::drafts),
                        ordner("Papierkorb", FolderRole::trash), ordner("X"), ordner("Y")}));
        ASSERT_TRUE(store::store_replace_folders(
            s, "b", std::vector{ordner("B-INBOX", FolderRole::inbox)}));
    }
    // The time is fixed at 1000, so nothing a tool stores depends on the clock.
    Werkzeugergebnis<json> ruf(std::string_view name, const json& argumente) {
        Betrieb b;
        return verwaltungswerkzeug_ausfuehren(b, Aufrufer{}, s, name, argumente, 1000);
    }
    // Folds success and refusal into one string, the JSON text or "Fehler: " with the message, so
    // a single comparison checks both which way the call went and what it said.
    std::string text(std::string_view name, const json& argumente) {
        auto r = ruf(name, argumente);
        return r ? core::json::dump(*r) : "Fehler: " + werkzeugfehler_text(r.error());
    }
    // Needed for the raw string literals: without this overload a const char* would convert to a
    // JSON string holding the text, and the tool would get no object at all.
    std::string text(std::string_view name, const char* argumente) {
        return text(name, json::parse(argumente));
    }
    std::string wert(const std::string& sql_text) { return store::test::text(s, sql_text); }
    // Makes m0 to m(n-1) with rising times from 100 on, so the highest number is the newest mail.
    // With n = 120 that is m119.
    void mails(int n, const std::string& folder = "INBOX") {
        for (int i = 0; i < n; ++i)
            test::nachricht_speichern(
                s, store::test::nachricht("m" + std::to_string(i), 100 + i, folder));
    }
};

// The same text as the hint built in mailseite_werkzeug; the two must be changed together.
constexpr std::string_view kHinweis =
    "Lokaler Bestand. Nach Verschieben/Löschen Offset nicht unverändert weiterverwenden; IDs vor "
    "Änderungen sichern und verbleibende Liste neu laden.";

// Walks the page tool over 120 mails, first with calls that must succeed and then with calls that
// must be refused. The limit cases show that a bad limit is corrected, the offset cases show where
// the list ends.
TEST_F(Verwaltung, MailseiteGrenzenUndPositionen) {
    mails(120);
    // `naechste` holds the expected nextOffset, with null for the last page; the expected hasMore
    // is derived from it and needs no column of its own.
    struct Fall {
        const char* name;
        json argumente;
        std::size_t zeilen;
        json naechste;
    };
    const json basis{{"konto", "a"}, {"folder", "INBOX"}};
    // Copies the base arguments before merging, so no case can leak a key into the next one. A key
    // given in `extra` replaces the one in the base.
    auto mit = [&](json extra) {
        json a = basis;
        a.update(extra);
        return a;
    };
    // The two neighbours at offset 19 and 20 fix the end of the list: 19 + 100 = 119 leaves one
    // mail, 20 + 100 = 120 leaves none. The largest offset is still a valid call and returns an
    // empty page. An offset of -3 counts as not given, so two rows from 0 lead to 2.
    const std::vector<Fall> faelle = {
        {"ohne limit", basis, 50, 50},
        {"limit 0", mit({{"limit", 0}}), 1, 1},
        {"limit 500", mit({{"limit", 500}}), 100, 100},
        {"limit als Text", mit({{"limit", "5"}}), 50, 50},
        {"bis zum Ende", mit({{"offset", 20}, {"limit", 100}}), 100, nullptr},
        {"eine vor dem Ende", mit({{"offset", 19}, {"limit", 100}}), 100, 119},
        {"hinter dem Ende", mit({{"offset", 4294967295u}}), 0, nullptr},
        {"negativer offset", mit({{"offset", -3}, {"limit", 2}}), 2, 2},
        {"ordner allein", json{{"konto", "a"}, {"ordner", "INBOX"}, {"limit", 1}}, 1, 1},
        {"ordner gleich folder", mit({{"ordner", "INBOX"}, {"limit", 1}}), 1, 1},
    };
    for (const auto& f : faelle) {
        auto r = ruf("mail.list_page", f.argumente);
        ASSERT_TRUE(r) << f.name << ": " << werkzeugfehler_text(r.error());
        EXPECT_EQ((*r)["messages"].size(), f.zeilen) << f.name;
        EXPECT_EQ((*r)["nextOffset"], f.naechste) << f.name;
        EXPECT_EQ((*r)["hasMore"], !f.naechste.is_null()) << f.name;
        EXPECT_EQ((*r)["hint"], kHinweis) << f.name;
        // The total stays 120 on every page, also past the end: it counts the folder and not the
        // rows returned.
        EXPECT_EQ((*r)["total"], 120) << f.name;
        EXPECT_EQ((*r)["folder"], "INBOX") << f.name;
    }
    // Newest first, each row the sixteen keys of the list row in byte order.
    auto erste = ruf("mail.list_page", mit({{"limit", 1}}));
    ASSERT_TRUE(erste);
    EXPECT_EQ((*erste)["messages"][0]["id"], "m119");
    EXPECT_EQ((*erste)["messages"][0].size(), 16u);
    // The JSON object keeps its keys sorted, so the first key is the smallest one in byte order.
    EXPECT_EQ((*erste)["messages"][0].begin().key(), "an");

    // The first case is one above the largest position. A konto of two spaces is treated as
    // absent. B-INBOX exists in the store, but under the other account, so it is ownership that is
    // tested here and not existence.
    const std::vector<std::pair<json, std::string>> abgelehnt = {
        {mit({{"offset", 4294967296u}}), "Fehler: Ungültige Seitenposition."},
        {mit({{"ordner", "X"}}),
         "Fehler: folder und ordner bezeichnen verschiedene Ordner. Verwende genau eine geprüfte "
         "Ordnerkennung im Feld folder."},
        {json{{"konto", "  "}, {"folder", "INBOX"}}, "Fehler: Das Feld konto fehlt."},
        {json{{"konto", "a"}, {"folder", "B-INBOX"}},
         "Fehler: Der Ordner gehört nicht zum gewählten Postfach."},
    };
    for (const auto& [argumente, erwartet] : abgelehnt)
        EXPECT_EQ(text("mail.list_page", argumente), erwartet) << argumente.dump();
    // None of these may run through this entry. The last differs from a valid name only in its
    // capital letter, which fixes that tool names are compared with case.
    for (const char* name : {"mail.move_folder", "mail.list_rules", "Mail.list_page"})
        EXPECT_EQ(text(name, basis), "Fehler: Unbekanntes Mailwerkzeug.") << name;
}

// Runs without the fixture, since the function needs no store. The same object goes through twice:
// the outbox tool leaves `ordner` alone, the list page renames it.
TEST(ListPageOrdner, NurFuerDieMailseite) {
    json a{{"ordner", "X"}};
    ASSERT_TRUE(list_page_ordner_normalisieren("mail.list_outbox", a));
    EXPECT_EQ(a, (json{{"ordner", "X"}}));
    ASSERT_TRUE(list_page_ordner_normalisieren("mail.list_page", a));
    EXPECT_EQ(a, (json{{"folder", "X"}}));
    // Equal values are no conflict; the second spelling just disappears.
    json zwei{{"ordner", "X"}, {"folder", "X"}};
    ASSERT_TRUE(list_page_ordner_normalisieren("mail.list_page", zwei));
    EXPECT_EQ(zwei, (json{{"folder", "X"}}));
    // A value cut down to an integer would make 1 and 1.5 look equal. The refusal comes before the
    // move and the erase, so both keys are still there afterwards.
    json anders{{"ordner", 1}, {"folder", 1.5}};
    EXPECT_FALSE(list_page_ordner_normalisieren("mail.list_page", anders));
    EXPECT_EQ(anders.size(), 2u);
}

// Covers the outbox tools first and then drafts and answer marks. Each of the refused orders fails
// for a reason of its own: begun with unknown outcome, already done, or owned by the other
// account.
TEST_F(Verwaltung, PostausgangUndEntwurf) {
    // Queued under generated tokens, then named for the test.
    const std::vector<std::pair<std::string, std::string>> eintraege = {
        {"t-offen", "a"}, {"t-begonnen", "a"}, {"t-erledigt", "a"}, {"t-b", "b"}};
    // Gives each order its own creation time, 5 to 8, by which the UPDATE finds the row just
    // queued. Two equal times would rename two rows to the same token. The increment stands in the
    // UPDATE, after the time has been used for queueing.
    std::int64_t wann = 5;
    for (const auto& [marke, konto] : eintraege) {
        ASSERT_TRUE(sync::outbox_mutation_einreihen(s, "lesen", konto,
                                                    core::mutation::MarkRead{"m1", true}, wann));
        sql(s, "UPDATE outbox SET client_token = '" + marke +
                   "' WHERE created_at = " + std::to_string(wann++));
    }
    // Puts t-begonnen in the state where the provider may already have acted: the error text says
    // that the outcome is not confirmed. Only t-offen stays open and untouched.
    sql(s,
        "UPDATE outbox SET attempts = 3, last_error = 'Ausführung begonnen; Ergebnis noch nicht "
        "bestätigt. Vor erneutem Versand beim Anbieter prüfen.' WHERE client_token = "
        "'t-begonnen'; UPDATE outbox SET done_at = 9 WHERE client_token = 't-erledigt'");
    // Sorted inside the subquery so that the joined text does not depend on the order in which
    // rows are stored.
    const std::string zeilen =
        "SELECT group_concat(client_token || ':' || attempts, ',') FROM "
        "(SELECT * FROM outbox ORDER BY client_token)";
    const std::string vorher = wert(zeilen);
    const std::string abgelehnt =
        "Fehler: Dieser offene Auftrag gehört nicht zu diesem Postfach, ist bereits bearbeitet "
        "oder sein Ausgang muss zuerst geprüft werden.";
    // Three tools times three tokens, all with the same sentence. Retry is refused for the begun
    // order just as discard is, because a second run might carry out the action twice.
    for (const char* name :
         {"mail.retry_outbox", "mail.discard_outbox", "mail.cancel_pending_change"}) {
        EXPECT_EQ(text(name, R"({"konto":"a","token":"t-begonnen"})"), abgelehnt) << name;
        EXPECT_EQ(text(name, R"({"konto":"a","token":"t-erledigt"})"), abgelehnt) << name;
        EXPECT_EQ(text(name, R"({"konto":"a","token":"t-b"})"), abgelehnt) << name;
    }
    // Tokens and attempt counts are as before, so none of the nine refusals removed an order or
    // reset its counter.
    EXPECT_EQ(wert(zeilen), vorher);
    auto offen = ruf("mail.list_outbox", json{{"konto", "a"}});
    ASSERT_TRUE(offen);
    // The list shows t-offen and t-begonnen. An order that may not be touched is still shown; the
    // finished one and the one of account b are left out.
    EXPECT_EQ((*offen)["pending"].size(), 2u);
    EXPECT_EQ(text("mail.list_outbox", R"({"konto":"c"})"),
              "Fehler: Dieses Postfach ist nicht eingerichtet.");
    EXPECT_EQ(
        text("mail.cancel_pending_change", R"({"konto":"a","token":"t-offen"})"),
        R"({"hint":"Bereits ausgeführte Aktionen bleiben unverändert. Lokale optimistische Änderungen bei Bedarf anhand der Originaldaten prüfen.","retryScheduled":false,"updated":true})");
    // Cancelling deletes the row; it does not mark the order as done.
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM outbox WHERE client_token = 't-offen'"), 0);

    // d1 lies in the drafts folder and i1 in the inbox. The folder is what differs between them
    // here, and only d1 may be discarded.
    test::nachricht_speichern(s, store::test::nachricht("d1", 1, "Entwuerfe"));
    test::nachricht_speichern(s, store::test::nachricht("i1", 1, "INBOX"));
    EXPECT_EQ(text("mail.discard_draft", R"({"konto":"a","id":"i1"})"),
              "Fehler: Die gewählte Nachricht ist kein Entwurf dieses Postfachs.");
    auto weg = ruf("mail.discard_draft", json{{"konto", "a"}, {"id", "d1"}});
    ASSERT_TRUE(weg) << werkzeugfehler_text(weg.error());
    // The answer reports a queued order with its token, and the local copy is already gone by
    // then: the store changes at once, the provider follows through the outbox.
    EXPECT_EQ((*weg)["queued"], true);
    EXPECT_FALSE((*weg)["token"].get<std::string>().empty());
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM messages WHERE id = 'd1'"), 0);

    // The status word is matched with case, so "Replied" is refused. The accepted word "replied"
    // is stored under the German word "geantwortet".
    EXPECT_EQ(text("mail.set_answer_status", R"({"id":"i1"})"), "Fehler: Das Feld status fehlt.");
    EXPECT_EQ(text("mail.set_answer_status", R"({"status":"Replied","id":"i1"})"),
              "Fehler: Unbekanntes Antwortkennzeichen.");
    auto markiert = ruf("mail.set_answer_status", json{{"status", "replied"}, {"id", "i1"}});
    ASSERT_TRUE(markiert) << werkzeugfehler_text(markiert.error());
    EXPECT_EQ((*markiert)["eingereiht"], true);
    EXPECT_EQ(wert("SELECT antwort FROM messages WHERE id = 'i1'"), "geantwortet");
}

// Follows the settings of one account through several calls, each building on the state left by
// the one before, so the order of the calls matters.
TEST_F(Verwaltung, EinstellungenUndSignaturen) {
    // A refused scope word writes nothing, also not the notification flags of the call.
    EXPECT_EQ(
        text("mail.set_preferences", R"({"konto":"a","aiScope":"FULL","notifications":false})"),
        "Fehler: Unbekannter KI-Umfang.");
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM account_settings"), 0);
    EXPECT_EQ(text("mail.get_preferences", R"({"konto":"c"})"),
              "Fehler: Dieses Postfach ist nicht eingerichtet.");
    // The call uses "full" while the answer and the store use "voll". `aiScope` is the account's
    // own choice, `effectiveAiScope` is what holds after the defaults.
    EXPECT_EQ(
        text("mail.set_preferences", R"({"konto":"a","aiScope":"full"})"),
        R"({"aiScope":"voll","effectiveAiScope":"voll","globalNotifications":true,"notifications":true})");
    // Changes the store-wide default, which becomes visible only once the account goes back to
    // "inherit": aiScope is then null and the effective value is "knopf".
    sql(s, "INSERT INTO meta VALUES ('ki_automatisch', '0')");
    EXPECT_EQ(
        text(
            "mail.set_preferences",
            R"({"konto":"a","aiScope":"inherit","notifications":"nein","globalNotifications":false})"),
        R"({"aiScope":null,"effectiveAiScope":"knopf","globalNotifications":false,"notifications":false})");
    // Stored for the account, shown off while the global switch is off.
    EXPECT_EQ(
        text("mail.set_preferences", R"({"konto":"a","notifications":true})"),
        R"({"aiScope":null,"effectiveAiScope":"knopf","globalNotifications":false,"notifications":false})");
    // Reads the account's own value behind the answer. It is 1 although the tool reported false,
    // so switching the global setting on again brings the account's choice back.
    EXPECT_EQ(wert("SELECT value FROM account_settings WHERE key = 'meldungen_an'"), "1");

    EXPECT_EQ(text("mail.list_signatures", R"({"konto":"a"})"),
              R"({"newDefault":null,"replyDefault":null,"signatures":[]})");
    // A call without a list is refused, while an empty list further down is valid and removes all
    // signatures. The difference keeps a malformed call from wiping them.
    EXPECT_EQ(text("mail.save_signatures", "{}"), "Fehler: Ungültige Signaturliste.");
    EXPECT_EQ(text("mail.save_signatures",
                   R"({"signatures":[{"name":"Gruss","html":"<p>Gruss</p>","standard":true}]})"),
              R"({"saved":true})");
    // A name of one space counts as empty. The following list still has one entry, so the refused
    // save did not replace the stored signatures.
    EXPECT_EQ(text("mail.save_signatures", R"({"signatures":[{"name":" ","html":""}]})"),
              "Fehler: Ablage: Jede Signatur braucht einen Namen.");
    auto liste = ruf("mail.list_signatures", json{{"konto", "a"}});
    ASSERT_TRUE(liste);
    EXPECT_EQ((*liste)["signatures"].size(), 1u);
    // The signature saved with "standard" is the default for new mails.
    EXPECT_EQ((*liste)["newDefault"]["name"], "Gruss");
    EXPECT_EQ(text("mail.save_signatures", R"({"signatures":[]})"), R"({"saved":true})");
    EXPECT_EQ(text("mail.list_signatures", R"({"konto":"a"})"),
              R"({"newDefault":null,"replyDefault":null,"signatures":[]})");
}

// Checks three kinds of order: folders of a mailbox, favourites across all accounts, and the note
// and task folders. Every accepted list is compared with what the store then holds.
TEST_F(Verwaltung, OrdnerreihenfolgeUndFavoriten) {
    // In the third case two valid ids stand before the number 3, which together with the count of
    // 0 below shows that the whole list is checked before the first rank is written.
    const std::vector<std::pair<json, std::string>> abgelehnt = {
        {json::object(), "Fehler: Ordnerliste fehlt."},
        {json{{"konto", "a"}, {"ids", {"X", ""}}}, "Fehler: Ungültige Ordnerkennung."},
        {json{{"konto", "a"}, {"ids", {"X", "Y", 3}}}, "Fehler: Ungültige Ordnerkennung."},
        {json{{"konto", "a"}, {"ids", {"X", "B-INBOX"}}},
         "Fehler: Die Reihenfolge enthält einen fremden Ordner."},
    };
    for (const auto& [argumente, erwartet] : abgelehnt)
        EXPECT_EQ(text("mail.set_folder_order", argumente), erwartet) << argumente.dump();
    EXPECT_EQ(zahl(s, "SELECT count(*) FROM folder_settings"), 0);
    // The address is not trimmed here: " a " owns no folders, so both ids count as foreign.
    EXPECT_EQ(text("mail.set_folder_order", json{{"konto", " a "}, {"ids", {"Y", "X"}}}),
              "Fehler: Die Reihenfolge enthält einen fremden Ordner.");
    // A rank is the position in the list counted from 0, and a repeated id keeps its last one: Y
    // stands at 0 and 2 and ends with 2, X keeps 1.
    EXPECT_EQ(text("mail.set_folder_order", json{{"konto", "a"}, {"ids", {"Y", "X", "Y"}}}),
              R"({"saved":true})");
    EXPECT_EQ(wert("SELECT group_concat(folder || '=' || rang) FROM (SELECT * FROM "
                   "folder_settings ORDER BY folder)"),
              "X=1,Y=2");

    // The main account's keys are the ids; another account's are account, U+0001, id.
    sql(s, "INSERT INTO meta VALUES ('favoriten_reihe', '[\"b\\u0001B-INBOX\",\"X\",\"weg\"]')");
    EXPECT_EQ(text("mail.set_favorite_order", json{{"konto", "a"}, {"ids", {"Y", "INBOX"}}}),
              R"({"saved":true})");
    const std::string reihe = "SELECT value FROM meta WHERE key = 'favoriten_reihe'";
    // Saving for a removes a's known folders from the row, here X, and appends the new ones. The
    // key of b and the unknown "weg" keep their places, so one account cannot disturb the entries
    // of another.
    EXPECT_EQ(wert(reihe), R"(["b\u0001B-INBOX","weg","Y","INBOX"])");
    EXPECT_EQ(text("mail.set_favorite_order", json{{"konto", "a"}, {"ids", {"Y", "INBOX"}}}),
              R"({"saved":true})");
    // The same call a second time changes nothing: Y and INBOX are taken out before they are
    // appended, so no key is doubled.
    EXPECT_EQ(wert(reihe), R"(["b\u0001B-INBOX","weg","Y","INBOX"])");
    EXPECT_EQ(text("mail.set_favorite_order", json{{"konto", "b"}, {"ids", {"B-INBOX"}}}),
              R"({"saved":true})");
    // Saving for b moves its key to the end, behind those of a. The row is ordered by who saved
    // last, not by account.
    EXPECT_EQ(wert(reihe), R"(["weg","Y","INBOX","b\u0001B-INBOX"])");
    EXPECT_EQ(text("mail.set_favorite_order", json{{"konto", "a"}, {"ids", json::array()}}),
              R"({"saved":true})");
    // An empty list takes out all of a's folders and is no error.
    EXPECT_EQ(wert(reihe), R"(["weg","b\u0001B-INBOX"])");

    // Only a real boolean is accepted; a word such as "ja" is not read as true.
    EXPECT_EQ(text("mail.set_folder_favorite", R"({"konto":"a","folder":"X","favorite":"ja"})"),
              "Fehler: Favoritenstatus fehlt.");
    EXPECT_EQ(
        text("mail.set_folder_favorite", R"({"konto":"a","folder":"B-INBOX","favorite":true})"),
        "Fehler: Ordner gehört nicht zu diesem Postfach.");
    EXPECT_EQ(text("mail.set_folder_favorite", R"({"konto":"a","folder":"X","favorite":true})"),
              R"({"saved":true})");
    // Marking X as a favourite leaves the rank 1 from the folder order above in place, so the two
    // settings share a row without overwriting each other.
    EXPECT_EQ(wert("SELECT favorit || '/' || rang FROM folder_settings WHERE folder = 'X'"), "1/1");

    // Two note folders and one task folder of the same account, so that t1 is a valid id but of
    // the wrong kind when "notes" is asked for.
    for (const char* id : {"n1", "n2"})
        ASSERT_TRUE(store::store_upsert_notizordner(s, core::PimOrdner{id, "a", id, false}));
    ASSERT_TRUE(store::store_upsert_aufgabenordner(s, core::PimOrdner{"t1", "a", "t1", false}));
    EXPECT_EQ(text("office.set_folder_order", R"({"konto":"a","ids":["n2"],"kind":"Notes"})"),
              "Fehler: Unbekannte Ordnerart.");
    EXPECT_EQ(text("office.set_folder_order", R"({"konto":"a","ids":["t1"],"kind":"notes"})"),
              "Fehler: Die Reihenfolge enthält einen fremden Ordner.");
    // The empty list would pass every id check, so this shows that the account is checked on its
    // own.
    EXPECT_EQ(text("office.set_folder_order", R"({"konto":"c","ids":[],"kind":"notes"})"),
              "Fehler: Dieses Postfach ist nicht eingerichtet.");
    EXPECT_EQ(text("office.set_folder_order", R"({"konto":"a","ids":["n2","n1"],"kind":"notes"})"),
              R"({"saved":true})");
    EXPECT_EQ(wert("SELECT group_concat(id) FROM (SELECT id FROM notizordner ORDER BY rang)"),
              "n2,n1");
}

// Category colours belong to the store, calendar colours to an account. The two also differ in how
// a colour is kept: the category keeps the letters as given, the calendar stores them in lower
// case.
TEST_F(Verwaltung, Farben) {
    // Each value breaks one rule: five digits, seven digits, the # at the end, a letter outside a
    // to f, a leading space. No name is given, yet the complaint is about the colour, so the
    // colour is checked first.
    for (const char* farbe : {"#12345", "#1234567", "123456#", "#12345G", " #123456"})
        EXPECT_EQ(text("mail.set_category_color", json{{"color", farbe}}),
                  "Fehler: Ungültige Farbe.")
            << farbe;
    EXPECT_EQ(text("mail.set_category_color", R"({"name":"Projekt"})"),
              "Fehler: Das Feld color fehlt.");
    // Both spellings are accepted, and the second call replaces the first, which is why the list
    // below shows #ABCDEF.
    for (const char* farbe : {"#00ff7F", "#ABCDEF"})
        EXPECT_EQ(text("mail.set_category_color", json{{"color", farbe}, {"name", "Projekt"}}),
                  R"({"saved":true})");
    // The mail carries a category for which no colour was chosen. The list has to show it anyway,
    // with a colour supplied by the program and `gewaehlt` false.
    test::nachricht_speichern(s, [] {
        auto m = store::test::nachricht("k1", 1, "INBOX");
        m.kategorien = {"Rechnung"};
        return m;
    }());
    // The account "zz" does not exist and causes no refusal, because the arguments of this tool
    // are not passed on.
    EXPECT_EQ(
        text("mail.list_category_colors", R"({"konto":"zz"})"),
        R"({"categories":[{"farbe":"#ABCDEF","gewaehlt":true,"name":"Projekt"},{"farbe":"#5fc2b8","gewaehlt":false,"name":"Rechnung"}]})");
    // Removing a colour that was never chosen succeeds as well, so the call can be repeated
    // without harm.
    EXPECT_EQ(text("mail.delete_category_color", R"({"name":"Rechnung"})"), R"({"saved":true})");
    EXPECT_EQ(text("mail.delete_category_color", R"({"name":"Projekt"})"), R"({"saved":true})");
    // After the last colour is removed the row stays, holding an empty object.
    EXPECT_EQ(wert("SELECT value FROM meta WHERE key = 'kategorie_farben'"), "{}");

    EXPECT_EQ(text("office.set_calendar_color", R"({"konto":"c","color":"#aabbcc"})"),
              "Fehler: Dieses Postfach ist nicht eingerichtet.");
    EXPECT_EQ(text("office.set_calendar_color", R"({"konto":"a","color":"#AABBCC"})"),
              R"({"saved":true})");
    // Asked for account b, the answer still carries the colour of a: the list covers all accounts
    // and ignores `konto`.
    EXPECT_EQ(text("office.list_calendar_colors", R"({"konto":"b"})"),
              R"({"colors":{"a":"#aabbcc"}})");
    // Without a colour the call removes the stored one. The category tool refuses the same
    // omission and has a separate tool for removal.
    EXPECT_EQ(text("office.set_calendar_color", R"({"konto":"a"})"), R"({"saved":true})");
    EXPECT_EQ(text("office.list_calendar_colors", "{}"), R"({"colors":{}})");
}

// The settings page writes a colour through the reader's connection while the tool writes
// another through the core's: both colours stay.
TEST_F(Verwaltung, FarbeVonSeiteUndWerkzeugZugleich) {
    {
        // The inner braces end the life of `seite` before the result is read. The upsert works
        // whether or not the key is already there.
        store::test::Schreibsperre seite(
            db.b,
            "INSERT INTO meta VALUES ('kategorie_farben', '{\"Seite\":\"#111111\"}') ON CONFLICT "
            "(key) DO UPDATE SET value = excluded.value",
            std::chrono::milliseconds(300));
        EXPECT_EQ(text("mail.set_category_color", R"({"color":"#222222","name":"Werkzeug"})"),
                  R"({"saved":true})");
    }
    // If the tool had taken its copy of the map before the other write was finished, saving it
    // would have dropped "Seite". Both entries together show that reading and writing happen as
    // one step.
    EXPECT_EQ(wert("SELECT value FROM meta WHERE key = 'kategorie_farben'"),
              R"({"Seite":"#111111","Werkzeug":"#222222"})");
    {
        // The same test for the favourites, which are also one JSON value in a single row and so
        // could lose entries the same way.
        store::test::Schreibsperre seite(
            db.b,
            "INSERT INTO meta VALUES ('favoriten_reihe', '[\"b\\u0001B-INBOX\"]') ON CONFLICT "
            "(key) DO UPDATE SET value = excluded.value",
            std::chrono::milliseconds(300));
        EXPECT_EQ(text("mail.set_favorite_order", json{{"konto", "a"}, {"ids", {"X"}}}),
                  R"({"saved":true})");
    }
    EXPECT_EQ(wert("SELECT value FROM meta WHERE key = 'favoriten_reihe'"),
              R"(["b\u0001B-INBOX","X"])");
}

// The page's command and the tool, each on its own connection and thread, set colours at the
// same time: every one of them stays.
TEST_F(Verwaltung, FarbenVonZweiSeitenGehenNichtVerloren) {
    // The thread writes through db.b while the main thread writes through db.a, so each connection
    // stays with one thread.
    std::jthread seite([&] {
        for (int i = 0; i < 20; ++i)
            EXPECT_TRUE(kategorie_farbe_schreiben(db.b, "Seite" + std::to_string(i), "#111111"));
    });
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(text("mail.set_category_color",
                       json{{"color", "#222222"}, {"name", "Werkzeug" + std::to_string(i)}}),
                  R"({"saved":true})");
    // The count below is only right once the thread has finished. The jthread would join by
    // itself, but not before the end of the test.
    seite.join();
    auto karte = json::parse(wert("SELECT value FROM meta WHERE key = 'kategorie_farben'"));
    // Twenty names from each side, none of them shared, so a single lost update would leave fewer
    // than 40.
    EXPECT_EQ(karte.size(), 40u);
}

// A saved profile is merged into the stored one, and a refused one changes nothing. The test sets
// some fields, tries refusals, sets others and then compares the whole profile.
TEST_F(Verwaltung, Absenderprofil) {
    auto leer = ruf("mail.get_sender_profile", R"({"konto":"b"})"_json);
    ASSERT_TRUE(leer);
    // An empty store still yields all 25 fields with their defaults, so a caller never has to
    // handle an absent one.
    ASSERT_EQ((*leer)["profile"].size(), 25u);
    EXPECT_EQ((*leer)["profile"]["pflicht"], false);
    EXPECT_EQ((*leer)["profile"]["logoHoehe"], 0);

    ASSERT_TRUE(
        ruf("mail.set_sender_profile",
            R"({"profile":{"department":"Einkauf","logoBreiteNatur":40,"ort":"Köln"}})"_json));
    // Taken after the first save, so a refusal that wrote even one field would show against it.
    const std::string gespeichert = wert("SELECT value FROM meta WHERE key = 'signatur_angaben'");
    // The fourth case pairs the known field name with the unknown fax: one unknown field refuses
    // the whole call, and `name` is not saved either. The last entry is only the start of a
    // message, whose remainder comes from the store.
    const std::vector<std::pair<const char*, std::string>> abgelehnt = {
        {R"({})", "Fehler: Absenderangaben fehlen."},
        {R"({"profile":null})", "Fehler: Absenderangaben fehlen."},
        {R"({"profile":["A"]})", "Fehler: Absenderangaben fehlen."},
        {R"({"profile":{"name":"A","fax":"1"}})", "Fehler: Unbekanntes Absenderfeld."},
        {R"({"profile":{"farbe":"rot"}})", "Fehler: Ablage: "},
    };
    // Compares just as many characters as are expected, so full messages and the bare prefix can
    // share one table.
    for (const auto& [argumente, erwartet] : abgelehnt)
        EXPECT_EQ(text("mail.set_sender_profile", argumente).substr(0, erwartet.size()), erwartet)
            << argumente;
    // Wrong types and ranges: text for a boolean, 120.0 although it is a whole number, a negative
    // height, and 4294967296, one more than 32 bits can hold. rfind with position 0 tests whether
    // the text starts with "Fehler: ".
    for (const char* argumente :
         {R"({"profile":{"pflicht":"ja"}})", R"({"profile":{"logoHoehe":120.0}})",
          R"({"profile":{"logoHoehe":-1}})", R"({"profile":{"logoHoehe":4294967296}})"})
        EXPECT_EQ(text("mail.set_sender_profile", argumente).rfind("Fehler: ", 0), 0u) << argumente;
    EXPECT_EQ(wert("SELECT value FROM meta WHERE key = 'signatur_angaben'"), gespeichert);

    auto neu = ruf("mail.set_sender_profile",
                   R"({"konto":"a","profile":{"name":"A","logoHoehe":120}})"_json);
    ASSERT_TRUE(neu) << werkzeugfehler_text(neu.error());
    EXPECT_EQ((*neu)["saved"], true);
    // The expected profile is built from the empty one plus the fields of both saves. Department,
    // logoBreiteNatur and ort were not named in the second call and must still be there.
    json erwartet = (*leer)["profile"];
    erwartet["department"] = "Einkauf";
    erwartet["logoBreiteNatur"] = 40;
    erwartet["ort"] = "Köln";
    erwartet["name"] = "A";
    erwartet["logoHoehe"] = 120;
    EXPECT_EQ((*neu)["profile"], erwartet);
    // Reads the profile again with a separate call, which shows that the answer of the save was
    // also what was stored.
    auto danach = ruf("mail.get_sender_profile", json::object());
    ASSERT_TRUE(danach);
    EXPECT_EQ((*danach)["profile"], erwartet);
}

}  // namespace
}  // namespace kelvo::app::werkzeugruf
