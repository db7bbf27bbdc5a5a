/*
 * Runs the desktop request list through its life: calls are queued, fetched by a simulated main
 * window, finished with an outcome and read back through the status query. The fixture ties a
 * temporary data directory, a private list, a hand-moved clock and a fake window to the
 * environment that each call gets. Fixture tests enter through the helpers rufen, abholen and
 * abschliessen, in that order when a request is to be finished. The checks cover numbering, age
 * limits, argument errors, chat notices, editor copies, and what happens when the calendar is
 * locked or the list is broken.
 */
#include "mitarbeiter/desktop/oberflaechenauftraege.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "mitarbeiter/verteiler/testdata/test_verteiler.hpp"
#include "store/konten.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// A data directory with mitarbeiter.db and tarvex.db (account "k" with mail "m1"), a list of its
// own and a clock the test moves.
struct Desktop : ::testing::Test {
    // Declared first because the initialiser of betrieb below reads its directory; members are
    // built in declaration order.
    test::Ablage a;
    // Built by a lambda called on the spot, so the database is filled before the runtime is
    // created over the same directory.
    app::Betrieb betrieb = [this] {
        {
            // The inner block destroys this store handle before betrieb_mit runs, so seeding and
            // runtime do not overlap on it.
            auto s = store::store_open_in_data_dir(a.ordner.pfad());
            EXPECT_TRUE(s);
            EXPECT_TRUE(store::store_add_account(*s, "k", "K", "k@x.de", "imap"));
            auto m = store::test::nachricht("m1", 1000, "in", "k");
            m.subject = "Lieferung";
            // The mixed line ends are deliberate input: the print test expects this body back with
            // plain \n and the empty line kept.
            m.body_text = "Erster Absatz\r\nzwei\r\n\r\nZweiter";
            EXPECT_TRUE(store::store_upsert_message(*s, m));
        }
        return test::betrieb_mit(a.ordner.pfad(), std::make_shared<app::test::TestAnbieter>());
    }();
    // Replaces the process-wide list that the environment would take by default. Each test gets a
    // new fixture, so its numbers start at 1 and no request leaks into another test.
    Oberflaechenauftraege liste;
    std::int64_t zeit = 1'000'000'000;
    app::Bearbeitungsablage bearbeitungen;
    // Holds references to betrieb and liste and a pointer to bearbeitungen, so all three must be
    // declared above it. The clock lambda reads zeit at each call, so a test moves time by
    // changing that field. The editor starts out missing; a test that needs one assigns an
    // Editorbereit.
    Desktopumgebung u{.betrieb = betrieb,
                      .auftraege = liste,
                      .uhr = [this] { return zeit; },
                      .editor = std::string("Kein Editorpaket gefunden."),
                      .bearbeitungen = &bearbeitungen};
    std::vector<std::string> fensterschritte;
    // While set, every window step fails with this text.
    std::optional<std::string> fensterfehler;

    // The conversation is not an argument of the call: it travels in the database handle, which is
    // set anew here each time. Leaving the parameter out therefore means conversation 1, whatever
    // the previous call used.
    Ergebnis<json> rufen(std::string_view name, json argumente = json::object(),
                         std::int64_t gespraech = 1) {
        a.db.gespraech = gespraech;
        return desktop_aktion_ausfuehren(a.db, u, name, argumente);
    }
    Hauptfensterzugriff fenster() {
        // The name is captured by value because the returned closure outlives this call; a
        // reference to the parameter would dangle. A step is recorded before the failure check, so
        // a failing step shows up in fensterschritte too.
        auto schritt = [this](std::string name) {
            return [this, name]() -> std::expected<void, std::string> {
                fensterschritte.push_back(name);
                if (fensterfehler) return std::unexpected(*fensterfehler);
                return {};
            };
        };
        return {schritt("wiederherstellen"), schritt("zeigen"), schritt("fokussieren")};
    }
    Ergebnis<json> abholen() {
        return oberflaechenauftraege_abholen(liste, fenster(), [this] { return zeit; });
    }
    // Passes the data directory and not the open database, as the function writes its chat notice
    // into the directory's database itself.
    Ergebnis<void> abschliessen(std::uint64_t id, json ergebnis) {
        return oberflaechenauftrag_abschliessen(liste, a.ordner.pfad(), id, ergebnis,
                                                [this] { return zeit; });
    }
    // Counts the entries of all conversations and in every status, finished and expired ones
    // included.
    std::size_t anzahl() { return (*liste.liste.sperren())->size(); }
    // Stores a working document for a conversation and gives its id. On failure the test is marked
    // failed and -1 comes back, so the caller goes on with an id that names no document.
    std::int64_t dokument(std::string_view name, std::string_view inhalt,
                          std::int64_t gespraech = 1) {
        auto id = arbeitsdokument_ablegen(a.db.verbindung, gespraech, name, inhalt,
                                          json{{"art", "dateiauswahl"}});
        EXPECT_TRUE(id) << id.error();
        return id.value_or(-1);
    }
};

TEST(Desktopwerkzeuge, ZwoelfDefinitionenInIhrerReihenfolge) {
    std::vector<std::string> namen;
    for (const auto& d : desktop_werkzeugdefinitionen()) {
        namen.push_back(d["name"]);
        // Closed schemas: an argument that the schema does not name is not allowed.
        EXPECT_EQ(d["schema"]["additionalProperties"], false) << d["name"];
        EXPECT_TRUE(d["schema"]["required"].is_array()) << d["name"];
    }
    EXPECT_EQ(namen,
              (std::vector<std::string>{
                  "desktop.open_settings", "desktop.open_item", "desktop.print",
                  "desktop.open_plugin", "desktop.list_plugins", "desktop.choose_file",
                  "desktop.choose_folder", "desktop.create_document", "desktop.edit_document",
                  "desktop.save_document", "desktop.set_preferences", "desktop.action_status"}));
    // Index 10 is desktop.set_preferences in the order checked above, so moving a definition
    // breaks this line as well. The value is copied, since the vector it comes from is a temporary
    // that ends with the statement.
    const auto prefs = desktop_werkzeugdefinitionen()[10]["schema"]["properties"];
    EXPECT_EQ(prefs["density"]["enum"].size(), 3u);
    EXPECT_EQ(prefs["accent"]["enum"].size(), 6u);
    int dialoge = 0;
    // Nine of the twelve count as dialogs; two of the remaining three are checked by name below.
    for (const auto& n : namen) dialoge += ist_dialog_werkzeug(n) ? 1 : 0;
    EXPECT_EQ(dialoge, 9);
    EXPECT_FALSE(ist_dialog_werkzeug("desktop.set_preferences"));
    EXPECT_FALSE(ist_dialog_werkzeug("desktop.list_plugins"));
}

// Numbers run across conversations from 1; the status follows the request through the main
// window, and another conversation's number reads as unknown.
TEST_F(Desktop, EinAuftragVonDerEinreihungBisZumErgebnis) {
    auto eins = rufen("desktop.open_settings", {{"section", "accounts"}});
    ASSERT_TRUE(eins) << eins.error();
    EXPECT_EQ(*eins, (json{{"requestId", 1}, {"status", "queued"}, {"hint", kAuftragUebergeben}}));
    // Sent from conversation 7 and still numbered 2: one counter serves all conversations.
    auto zwei = rufen("desktop.set_preferences", {{"theme", "dark"}}, 7);
    ASSERT_TRUE(zwei);
    EXPECT_EQ((*zwei)["requestId"], 2);

    auto stand = rufen("desktop.action_status", {{"requestId", 1}});
    ASSERT_TRUE(stand);
    // The stored arguments are the caller's plus the conversation number, and createdAt is the
    // test clock. There is no result key before an outcome is reported.
    EXPECT_EQ(*stand, (json{{"id", 1},
                            {"conversation", 1},
                            {"tool", "desktop.open_settings"},
                            {"arguments", {{"section", "accounts"}, {"conversation", 1}}},
                            {"status", "queued"},
                            {"createdAt", zeit}}));
    // Request 2 belongs to conversation 7, request 1 to conversation 1, and number 3 was never
    // given out. All three get the same text, so the answer does not reveal that a foreign request
    // exists.
    for (const auto& [nummer, gespraech] : {std::pair{2, 1}, {1, 7}, {3, 1}}) {
        auto fremd = rufen("desktop.action_status", {{"requestId", nummer}}, gespraech);
        ASSERT_FALSE(fremd);
        EXPECT_EQ(fremd.error().text, kAuftragUnbekanntImGespraech);
    }

    // The fetch is not bound to a conversation: it returns the requests of 1 and 7 together.
    auto geholt = abholen();
    ASSERT_TRUE(geholt) << geholt.error();
    ASSERT_EQ(geholt->size(), 2u);
    EXPECT_EQ((*geholt)[0]["status"], "waiting_user");
    // Only the settings page is a dialog the window comes to the front for.
    EXPECT_EQ(fensterschritte,
              (std::vector<std::string>{"wiederherstellen", "zeigen", "fokussieren"}));
    EXPECT_EQ((*rufen("desktop.action_status", {{"requestId", 1}}))["status"], "waiting_user");
    // A request is handed out once; after the first fetch both are waiting_user and no longer
    // queued.
    ASSERT_TRUE(abholen()->empty());

    ASSERT_TRUE(abschliessen(1, {{"opened", true}}));
    auto fertig = rufen("desktop.action_status", {{"requestId", 1}});
    EXPECT_EQ((*fertig)["status"], "completed");
    EXPECT_EQ((*fertig)["result"], (json{{"opened", true}}));
    // An outcome is final: a second report is refused, even with the same content.
    auto nochmal = abschliessen(1, {{"opened", true}});
    ASSERT_FALSE(nochmal);
    EXPECT_EQ(nochmal.error().text, kAuftragAbgeschlossen);
    auto unbekannt = abschliessen(99, json::object());
    ASSERT_FALSE(unbekannt);
    EXPECT_EQ(unbekannt.error().text, kAuftragUnbekannt);
    // No notice for the tools without one.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM nachrichten"), 0);
}

// 128 requests of the last hour fill the list, finished ones included; an hour later the oldest
// makes room. A refused call does not move the counter.
TEST_F(Desktop, HoechstensHundertachtundzwanzigAuftraegeEinerStunde) {
    // With T as the start time, request 1 is created at T and the other 127 at T + 10, so that
    // exactly one of them reaches the age limit first.
    for (int i = 0; i < 128; ++i) {
        ASSERT_TRUE(rufen("desktop.choose_folder")) << i;
        if (i == 0) zeit += 10;
    }
    auto voll = rufen("desktop.choose_file");
    ASSERT_FALSE(voll);
    EXPECT_EQ(voll.error().text, kZuVieleAuftraege);
    // The clock now stands at T + 10 + 3,600,000 - 11 = T + 3,599,999. The first request is one
    // millisecond short of an hour and still takes up its place.
    zeit += kOberflaechenauftragLebensdauerMs - 11;
    EXPECT_FALSE(rufen("desktop.choose_file"));
    zeit += 1;  // the first is now exactly an hour old
    auto platz = rufen("desktop.choose_file");
    ASSERT_TRUE(platz) << platz.error();
    // 129 and not 131: the two refusals used no number. The size stays at 128 because only request
    // 1 was dropped; the others are 10 ms younger.
    EXPECT_EQ((*platz)["requestId"], 129);
    EXPECT_EQ(anzahl(), 128u);
    EXPECT_FALSE(rufen("desktop.action_status", {{"requestId", 1}}));
}

// The main window must take a request within 60 seconds; later it is expired, never shown, and
// its completion refused.
TEST_F(Desktop, ZuSpaetAbgeholtIstAbgelaufen) {
    ASSERT_TRUE(rufen("desktop.choose_folder"));
    zeit += 1;
    ASSERT_TRUE(rufen("desktop.choose_folder"));
    // The first request is now 60,001 ms old and the second exactly 60,000. The limit itself is
    // still in time, so only the first expires. The one-hour limit works the other way: a request
    // of exactly that age is dropped.
    zeit += kOberflaechenauftragAbholfristMs;
    auto geholt = abholen();
    ASSERT_TRUE(geholt);
    ASSERT_EQ(geholt->size(), 1u);
    EXPECT_EQ((*geholt)[0]["id"], 2);
    // Expired requests stay in the list, so the model can still read what became of them.
    EXPECT_EQ((*rufen("desktop.action_status", {{"requestId", 1}}))["status"], "expired");
    auto zu = abschliessen(1, {{"scopeId", "x"}});
    ASSERT_FALSE(zu);
    EXPECT_EQ(zu.error().text, kAuftragAbgeschlossen);
}

// A failing window operation ends the fetch with its text and leaves that request queued.
TEST_F(Desktop, FensterfehlerLaesstDenAuftragEingereiht) {
    // Changing preferences is no dialog and needs no window step, so this request passes before
    // the file picker meets the failing window.
    ASSERT_TRUE(rufen("desktop.set_preferences"));
    ASSERT_TRUE(rufen("desktop.choose_file"));
    fensterfehler = "Fenster weg.";
    auto geholt = abholen();
    ASSERT_FALSE(geholt);
    EXPECT_EQ(geholt.error().text, "Fenster weg.");
    EXPECT_EQ((*rufen("desktop.action_status", {{"requestId", 1}}))["status"], "waiting_user");
    EXPECT_EQ((*rufen("desktop.action_status", {{"requestId", 2}}))["status"], "queued");
}

// The outcome decides the status, and the picker and editor requests leave a notice card in
// their own conversation.
TEST_F(Desktop, ErgebnisUndChatHinweis) {
    // The cases fix the order of the checks. An error text wins over cancelled, and cancelled
    // counts only as the boolean true: the text "true" ends as completed. The number in the notice
    // is the length of importedDocuments, 2 for [1, 2] and 0 if the key is absent. The folder
    // picker leaves no notice, not even for an error.
    const struct {
        std::string werkzeug;
        json ergebnis;
        std::string status;
        std::string hinweis;  // empty: none
    } faelle[] = {
        {"desktop.choose_file", json::object(), "completed",
         R"([{"body":"0 ausgewählte Datei(en) sind jetzt im Themenarchiv dieses Gesprächs verfügbar.","category":"success","title":"Dokumente übernommen"}])"},
        {"desktop.choose_file",
         {{"importedDocuments", {1, 2}}},
         "completed",
         R"([{"body":"2 ausgewählte Datei(en) sind jetzt im Themenarchiv dieses Gesprächs verfügbar.","category":"success","title":"Dokumente übernommen"}])"},
        {"desktop.choose_file",
         {{"error", "Kaputt."}, {"cancelled", true}},
         "failed",
         R"([{"body":"Kaputt.","category":"error","title":"Vorgang nicht abgeschlossen"}])"},
        {"desktop.choose_file",
         {{"cancelled", true}},
         "cancelled",
         R"([{"body":"Es wurde keine weitere Datei ausgewählt oder gespeichert.","category":"info","title":"Auswahl abgebrochen"}])"},
        {"desktop.choose_file",
         {{"cancelled", "true"}},
         "completed",
         R"([{"body":"0 ausgewählte Datei(en) sind jetzt im Themenarchiv dieses Gesprächs verfügbar.","category":"success","title":"Dokumente übernommen"}])"},
        {"desktop.choose_folder", {{"scopeId", "scope-1"}}, "completed", ""},
        {"desktop.choose_folder", {{"error", "Nein."}}, "failed", ""},
        {"desktop.create_document", {{"editorOpened", true}}, "completed", ""},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.werkzeug + " " + f.ergebnis.dump());
        // Emptied for each case, so that the queries below see the notice of this case alone.
        a.sql("DELETE FROM nachrichten");
        // Uses conversation 3 instead of the default 1, which shows that the notice goes to the
        // request's own conversation. Only create_document is given an argument, its extension.
        auto q = rufen(
            f.werkzeug,
            f.werkzeug == "desktop.create_document" ? json{{"extension", "docx"}} : json::object(),
            3);
        ASSERT_TRUE(q) << q.error();
        ASSERT_TRUE(abholen());
        ASSERT_TRUE(abschliessen((*q)["requestId"], f.ergebnis));
        EXPECT_EQ(
            (*rufen("desktop.action_status", {{"requestId", (*q)["requestId"]}}, 3))["status"],
            f.status);
        if (f.hinweis.empty()) {
            EXPECT_EQ(a.zahl("SELECT count(*) FROM nachrichten"), 0);
            continue;
        }
        // Compared as raw text, so the key order inside the notice matters; nlohmann::json writes
        // object keys sorted: body, category, title.
        EXPECT_EQ(a.text("SELECT rolle||'|'||gespraech||'|'||zeit||'|'||text FROM nachrichten"),
                  "assistent|3|" + std::to_string(zeit) + "|```notices\n" + f.hinweis + "\n```");
    }
}

// Working documents: the id as an integer or a plain decimal text, the topic check, a text to
// print; the edit request opens a working copy once the editor is there.
TEST_F(Desktop, Arbeitsdokumente) {
    const auto plan = dokument("Plan.txt", "Zeile eins\n");
    const auto leer = dokument("Leer.txt", "x");
    // Written straight into the table to get a document whose text is nothing but white space;
    // printing must treat that as having no readable text.
    a.sql("UPDATE arbeitsdokumente SET text=' \n\t ' WHERE id=" + std::to_string(leer));
    const auto id = std::to_string(plan);
    // An id must be a whole number that fits 64 signed bits, or a text holding just that. 1.5, a
    // leading blank, a lone sign, two signs, twenty nines and the largest unsigned value all fail
    // as a missing id. A negative number parses and fails only later, at the topic check.
    const struct {
        std::string name;
        json argumente;
        std::string fehler;
    } falsch[] = {
        {"desktop.print", {{"kind", "document"}, {"id", id + "a"}}, "Dokumentkennung fehlt."},
        {"desktop.print", {{"kind", "document"}, {"id", ""}}, "Dokumentkennung fehlt."},
        {"desktop.print", {{"kind", "document"}, {"id", "+"}}, "Dokumentkennung fehlt."},
        {"desktop.print",
         {{"kind", "document"}, {"id", "99999999999999999999"}},
         "Dokumentkennung fehlt."},
        {"desktop.print", {{"kind", "document"}, {"id", 1.5}}, "Dokumentkennung fehlt."},
        {"desktop.print", {{"kind", "document"}, {"id", nullptr}}, "Dokumentkennung fehlt."},
        {"desktop.print", {{"kind", "document"}}, "Dokumentkennung fehlt."},
        {"desktop.print", {{"kind", "document"}, {"id", " " + id}}, "Dokumentkennung fehlt."},
        {"desktop.print", {{"kind", "document"}, {"id", "+-" + id}}, "Dokumentkennung fehlt."},
        {"desktop.print",
         {{"kind", "document"}, {"id", json::array({plan})}},
         "Dokumentkennung fehlt."},
        {"desktop.print",
         {{"kind", "document"}, {"id", 18446744073709551615u}},
         "Dokumentkennung fehlt."},
        // A sign and leading zeros still name a number: this one is in no topic.
        {"desktop.print",
         {{"kind", "document"}, {"id", "-00" + id}},
         std::string(kDokumentNichtImThema)},
        {"desktop.print",
         {{"kind", "document"}, {"id", std::to_string(leer)}},
         std::string(kKeinLesbarerText)},
        {"desktop.save_document", {{"id", 4711}}, std::string(kDokumentNichtImThema)},
        {"desktop.edit_document",
         {{"id", plan}},
         "Der eingebaute Editor steht nicht bereit: Kein Editorpaket gefunden."},
    };
    for (const auto& f : falsch) {
        auto r = rufen(f.name, f.argumente);
        ASSERT_FALSE(r) << f.argumente.dump();
        EXPECT_EQ(r.error().text, f.fehler) << f.argumente.dump();
    }
    // None of the refused calls left an entry, so the next request gets number 1.
    EXPECT_EQ(anzahl(), 0u);

    // One leading plus sign is accepted. Title and text in the stored arguments come from the
    // document, not from the caller.
    auto druck = rufen("desktop.print", {{"kind", "document"}, {"id", "+" + id}});
    ASSERT_TRUE(druck) << druck.error();
    auto argumente = (*rufen("desktop.action_status", {{"requestId", 1}}))["arguments"];
    EXPECT_EQ(argumente["title"], "Plan.txt");
    EXPECT_EQ(argumente["text"], "Zeile eins\n");
    // Saving needs no text for the window, so the document's content is not copied into the
    // request.
    auto speichern = rufen("desktop.save_document", {{"id", plan}});
    ASSERT_TRUE(speichern);
    EXPECT_FALSE(
        (*rufen("desktop.action_status", {{"requestId", 2}}))["arguments"].contains("text"));

    // From here on an editor is present, but only for docx and md. Plan.txt is therefore refused
    // by its extension, with a message that lists what the editor can do.
    u.editor = Editorbereit{"Euro-Office", {"docx", "md"}};
    auto nicht = rufen("desktop.edit_document", {{"id", plan}});
    ASSERT_FALSE(nicht);
    EXPECT_EQ(nicht.error().text, "„Plan.txt“ bearbeitet Euro-Office nicht — es kann docx, md.");
    const auto brief = dokument("Notiz.md", "# Titel\n");
    auto bearbeiten = rufen("desktop.edit_document", {{"id", brief}});
    ASSERT_TRUE(bearbeiten) << bearbeiten.error();
    // The refused edit used no number, so this is request 3 after print and save.
    const auto sitzung =
        (*rufen("desktop.action_status", {{"requestId", 3}}))["arguments"]["editorSession"];
    EXPECT_EQ(sitzung["name"], "Notiz.md");
    // The key in the request must lead to a registered working copy.
    EXPECT_EQ((*bearbeitungen.sitzungen.sperren())->count(sitzung["schluessel"]), 1u);

    // Another topic's conversation sees none of it.
    auto fremd = gespraech_anlegen(a.db, "Fremd", 1);
    ASSERT_TRUE(fremd);
    // The same document that conversation 1 could print; access depends on the topic of the
    // calling conversation, and the refusal reads like that for an unknown id.
    auto r = rufen("desktop.print", {{"kind", "document"}, {"id", plan}}, *fremd);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, kDokumentNichtImThema);
}

// Records: the mail with its text and sender; the checks the schema cannot make; an event never
// waits for a sync pass.
TEST_F(Desktop, Datensaetze) {
    auto mail = rufen("desktop.print", {{"kind", "mail"}, {"id", "m1"}, {"konto", "k"}});
    ASSERT_TRUE(mail) << mail.error();
    auto argumente = (*rufen("desktop.action_status", {{"requestId", 1}}))["arguments"];
    EXPECT_EQ(argumente["title"], "Lieferung");
    // The seeded \r\n pairs arrive as \n.
    EXPECT_EQ(argumente["text"], "Erster Absatz\nzwei\n\nZweiter");
    EXPECT_EQ(argumente["sender"], "absender@x.de");

    // Record ids must be text: the number 5 is refused here, while working documents accept
    // integers. An empty mailbox counts as missing, but a blank one and an empty id go on to the
    // lookup and fail there as not found.
    const struct {
        std::string name;
        json argumente;
        std::string fehler;
    } falsch[] = {
        {"desktop.print", {{"kind", "mail"}, {"id", "m1"}}, "Das Postfach fehlt."},
        {"desktop.print", {{"kind", "note"}, {"id", "n1"}, {"konto", ""}}, "Das Postfach fehlt."},
        {"desktop.open_item", {{"kind", "mail"}, {"id", 5}, {"konto", "k"}}, "Die Kennung fehlt."},
        {"desktop.open_item",
         {{"kind", "mail"}, {"id", nullptr}, {"konto", "k"}},
         "Die Kennung fehlt."},
        {"desktop.open_item", {{"kind", "mail"}, {"konto", "k"}}, "Die Kennung fehlt."},
        // The mailbox is named before the id; white space is a mailbox, an empty id an id.
        {"desktop.open_item", {{"kind", "mail"}, {"id", 5}, {"konto", 5}}, "Das Postfach fehlt."},
        {"desktop.open_item",
         {{"kind", "mail"}, {"id", 5}, {"konto", nullptr}},
         "Das Postfach fehlt."},
        {"desktop.open_item",
         {{"kind", "mail"}, {"id", "m1"}, {"konto", " "}},
         "Die Nachricht ist nicht mehr vorhanden."},
        {"desktop.open_item",
         {{"kind", "note"}, {"id", ""}, {"konto", "k"}},
         "Der Datensatz ist nicht mehr vorhanden."},
        {"desktop.open_item",
         {{"kind", 5}, {"id", "x"}, {"konto", "k"}},
         "Unbekannte Datensatzart."},
        {"desktop.open_item",
         {{"kind", "mail"}, {"id", "weg"}, {"konto", "k"}},
         "Die Nachricht ist nicht mehr vorhanden."},
        {"desktop.open_item",
         {{"kind", "note"}, {"id", "weg"}, {"konto", "k"}},
         "Der Datensatz ist nicht mehr vorhanden."},
        {"desktop.open_item",
         {{"kind", "task"}, {"id", "weg"}, {"konto", "k"}},
         "Der Datensatz ist nicht mehr vorhanden."},
        {"desktop.open_item",
         {{"kind", "ordner"}, {"id", "x"}, {"konto", "k"}},
         "Unbekannte Datensatzart."},
    };
    for (const auto& f : falsch) {
        auto r = rufen(f.name, f.argumente);
        ASSERT_FALSE(r) << f.argumente.dump();
        EXPECT_EQ(r.error().text, f.fehler) << f.argumente.dump();
    }

    // A sync pass holds the core on another thread.
    std::promise<void> gehalten, los;
    std::thread abgleich([&] {
        // Holds the lock until los is fulfilled; the first promise tells the test that the lock is
        // really taken.
        auto kern = betrieb.kern->sperren();
        gehalten.set_value();
        los.get_future().wait();
    });
    gehalten.get_future().wait();
    // Runs while the lock is held. If the call waited for the core, the test would hang, because
    // los is fulfilled only after it returns.
    auto termin = rufen("desktop.open_item", {{"kind", "event"}, {"id", "t1"}, {"konto", "k"}});
    los.set_value();
    // Joined before the assertion: a failed ASSERT leaves the function, and destroying a thread
    // that is still joinable ends the process.
    abgleich.join();
    ASSERT_FALSE(termin);
    EXPECT_EQ(termin.error().text, kKalenderImAbgleich);
    // Only the mail print from the start is in the list.
    EXPECT_EQ(anzahl(), 1u);
}

// A broken list refuses every operation with one text.
TEST_F(Desktop, VergifteteListe) {
    (*liste.liste.sperren()).vergiften();
    EXPECT_EQ(rufen("desktop.choose_file").error().text, kAuftraegeNichtVerfuegbar);
    // Number 1 was never given out, yet the answer is not the one for an unknown request: the
    // state of the list is checked before the lookup. The same holds for the completion below.
    EXPECT_EQ(rufen("desktop.action_status", {{"requestId", 1}}).error().text,
              kAuftraegeNichtVerfuegbar);
    EXPECT_EQ(abholen().error().text, kAuftraegeNichtVerfuegbar);
    EXPECT_EQ(abschliessen(1, {}).error().text, kAuftraegeNichtVerfuegbar);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
