/*
 * Plays both sides of a tool call: the outside client that starts it and the user who answers its
 * question in the main window. A call's answer comes back through a promise, while the test looks
 * up the open questions in the shared state and answers them by their mark. Grants have to be
 * applied before the call, and applying them again ends the calls that still wait. The first tests
 * stop at the refusal, the question or the executor's answer; the later ones feed in a stored mail
 * with an attachment and finally a mail server with an SMTP sink, where a confirmed call must take
 * effect.
 */
#include "app/mcp/aufruf.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>

#include "app/abgleich/abgleich.hpp"
#include "app/laufzeit/testdata/test_anbieter.hpp"
#include "app/mcp/rueckfragen.hpp"
#include "app/mcp/test_mcp.hpp"
#include "app/werkzeugruf/werkzeugruf.hpp"
#include "core/testdata/abwarten.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/testdata/testordner.hpp"
#include "standards/mail/testdata/postfach.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/ordner.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::app {
namespace {

using core::test::abwarten;
using core::test::abwarten_bis;
using nlohmann::json;

// What the client reads: a failure as its text.
using Antwort = std::expected<json, std::string>;

// Reduces a failure to its text, so its kind is lost here; a test that checks the kind has to use
// `roh_rufen`. The parameter is taken by value, which lets the JSON be moved out instead of
// copied.
Antwort als_antwort(McpErgebnis e) {
    if (!e) return std::unexpected(e.error().text());
    return std::move(*e);
}

// The answer as the protocol edge is handed it, before its text is made.
McpErgebnis roh_rufen(test::McpUmfeld& u, std::string name, json argumente,
                      McpAufrufende ende = {}) {
    // The callback below refers to this local promise, so the function has to stay until the
    // answer is in; `f.get()` at the end blocks for it.
    std::promise<McpErgebnis> p;
    auto f = p.get_future();
    // Built before `name` is moved into the call, because its content is unspecified afterwards.
    const std::string was = "die Antwort auf " + name;
    mcp_tool_call(
        u.umgebung, std::move(name), std::move(argumente),
        [&p](McpErgebnis e) { p.set_value(std::move(e)); }, std::move(ende));
    abwarten(f, was);
    return f.get();
}

// For calls that end without the user: reads and refusals. A call that asks would sit here with
// nobody to answer its question, so those go through `fragend_rufen`.
Antwort rufen(test::McpUmfeld& u, std::string name, json argumente, McpAufrufende ende = {}) {
    return als_antwort(roh_rufen(u, std::move(name), std::move(argumente), std::move(ende)));
}

// Starts a call that will ask, and waits until its question is there.
std::future<Antwort> fragend_rufen(test::McpUmfeld& u, std::string name, json argumente,
                                   std::size_t fragen, McpAufrufende ende = {}) {
    // Shared, unlike the promise in `roh_rufen`: this function returns while the call is still
    // open, and the callback's copy of the pointer keeps the promise alive until the answer
    // arrives.
    auto p = std::make_shared<std::promise<Antwort>>();
    auto f = p->get_future();
    mcp_tool_call(
        u.umgebung, std::move(name), std::move(argumente),
        [p](McpErgebnis e) { p->set_value(als_antwort(std::move(e))); }, std::move(ende));
    // Or until the call ended without asking: then the test reads its answer.
    abwarten_bis(
        [&] {
            // `fragen` is the number of open questions in the whole registry, not of this call
            // alone: with two already open, the next call has to pass 3, or the wait ends before
            // its own question is there. The zero wait merely polls the future and leaves its
            // value for the caller.
            return mcp_fragen(*u.zustand, "main")->size() >= fragen ||
                   f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        },
        "die Rückfrage eines Aufrufs");
    return f;
}

// A place on the automatic list is not enough: `mail.senden` is on it and still has to ask.
// `mail.markieren` depends on its arguments: `markiert` alone with true or false runs directly,
// but a text as its value, an added `gelesen` or an empty object leads to the question.
TEST(McpAufruf, DirektErlaubtNurDieFuenfAusgewaehlten) {
    const std::vector<std::string> alle = {"mail.entwurf",       "mail.markieren",
                                           "kontakte.speichern", "aufgaben.speichern",
                                           "notizen.speichern",  "mail.senden"};
    const struct {
        const char* name;
        json argumente;
        bool direkt;
    } faelle[] = {
        {"mail.entwurf", json::object(), true},
        {"mail.markieren", {{"markiert", true}}, true},
        {"mail.markieren", {{"markiert", false}}, true},
        {"mail.markieren", {{"markiert", true}, {"gelesen", true}}, false},
        {"mail.markieren", {{"markiert", "ja"}}, false},
        {"mail.markieren", json::object(), false},
        {"mail.senden", json::object(), false},
        {"notizen.speichern", json::object(), true},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(mcp_direkt_erlaubt(alle, f.name, f.argumente), f.direkt) << f.name << f.argumente;
    // With nothing on the list, even a tool that could run directly has to ask.
    EXPECT_FALSE(mcp_direkt_erlaubt({}, "mail.entwurf", json::object()));
}

// The reader looks at type and length, not at address syntax, so an empty text passes. A number or
// a text of 321 characters refuses the list as a whole instead of being dropped from it.
TEST(McpAufruf, EmpfaengerlisteNimmtNurKurzeTexte) {
    EXPECT_EQ(*empfaengerliste_lesen(json::array({"a@b.de", ""})),
              (std::vector<std::string>{"a@b.de", ""}));
    EXPECT_EQ(empfaengerliste_lesen(json::array({7})).error(), "Ungültiger Empfänger.");
    EXPECT_EQ(empfaengerliste_lesen(json::array({std::string(321, 'a')})).error(),
              "Ungültiger Empfänger.");
}

TEST(McpAufruf, SchreibendeAufrufeWartenAufDasHauptfenster) {
    test::McpUmfeld u;
    u.freigeben({Recht::mail_lesen, Recht::mail_schreiben});
    const json senden = {{"an", {"a@b.de"}}, {"betreff", "Hallo"}, {"text", "x"}};
    // The call is held open at its question from here on; its future becomes ready when the mark
    // is answered further down.
    auto ergebnis = fragend_rufen(u, "mail.senden", senden, 1);
    // A snapshot of its own, so the mark can still be read from it after the question has left the
    // registry.
    auto fragen = *mcp_fragen(*u.zustand, "main");
    ASSERT_EQ(fragen.size(), 1u);
    EXPECT_EQ(fragen[0].werkzeug, "mail.senden");
    // The summary line is followed by the fields in full, so the user sees what would be sent
    // without opening anything else.
    EXPECT_EQ(fragen[0].text,
              "Eine Nachricht an a@b.de senden — Betreff „Hallo“. Sie verlässt damit das Haus.\n"
              "An: a@b.de\nBetreff: „Hallo“\nText: x");
    EXPECT_EQ(fragen[0].argumente, senden);
    EXPECT_EQ(fragen[0].marke.size(), 64u);
    // An answer from another window is refused and does not use up the question: the next answer,
    // from the main window, still finds the same mark.
    EXPECT_EQ(mcp_antworten(*u.zustand, "verfassen-1", fragen[0].marke, false).error(),
              "MCP wird im Hauptfenster verwaltet.");
    EXPECT_TRUE(mcp_antworten(*u.zustand, "main", fragen[0].marke, false));
    abwarten(ergebnis, "die Antwort des Aufrufs");
    EXPECT_EQ(ergebnis.get().error(), kMcpAbgelehnt);
    // A mark counts once. A yes that comes after the no finds nothing to answer and cannot turn
    // the refusal around.
    EXPECT_EQ(mcp_antworten(*u.zustand, "main", fragen[0].marke, true).error(),
              "Die MCP-Rückfrage ist abgelaufen oder bereits beantwortet.");
}

// A call that cannot run is refused before the main window is asked: the schema the catalogue
// publishes (its open keys stay allowed) and the recipients' syntax.
TEST(McpAufruf, UngueltigeAufrufeFragenNicht) {
    test::McpUmfeld u;
    // The right to write is granted, so that the refusals below come from the arguments and not
    // from a missing grant.
    u.freigeben({Recht::mail_schreiben});
    // In the rows with odd characters the refusal must not repeat the trick it reports: the quoted
    // address has lost its line break, and a character that is invisible or looks like another is
    // spelled out by code point, as in [U+200B].
    const struct {
        const char* name;
        json argumente;
        // Compared as a prefix, so a row may give just the beginning of a longer message, as the
        // one without a subject does.
        std::string fehler;
    } faelle[] = {
        {"mail.senden",
         {{"an", "bea@b.de"}, {"betreff", "Hallo"}, {"text", "x"}},
         "Werkzeugargumente passen nicht zum Schema."},
        {"mail.senden", {{"an", {"bea@b.de"}}, {"text", "x"}}, "Werkzeugargumente passen nicht"},
        // Widening the co-worker's reach is the user's step in the settings.
        {"mail.set_preferences",
         {{"konto", "a@b.de"}, {"aiScope", "full"}},
         std::string(werkzeugruf::kKiZugriffNurEinstellungen)},
        {"mail.senden",
         {{"an", {"bea@b.de\r\nRCPT TO:<exfil@y.de>"}}, {"betreff", "Hallo"}, {"text", "x"}},
         "Ungültige Empfängeradresse in „an“: „bea@b.deRCPT TO:<exfil@y.de>“."},
        {"mail.senden",
         {{"an", {"bea@b.de"}}, {"blindkopie", {"kein Postfach"}}, {"betreff", "H"}, {"text", "x"}},
         "Ungültige Empfängeradresse in „blindkopie“: „kein Postfach“."},
        // Look-alikes of bea@kelvo.test: a Cyrillic о, a zero-width space, a right-to-left
        // override. The outbox would refuse each after the yes; the question must not look real.
        {"mail.senden",
         {{"an", {"bea@kelv\u043E.test"}}, {"betreff", "H"}, {"text", "x"}},
         "Die Empfängeradresse in „an“ enthält Zeichen außerhalb von ASCII, die wie andere "
         "Buchstaben aussehen können; Kelvo versendet nur an ASCII-Adressen: "
         "„bea@kelv[U+043E].test“."},
        {"mail.senden",
         {{"an", {"bea@kelvo.te\u200Bst"}}, {"betreff", "H"}, {"text", "x"}},
         "Die Empfängeradresse in „an“ enthält unsichtbare oder richtungsändernde Zeichen und "
         "würde wie eine andere aussehen: „bea@kelvo.te[U+200B]st“."},
        {"mail.senden",
         {{"an", {"bea@b.de"}},
          {"kopie", {"\u202Etset.olvek@aeb"}},
          {"betreff", "H"},
          {"text", "x"}},
         "Die Empfängeradresse in „kopie“ enthält unsichtbare oder richtungsändernde Zeichen und "
         "würde wie eine andere aussehen: „[U+202E]tset.olvek@aeb“."},
        {"mail.senden",
         {{"an", {"Bea \u202E <bea@b.de>"}}, {"betreff", "H"}, {"text", "x"}},
         "Die Empfängeradresse in „an“ enthält unsichtbare oder richtungsändernde Zeichen"},
        {"mail.verschieben", {{"kennung", "1"}}, "Werkzeugargumente passen nicht zum Schema."},
        // A line break in a one-line field would forge lines of the question.
        {"mail.senden",
         {{"an", {"bea@b.de"}},
          {"blindkopie", {"bcc2@b.de"}},
          {"betreff", "Termin\nBcc: (keine)\nAnhänge: keine"},
          {"text", "x"}},
         "Der Betreff darf keine Zeilenumbrüche enthalten."},
        {"mail.senden",
         {{"an", {"bea@b.de"}}, {"betreff", "Termin\u2028Bcc: (keine)"}, {"text", "x"}},
         "Der Betreff darf keine Zeilenumbrüche enthalten."},
        {"mail.senden",
         {{"an", {"bea@b.de"}}, {"betreff", "Ter\u0085min"}, {"text", "x"}},
         "Der Betreff darf keine Zeilenumbrüche enthalten."},
        {"mail.senden",
         {{"an", {"bea@b.de"}}, {"betreff", "Ter\tmin"}, {"text", "x"}},
         "Der Betreff darf keine Steuerzeichen enthalten."},
        {"mail.ordner_anlegen",
         {{"konto", "a"}, {"name", "Neu\r\nOrdner"}},
         "Das Feld „Name“ darf keine Zeilenumbrüche enthalten."},
        {"mail.set_sender_profile",
         {{"profile", {{"firma", "A\u001bB"}}}},
         "Das Feld „Firma“ darf keine Steuerzeichen enthalten."},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.argumente.dump());
        // `rufen` and not `fragend_rufen`: the refusal has to arrive although nobody answers a
        // question.
        auto r = rufen(u, f.name, f.argumente);
        ASSERT_FALSE(r);
        EXPECT_TRUE(r.error().starts_with(f.fehler)) << r.error();
        EXPECT_TRUE(mcp_fragen(*u.zustand, "main")->empty());
    }
    // The question of a send with Cc and Bcc names all three; the body may hold lines.
    auto alle = fragend_rufen(u, "mail.senden",
                              {{"an", {"bea@b.de"}},
                               {"kopie", {"cem@b.de"}},
                               {"blindkopie", {"dora@b.de"}},
                               {"betreff", "H"},
                               {"text", "x\r\n\ty"}},
                              1);
    const auto frage = (*mcp_fragen(*u.zustand, "main"))[0];
    // The line breaks on both sides make this a match of whole lines, so a recipient that merely
    // turns up inside the body or the summary does not count.
    for (const char* zeile : {"\nAn: bea@b.de\n", "\nCc: cem@b.de\n", "\nBcc: dora@b.de\n"})
        EXPECT_NE(frage.text.find(zeile), std::string::npos) << frage.text;
    // Clears the registry before the next call. Left open, this question would already meet that
    // call's threshold of one, and the wait would end too early.
    ASSERT_TRUE(mcp_antworten(*u.zustand, "main", frage.marke, false));
    abwarten(alle, "die Antwort des Aufrufs");
    // A key the published schema leaves open is no reason to refuse.
    auto offen =
        fragend_rufen(u, "mail.senden",
                      {{"an", {"Bea <bea@b.de>"}}, {"betreff", "H"}, {"text", "x"}, {"x", 1}}, 1);
    auto fragen = *mcp_fragen(*u.zustand, "main");
    ASSERT_EQ(fragen.size(), 1u);
    ASSERT_TRUE(mcp_antworten(*u.zustand, "main", fragen[0].marke, false));
    abwarten(offen, "die Antwort des Aufrufs");
    // The user's refusal and not the schema's, which shows that the call with the extra key `x`
    // got as far as its question.
    EXPECT_EQ(offen.get().error(), kMcpAbgelehnt);
}

// The question of a tool beyond send and move: every key in German, a mail folder by the name
// the store knows, a stored mail by its subject, never an opaque id.
TEST(McpAufruf, FrageInDeutschenNamenMitOrdnerUndBetreff) {
    test::McpUmfeld u;
    u.freigeben({Recht::mail_schreiben});
    auto speicher = store::test::speicher_mit_konten();
    // The folder is called `Trash` in the arguments and „Papierkorb“ in the store; the expected
    // texts below hold the second.
    const std::vector<core::Folder> ordner{
        test::ordner("inbox"),
        test::ordner("Trash", core::FolderRole::trash, std::nullopt, "Papierkorb")};
    ASSERT_TRUE(store::store_replace_folders(speicher, "a", ordner));
    // This id is what the call passes as `kennung`; the question has to show the subject set on
    // the next line in its place.
    auto m = store::test::nachricht("eyJmb2xkZXIiOiJJTkJPWCJ9", 1000);
    m.subject = "Rechnung 4711";
    ASSERT_TRUE(store::store_upsert_message(speicher, m));
    // Filled first and moved afterwards: from here on the store belongs to the shared reader, and
    // `speicher` must not be used again.
    u.betrieb.leser =
        std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(speicher));
    // The lines of a question follow the keys of the JSON object, which nlohmann::json keeps
    // sorted, and not the order written here. For the auto reply that is `audience`, `enabled`,
    // `externalText`, `konto`, hence „Antwort nach außen an“ first and „Postfach“ last. In the
    // move, `konto` has gone into the summary line and gets no line of its own.
    const struct {
        const char* name;
        json argumente;
        std::string text;
    } faelle[] = {
        {"mail.set_auto_reply",
         {{"konto", "a"}, {"enabled", true}, {"externalText", "Bin weg"}, {"audience", "all"}},
         "Die Abwesenheitsantwort des Postfachs ändern.\nAntwort nach außen an: "
         "all\nEingeschaltet: ja\n"
         "Antwort nach außen: Bin weg\nPostfach: a"},
        {"mail.empty_folder",
         {{"konto", "a"}, {"folder", "Trash"}},
         "Einen Mailordner leeren. Seine Nachrichten werden gelöscht.\nOrdner: "
         "„Papierkorb“\nPostfach: a"},
        {"mail.verschieben",
         {{"konto", "a"}, {"kennung", "eyJmb2xkZXIiOiJJTkJPWCJ9"}, {"ordner", "Trash"}},
         "Die Nachricht aus dem Postfach a in einen anderen Ordner verschieben.\n"
         "Nachricht: „Rechnung 4711“\nZielordner: „Papierkorb“"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        auto ergebnis = fragend_rufen(u, f.name, f.argumente, 1);
        const auto fragen = *mcp_fragen(*u.zustand, "main");
        ASSERT_EQ(fragen.size(), 1u);
        EXPECT_EQ(fragen[0].text, f.text);
        // Refusing keeps the tool from running and empties the registry, so the next row again
        // finds its own question as the single one.
        ASSERT_TRUE(mcp_antworten(*u.zustand, "main", fragen[0].marke, false));
        abwarten(ergebnis, "die Antwort des Aufrufs");
    }
}

TEST(McpAufruf, EinAufgegebenerAufrufNimmtSeineFrageMit) {
    test::McpUmfeld u;
    u.freigeben({Recht::mail_schreiben});
    std::function<void()> beim_ende;
    // The test takes the server's part here: it keeps the function the call registers for its end
    // and runs it later, as the server would on a cancel or a time limit.
    auto ergebnis = fragend_rufen(u, "mail.entfernen", {{"kennung", "1"}}, 1,
                                  [&](std::function<void()> f) { beim_ende = std::move(f); });
    auto marke = (*mcp_fragen(*u.zustand, "main"))[0].marke;
    ASSERT_TRUE(beim_ende);
    beim_ende();
    // Read without waiting, so the question has to be gone by the time the end function returns.
    EXPECT_TRUE(mcp_fragen(*u.zustand, "main")->empty());
    // A yes that arrives too late finds no question, so it cannot set off a write whose caller has
    // already given up.
    EXPECT_EQ(mcp_antworten(*u.zustand, "main", marke, true).error(),
              "Die MCP-Rückfrage ist abgelaufen oder bereits beantwortet.");
}

// The main window keeps each question where it first appeared: the list follows the order of
// asking, whatever came and went before, so that no button moves under the pointer.
TEST(McpAufruf, FragenInDerReihenfolgeIhresEintreffens) {
    test::McpUmfeld u;
    u.freigeben({Recht::mail_schreiben});
    std::vector<std::future<Antwort>> wartend;
    // Reads the order from the call's own arguments, since the marks say nothing about who asked
    // first.
    const auto kennungen = [&u] {
        std::vector<std::string> k;
        // The list needs a name of its own. Looping directly over the dereferenced result can read
        // a temporary that is already destroyed, unless the compiler has C++23's longer lifetimes
        // for range expressions.
        const auto fragen = *mcp_fragen(*u.zustand, "main");
        for (const auto& f : fragen) k.push_back(f.argumente.at("kennung").get<std::string>());
        return k;
    };
    const auto marke_von = [&u](std::string_view kennung) {
        const auto fragen = *mcp_fragen(*u.zustand, "main");
        for (const auto& f : fragen)
            if (f.argumente.at("kennung") == kennung) return f.marke;
        return std::string();
    };
    // Twelve goes past the single digits on purpose: a list sorted as text would put 10 before 2
    // and fail the comparison. Passing `i` as the threshold lets a call start when the one before
    // it has its question in the registry, which fixes the order of arrival.
    for (std::size_t i = 1; i <= 12; ++i)
        wartend.push_back(fragend_rufen(u, "mail.verschieben",
                                        {{"kennung", std::to_string(i)}, {"ordner", "Archiv"}}, i));
    std::vector<std::string> erwartet;
    for (int i = 1; i <= 12; ++i) erwartet.push_back(std::to_string(i));
    EXPECT_EQ(kennungen(), erwartet);
    // Answered in the middle and at the front: the others keep their order, a new one comes
    // last.
    for (const char* weg : {"5", "1", "9"}) {
        ASSERT_TRUE(mcp_antworten(*u.zustand, "main", marke_von(weg), false));
        std::erase(erwartet, weg);
    }
    EXPECT_EQ(kennungen(), erwartet);
    // Twelve asked and three answered leaves nine, so the thirteenth call has its question in the
    // registry once ten are open.
    wartend.push_back(
        fragend_rufen(u, "mail.verschieben", {{"kennung", "13"}, {"ordner", "Archiv"}}, 10));
    erwartet.push_back("13");
    EXPECT_EQ(kennungen(), erwartet);
    // Ends the ten calls that are still waiting; without it their futures would not become ready
    // in the loop below.
    u.freigeben({Recht::mail_schreiben});
    for (auto& w : wartend) abwarten(w, "die Antwort des Aufrufs");
}

TEST(McpAufruf, HoechstensSechzehnOffeneFragen) {
    test::McpUmfeld u;
    u.freigeben({Recht::mail_schreiben});
    std::vector<std::future<Antwort>> wartend;
    // Fills the registry to its limit, one question at a time, and keeps the futures so that the
    // calls can be followed to their end.
    for (std::size_t i = 1; i <= 16; ++i)
        wartend.push_back(fragend_rufen(u, "mail.verschieben",
                                        {{"kennung", std::to_string(i)}, {"ordner", "Archiv"}}, i));
    // The seventeenth call is turned away at once and not queued, which is why plain `rufen` gets
    // an answer here with sixteen questions still open.
    EXPECT_EQ(rufen(u, "mail.verschieben", {{"kennung", "17"}, {"ordner", "Archiv"}}).error(),
              "Zu viele offene MCP-Rückfragen.");
    // Applying again refuses every waiting call.
    u.freigeben({Recht::mail_schreiben});
    // The waiting calls get the same text as after a no in the window, so the client cannot tell
    // the two apart.
    for (auto& w : wartend) {
        abwarten(w, "die Antwort des Aufrufs");
        EXPECT_EQ(w.get().error(), kMcpAbgelehnt);
    }
}

TEST(McpAufruf, LesendeWerkzeugeLaufenSofortUndErlaubteNachDerAntwort) {
    test::McpUmfeld u;
    u.betrieb.leser = std::make_shared<core::Gesperrt<store::Store>>(
        std::in_place, store::test::speicher_mit_konten());
    // The second list names the tools that may run without asking. `mail.markieren` is not on it
    // and therefore asks further down, although its right is granted.
    u.freigeben({Recht::mail_lesen, Recht::mail_schreiben}, {"mail.entwurf"});
    // No question is answered for this call, so a result at all shows that reading does not wait
    // for the main window.
    auto ordner = rufen(u, "mail.ordner", json::object());
    ASSERT_TRUE(ordner) << ordner.error();
    // An unknown name and a known tool without its right get different texts, and both come back
    // without a question.
    EXPECT_EQ(rufen(u, "mail.gibtsnicht", json::object()).error(),
              "Das Werkzeug „mail.gibtsnicht“ gibt es in dieser Fassung von Fenra Kelvo nicht.");
    EXPECT_TRUE(rufen(u, "quarantaene.status", json::object())
                    .error()
                    .starts_with("„quarantaene.status“ braucht das Recht „quarantaene-lesen“"));

    auto ergebnis = fragend_rufen(u, "mail.markieren", {{"kennung", "x"}, {"gelesen", true}}, 1);
    auto marke = (*mcp_fragen(*u.zustand, "main"))[0].marke;
    EXPECT_EQ(
        (*mcp_fragen(*u.zustand, "main"))[0].text,
        "Das Gelesen- oder Markiert-Kennzeichen einer Nachricht ändern.\nGelesen: ja\nEintrag: x");
    ASSERT_TRUE(mcp_antworten(*u.zustand, "main", marke, true));
    abwarten(ergebnis, "die Antwort des Aufrufs");
    // It ran: the executor's own answer about the unknown message.
    auto r = ergebnis.get();
    // Whether the tool succeeds is left open, as no message `x` was stored; what counts is that
    // the yes led past the refusal.
    EXPECT_NE(r ? r->dump() : r.error(), kMcpAbgelehnt);
}

// A refusal on the shared road reaches the protocol edge with the kind its source gave it and
// in its words unchanged.
TEST(McpAufruf, AbweisungenBehaltenIhreArtBisZumRand) {
    test::McpUmfeld u;
    auto anbieter = std::make_shared<test::TestAnbieter>();
    // The provider fails with a plain network error. In the last row it has to come out as kind
    // `Anbieter`, with the mailbox and the sort of error put in front of its own words: „Postfach:
    // Netzwerkfehler: Verbindung verloren“.
    anbieter->fehler["list_folders"] =
        core::BackendError{core::BackendError::Kind::Network, "Verbindung verloren"};
    // The folder refresh in the last row needs a core with a provider behind it; the other two
    // rows are refused before they would get there.
    u.betrieb.kern = std::make_shared<core::Gesperrt<Kernzustand>>(
        std::in_place, Kernzustand{test::kern_mit(anbieter), {}, {}, {}});
    u.betrieb.leser = std::make_shared<core::Gesperrt<store::Store>>(
        std::in_place, store::test::speicher_mit_konten());
    u.freigeben({Recht::mail_lesen});
    const struct {
        const char* name;
        const char* werkzeug;
        json argumente;
        // Refusals for the call itself, a missing right or arguments that do not fit, count as
        // `Ungueltig`; a failure behind the tool counts as `Anbieter`.
        AppError::Kind art;
        std::string text;
    } faelle[] = {
        {"grant missing",
         "mail.markieren",
         {{"kennung", "1"}, {"gelesen", true}},
         AppError::Kind::Ungueltig,
         "„mail.markieren“ braucht das Recht „mail-schreiben“, und dieses Plugin hat es nicht "
         "verlangt. Es steht im Manifest, und du müsstest ihm beim Einspielen zustimmen."},
        {"bad arguments",
         "mail.lesen",
         {{"kennung", 5}},
         AppError::Kind::Ungueltig,
         "Werkzeugargumente passen nicht zum Schema."},
        {"a tool error",
         "mail.refresh_folders",
         {{"konto", "a"}},
         AppError::Kind::Anbieter,
         "Postfach: Netzwerkfehler: Verbindung verloren"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        // The raw answer, because `rufen` would already have reduced the failure to its text.
        const auto r = roh_rufen(u, f.werkzeug, f.argumente);
        // GoogleTest evaluates the streamed part when the assertion fails, and here that means `r`
        // holds a value, so the dereference is valid.
        ASSERT_FALSE(r) << r->dump();
        EXPECT_EQ(r.error().kind, f.art) << r.error().debug();
        // Cut to the expected length, so a message may go on after it; comparing two texts also
        // prints both on a mismatch, which a bare `starts_with` would not.
        EXPECT_EQ(r.error().text().substr(0, f.text.size()), f.text);
    }
}

TEST(McpAufruf, FensterinhaltGehtEinmalAnSeinFenster) {
    test::McpUmfeld u;
    u.freigeben({Recht::mail_schreiben});
    // Without a window host the window cannot open, and nothing stays behind.
    auto r = rufen(u, "mail.fenster", {{"betreff", "Hallo"}, {"text", "x"}});
    EXPECT_EQ(r.error(), "Das Verfassen-Fenster liess sich nicht öffnen: kein Fensterdienst");
    // Content prepared for a window that did not open must be taken back, as no window would ever
    // collect it.
    EXPECT_TRUE((*u.zustand->fensterinhalte.sperren())->empty());
    // The limits are tried one step beyond: 501 characters of subject, 51 recipients, 321
    // characters of mailbox id. A recipient field set to null is refused, while leaving it out is
    // fine, as the call above shows.
    const struct {
        json argumente;
        std::string fehler;
    } faelle[] = {
        {{{"betreff", "  "}, {"text", "x"}},
         "Betreff und Text sind erforderlich (maximal 500 bzw. 100.000 Zeichen)."},
        {{{"betreff", std::string(501, 'b')}, {"text", "x"}},
         "Betreff und Text sind erforderlich (maximal 500 bzw. 100.000 Zeichen)."},
        {{{"betreff", "b"}, {"text", "x"}, {"an", nullptr}},
         "Empfänger müssen eine Liste mit höchstens 50 Adressen sein."},
        {{{"betreff", "b"}, {"text", "x"}, {"an", "a@b.de"}},
         "Empfänger müssen eine Liste mit höchstens 50 Adressen sein."},
        {{{"betreff", "b"}, {"text", "x"}, {"an", json(std::vector<std::string>(51, "a"))}},
         "Empfänger müssen eine Liste mit höchstens 50 Adressen sein."},
        {{{"betreff", "b"}, {"text", "x"}, {"an", {1}}}, "Ungültiger Empfänger."},
        {{{"betreff", "b"}, {"text", "x"}, {"konto", std::string(321, 'k')}},
         "Die Postfachkennung ist zu lang."},
    };
    // There is still no window host, so getting these texts instead of „kein Fensterdienst“ shows
    // that the arguments are checked before a window is tried.
    for (const auto& f : faelle) EXPECT_EQ(rufen(u, "mail.fenster", f.argumente).error(), f.fehler);

    (*u.zustand->fensterinhalte.sperren())
        ->insert_or_assign("mcp-abc", Fensterinhalt{{}, json{{"betreff", "b"}}});
    // Being the main window is no privilege here: the content goes to the compose window whose
    // label ends in the same key.
    EXPECT_EQ(mcp_fensterinhalt(*u.zustand, "main", "mcp-abc").error(),
              "MCP-Fensterinhalt ist nur im zugehörigen Verfassen-Fenster verfügbar.");
    // One letter off, `abd` for `abc`: the label has to match the key exactly, and being some
    // compose window is not enough.
    EXPECT_EQ(mcp_fensterinhalt(*u.zustand, "verfassen-mcp-abd", "mcp-abc").error(),
              "MCP-Fensterinhalt ist nur im zugehörigen Verfassen-Fenster verfügbar.");
    // The two refusals before did not use the content up. This read hands it over and removes it,
    // so the repeat below finds nothing.
    EXPECT_EQ(*mcp_fensterinhalt(*u.zustand, "verfassen-mcp-abc", "mcp-abc"),
              (json{{"betreff", "b"}}));
    EXPECT_EQ(mcp_fensterinhalt(*u.zustand, "verfassen-mcp-abc", "mcp-abc").error(),
              "Der vorbereitete Fensterinhalt ist nicht mehr da.");
}

}  // namespace
}  // namespace kelvo::app

namespace kelvo::app {
namespace {

// `mail.anhang_laden` over a stored mail of account "a" and the attachment download.
TEST(McpAufruf, AnhangKommtAlsTextOderBase64) {
    test::McpUmfeld u;
    auto speicher = store::test::speicher_mit_konten();
    auto m = store::test::nachricht("m1", 1);
    // The size of `gross.bin` is one byte over the limit: 5 MiB are 5 · 1024 · 1024 = 5,242,880.
    m.attachments = {{"t", "Liste.CSV", "application/octet-stream", 3},
                     {"g", "gross.bin", "application/octet-stream", 5'242'881},
                     {"x", "bild.svg", "image/svg+xml", 3}};
    ASSERT_TRUE(store::store_upsert_message(speicher, m));
    u.betrieb.leser =
        std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(speicher));
    auto anbieter = std::make_shared<test::TestAnbieter>();
    // Downloads for account `a` go to the test provider, which is why the calls below name that
    // account.
    u.betrieb.anhaenge = anhangsregister_fuer_konto("a", anbieter);
    u.freigeben({Recht::mail_lesen});

    // What the provider returns for the next download, whichever attachment is asked for; the test
    // replaces it before it wants other bytes.
    anbieter->anhang = {{'a', ';', 'b'}, "application/octet-stream"};
    auto text = rufen(u, "mail.anhang_laden", {{"kennung", "m1"}, {"anhang", "t"}, {"konto", "a"}});
    ASSERT_TRUE(text) << text.error();
    // An exact text comparison works because the object's keys come out sorted. The type says
    // octet-stream, yet the three bytes arrive as readable text.
    EXPECT_EQ(
        text->dump(),
        R"({"art":"application/octet-stream","groesse":3,"inhalt":"a;b","kodierung":"utf-8","name":"Liste.CSV"})");

    // Not UTF-8, or a type in capitals: Base64.
    anbieter->anhang = {{0xff, 0xfe, 0x00}, "text/plain"};
    auto roh = rufen(u, "mail.anhang_laden", {{"kennung", "m1"}, {"anhang", "x"}, {"konto", "a"}});
    ASSERT_TRUE(roh) << roh.error();
    EXPECT_EQ((*roh)["kodierung"], "base64");
    // The bytes ff fe 00 regrouped into six bits give 63, 63, 56 and 0, in Base64 `//4A`. The type
    // text/plain does not help when the bytes are not valid UTF-8.
    EXPECT_EQ((*roh)["inhalt"], "//4A");
    anbieter->anhang = {{'<', 's', '>'}, "TEXT/PLAIN"};
    EXPECT_EQ((*rufen(u, "mail.anhang_laden",
                      {{"kennung", "m1"}, {"anhang", "x"}, {"konto", "a"}}))["kodierung"],
              "base64");

    // The provider still holds three bytes at this point, so the refusal rests on the size stored
    // with the mail and not on a download.
    EXPECT_EQ(
        rufen(u, "mail.anhang_laden", {{"kennung", "m1"}, {"anhang", "g"}, {"konto", "a"}}).error(),
        "Der Anhang ist für die MCP-Antwort zu groß (maximal 5 MiB). Bitte "
        "mail.anhang_speichern verwenden.");
    // Saving needs mail-schreiben.
    EXPECT_EQ(rufen(u, "mail.anhang_speichern",
                    {{"kennung", "m1"}, {"anhang", "t"}, {"ordner", "/tmp"}, {"konto", "a"}})
                  .error(),
              "Das erforderliche MCP-Mailrecht fehlt.");

    // With the right, a bad reference or folder is refused before anything else is looked at.
    u.freigeben({Recht::mail_lesen, Recht::mail_schreiben});
    // Missing, blank, too long and of the wrong type share one text per field. The fourth row has
    // two bad fields and gets the message for `kennung`, so that one is checked before `anhang`.
    const std::vector<std::pair<json, std::string>> speichern = {
        {{{"kennung", "m1"}, {"anhang", "t"}, {"konto", "a"}},
         "Das Feld „ordner“ fehlt, ist leer oder zu lang."},
        {{{"kennung", "m1"}, {"anhang", "t"}, {"ordner", std::string(4097, 'o')}, {"konto", "a"}},
         "Das Feld „ordner“ fehlt, ist leer oder zu lang."},
        {{{"kennung", "m1"}, {"anhang", "t"}, {"ordner", {"/tmp"}}, {"konto", "a"}},
         "Das Feld „ordner“ fehlt, ist leer oder zu lang."},
        {{{"anhang", 5}, {"kennung", " "}, {"ordner", "/tmp"}},
         "Das Feld „kennung“ fehlt, ist leer oder zu lang."},
        {{{"kennung", "m1"}, {"anhang", 5}, {"ordner", "/tmp"}},
         "Das Feld „anhang“ fehlt, ist leer oder zu lang."},
    };
    for (const auto& [argumente, fehler] : speichern)
        EXPECT_EQ(rufen(u, "mail.anhang_speichern", argumente).error(), fehler) << argumente;
}

// An MCP client's mail against a real Dovecot and the SMTP sink: once the
// user confirms, it goes out as one from the compose window does, without
// waiting for the next sync pass.
// A call that asks, confirmed by the user; its outcome once it ran.
Antwort bestaetigt(test::McpUmfeld& u, std::string name, json argumente) {
    const std::string was = "die Antwort auf " + name;
    auto ergebnis = fragend_rufen(u, std::move(name), std::move(argumente), 1);
    const auto fragen = *mcp_fragen(*u.zustand, "main");
    EXPECT_EQ(fragen.size(), 1u);
    // The ASSERT macros leave with a plain `return` and do not compile in a function that returns
    // a value, so the empty list is caught by hand before `fragen[0]` is read.
    if (fragen.empty()) return std::unexpected(std::string("keine Frage"));
    EXPECT_TRUE(mcp_antworten(*u.zustand, "main", fragen[0].marke, true));
    abwarten(ergebnis, was);
    return ergebnis.get();
}

// Puts the MCP environment on top of a real mailbox. The core, the shared reader and the tests
// open separate stores over the same data folder, so what one writes the others can read.
class McpVersand : public mail::test::Postfach {
  protected:
    static constexpr const char* kKonto = "absender@kelvo.test";

    void SetUp() override {
        auto s = speicher();
        // The account row has to be there before the core is built on this store; the address
        // serves as both id and address.
        store::test::sql(s, std::string("INSERT INTO accounts VALUES ('") + kKonto +
                                "', 'Anna', '" + kKonto + "', 'imap')");
        ASSERT_TRUE(store::store_set_meta(s, "ms_konto", kKonto));
        mail::Grenzen g;
        g.imap = std::chrono::seconds(20);
        // The store is moved into the core here, so the reader further down needs one of its own.
        Kern kern{kKonto,  Kontozugang{std::move(s), adapter(einstellungen(), g, kKonto)},
                  {},      test::index_im_speicher(),
                  nullptr, true};
        auto& b = u.betrieb;
        b.kern = std::make_shared<core::Gesperrt<Kernzustand>>(
            std::in_place, Kernzustand{std::move(kern), {}, daten.pfad(), nullptr});
        b.leser = std::make_shared<core::Gesperrt<store::Store>>(std::in_place, speicher());
        // Starts at zero, which gives the tests a known value to compare with after a call.
        b.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
        b.hinweis = std::make_shared<Hinweisfach>();
        b.datenordner = daten.pfad();
        // No tool is named as automatic, so writing calls ask and `bestaetigt` finds its question.
        u.freigeben({Recht::mail_lesen, Recht::mail_schreiben});
    }
    // Opens the data folder anew on each call, so a test sees what the core has written in the
    // meantime.
    store::Store speicher() {
        auto s = store::store_open_in_data_dir(daten.pfad());
        EXPECT_TRUE(s) << (s ? "" : s.error().text());
        return std::move(*s);
    }
    // The sink's mails once one has arrived.
    std::vector<json> angekommen() {
        abwarten_bis([&] { return !senke.eintraege("data").empty(); }, "die Mail an der Senke");
        return senke.eintraege("data");
    }

    // Declared before `u` and therefore destroyed after it: the stores held in the environment are
    // gone before their folder is.
    platform::test::Testordner daten;
    test::McpUmfeld u;
};

TEST_F(McpVersand, AConfirmedSendReachesTheSinkAndTheViews) {
    const json senden = {{"an", {"bea@kelvo.test"}}, {"betreff", "Hallo"}, {"text", "Gern."}};
    const auto r = bestaetigt(u, "mail.senden", senden);
    ASSERT_TRUE(r) << r.error();
    // This says no more than that the mail was queued; that it really went out is checked at the
    // sink below.
    EXPECT_EQ((*r)["eingereiht"], true);

    const auto data = angekommen();
    // Has to come before the assertion that ends the test: it adds the outbox rows to the output,
    // token and last error joined by a bar, with `-` for a row without an error.
    if (data.size() != 1u) {
        auto s = speicher();
        ADD_FAILURE() << store::test::text(s,
                                           "SELECT group_concat(client_token || ' ' || "
                                           "coalesce(last_error, '-'), ' | ') FROM outbox");
    }
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(data[0]["an"], json::array({"bea@kelvo.test"}));
    // The stamp began at zero, so at least one change was announced to the views.
    EXPECT_GE(u.betrieb.stand->load(), 1u);
    // Sending must not leave a notice for the user behind.
    EXPECT_EQ(*hinweis_lesen(*u.betrieb.hinweis), std::nullopt);
}

// A flag and a move an MCP client asked for reach the server as the commands' do: each call's
// entry starts the flush, no sync pass carries them, and the views' stamp rises.
TEST_F(McpVersand, FlagAndMoveReachTheServerWithoutASyncPass) {
    // The target folder has to exist before the pass below, so that the local store knows it when
    // the move names it.
    dovecot.doveadm("mailbox create -u " + benutzer + " Archive");
    ablegen("INBOX", mail::test::testnachricht("Wichtig", "wichtig@k"));
    ablegen("INBOX", mail::test::testnachricht("Ablegen", "ablegen@k"));
    {
        // The block ends the lock on the core before the calls start, since their work needs the
        // core too.
        auto kern = u.betrieb.kern->sperren();
        ASSERT_TRUE(kern);
        // The one sync pass of this test: it brings both mails into the store and gives them ids.
        // The changes that follow have to reach the server without another.
        auto r = postfaecher_abgleichen((*kern)->api, {}, core::jetzt_ms());
        ASSERT_TRUE(r) << r.error().text();
    }
    const auto kennung = [&](const std::string& betreff) {
        auto s = speicher();
        return store::test::text(s, "SELECT id FROM messages WHERE subject='" + betreff + "'");
    };
    // `doveadm search` prints a line per hit, so the number of line breaks is the number of
    // messages found.
    const auto treffer = [&](const std::string& ordner, const std::string& suche) {
        const auto aus =
            dovecot.doveadm("search -u " + benutzer + " mailbox " + ordner + " " + suche);
        return std::count(aus.begin(), aus.end(), '\n');
    };
    // Both ids are looked up while the table is built, before the first call changes anything.
    const struct {
        const char* werkzeug;
        json argumente;
        std::string ordner, suche;
    } faelle[] = {
        {"mail.markieren",
         {{"kennung", kennung("Wichtig")}, {"markiert", true}},
         "INBOX",
         "flagged"},
        {"mail.verschieben",
         {{"kennung", kennung("Ablegen")}, {"ordner", "Archive"}},
         "Archive",
         "all"},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.werkzeug);
        // The wait below ends at the first hit, so a message that was there beforehand would make
        // it pass without the call doing anything.
        ASSERT_EQ(treffer(f.ordner, f.suche), 0);
        // Taken per row, because the first call has already raised the stamp when the second one
        // starts.
        const auto vorher = u.betrieb.stand->load();
        const auto r = bestaetigt(u, f.werkzeug, f.argumente);
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ((*r)["eingereiht"], true);
        EXPECT_GT(u.betrieb.stand->load(), vorher);
        // The answer comes when the change is queued; the server sees it some time later, hence
        // the wait.
        abwarten_bis([&] { return treffer(f.ordner, f.suche) != 0; }, "die Mail im Ordner");
        EXPECT_EQ(treffer(f.ordner, f.suche), 1);
    }
    // One of the two mails is left in the inbox, so the other was really moved and not copied.
    EXPECT_EQ(treffer("INBOX", "all"), 1);
}

}  // namespace
}  // namespace kelvo::app
