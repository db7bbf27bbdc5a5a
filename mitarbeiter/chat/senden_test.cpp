/*
 * Drives the whole send against real databases in a test data folder and reads the outcome back by
 * SQL. Each test builds its own `Senden`, whose helper passes a counting model source and the
 * hooks in `dienste`. Those hooks start empty, so a message takes the local road unless a test
 * sets them, as the Kel-Server test does.
 */
#include "mitarbeiter/chat/senden.hpp"

#include <gtest/gtest.h>

#include "core/zeit/zeit.hpp"
#include "mitarbeiter/freigabe/freigaben.hpp"
#include "mitarbeiter/kel_server/kel_server.hpp"
#include "mitarbeiter/mail/mailbezug.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "store/konten.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/ordner.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// Each "ä" is one character but two bytes in UTF-8, so `ae(20'000)` is 40,000 bytes long. A limit
// counted in bytes would refuse it.
std::string ae(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += "ä";
    return s;
}

struct Senden : test::Ablage {
    // Needs the folder of the base class, which is constructed before this member.
    app::Betrieb b = test::leserbetrieb(ordner.pfad());
    Sendedienste dienste;
    int modell_geholt = 0;

    Ergebnis<json> senden(Chatnachricht n) {
        return chatnachricht_senden(
            b, std::move(n),
            [this]() -> Ergebnis<Modellgriff> {
                ++modell_geholt;
                return Modellgriff{};
            },
            dienste);
    }
    // Messages and jobs in one number, so a refused send that leaves a row in either table shows
    // up.
    std::int64_t zeilen() {
        return zahl("SELECT (SELECT count(*) FROM nachrichten)+(SELECT count(*) FROM arbeit)");
    }
};

TEST(Chatsenden, GrenzenUndGespraech) {
    Senden s;
    // Exactly 20,000 characters is the longest text accepted; the cases below go one over, once
    // with two-byte and once with one-byte characters.
    auto r = s.senden({.text = ae(20'000)});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(json_kompakt(*r), R"({"awaitingTopic":false,"conversationId":1})");
    EXPECT_EQ(s.zahl("SELECT count(*) FROM arbeit WHERE art='chat' AND gespraech=1"), 1);
    EXPECT_EQ(s.text("SELECT text FROM nachrichten WHERE rolle='nutzer'"), ae(20'000));

    const auto vorher = s.zeilen();
    const struct {
        Chatnachricht nachricht;
        std::string_view fehler;
    } faelle[] = {
        {{.text = ae(20'001)}, kNachrichtUngueltig},
        {{.text = std::string(20'001, 'a')}, kNachrichtUngueltig},
        {{.text = " \n\t\r\n "}, kNachrichtUngueltig},
        {{.text = "Hallo", .gespraech = 99}, kGespraechFehlt},
        {{.text = "Hallo", .kontext = json{{"art", "mail"}, {"konto", "k"}, {"kennung", "weg"}}},
         kMailbezugFort},
    };
    // The accepted send above already took the model once. Of the five cases, three fail on the
    // text and one on the mail, all before the model is taken; only conversation 99 passes the
    // checks and fails later, which leaves the count at 1.
    s.modell_geholt = 0;
    for (const auto& f : faelle) {
        auto e = s.senden(f.nachricht);
        ASSERT_FALSE(e) << f.fehler;
        EXPECT_EQ(e.error().text, f.fehler);
    }
    EXPECT_EQ(s.zeilen(), vorher);
    // Only the checks that passed reach the model slot.
    EXPECT_EQ(s.modell_geholt, 1);

    // Null context and an empty file list are none; blanks with a file pass.
    auto n = s.senden({.text = "Noch was", .gespraech = 1, .kontext = json(nullptr)});
    ASSERT_TRUE(n);
    // A context object would appear in the job's JSON as this key followed by an opening brace.
    EXPECT_EQ(s.text("SELECT inhalt FROM arbeit ORDER BY id DESC LIMIT 1").find("kontext\":{"),
              std::string::npos);
    // The file becomes a work document of the conversation, read as its text.
    auto d = s.senden({.text = "  ", .dateien = {{"a.txt", "A"}}});
    ASSERT_TRUE(d) << d.error();
    // The id is read as text because it is spliced into the expected JSON below.
    const auto id =
        s.text("SELECT CAST(id AS TEXT) FROM arbeitsdokumente WHERE name='a.txt' AND text='A'");
    ASSERT_FALSE(id.empty());
    EXPECT_EQ(s.text("SELECT json_extract(inhalt,'$.attachedDocuments') FROM arbeit ORDER BY id "
                     "DESC LIMIT 1"),
              R"([{"id":)" + id + R"(,"name":"a.txt"}])");
}

TEST(Chatsenden, AusgewaehlteMailKommtAufgeloestInDenAuftrag) {
    Senden s;
    {
        // The store handle goes out of scope before the send, which reads the mail through the
        // runtime's own reader.
        auto speicher = store::store_open_in_data_dir(s.ordner.pfad());
        ASSERT_TRUE(speicher);
        ASSERT_TRUE(store::store_add_account(*speicher, "k", "K", "k@x.de", "imap"));
        const std::vector<core::Folder> ordner{{.id = "in", .account = "k", .name = "Posteingang"}};
        ASSERT_TRUE(store::store_replace_folders(*speicher, "k", ordner));
        auto m = store::test::nachricht("m1", 1000, "in", "k");
        m.subject = "Rechnung 7";
        ASSERT_TRUE(store::store_upsert_message(*speicher, m));
    }
    auto r = s.senden({.text = "Fasse die Mail zusammen",
                       .kontext = json{{"art", "mail"}, {"konto", "k"}, {"kennung", "m1"}}});
    ASSERT_TRUE(r) << r.error();
    // The request named only kind, account and id. The rest comes from the store: the subject
    // becomes `titel`, and the folder id "in" becomes its name "Posteingang".
    const auto kontext = json::parse(s.text("SELECT json_extract(inhalt,'$.kontext') FROM arbeit"));
    EXPECT_EQ(kontext["resolved"], true);
    EXPECT_EQ(kontext["titel"], "Rechnung 7");
    EXPECT_EQ(kontext["folder"], "Posteingang");
}

TEST(Chatsenden, FreigabeAntwortEntscheidetOhneChatauftrag) {
    Senden s;
    s.sql("INSERT INTO arbeit(id,art,inhalt,zeit,status) VALUES(3,'chat','{}',0,'laeuft')");
    // A finished action with id 6 makes the approval created next number 7, the number the user's
    // reply names.
    s.sql(
        "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,zeit) "
        "VALUES(6,3,'x','{}','erledigt',0)");
    ASSERT_TRUE(freigabe_anlegen(s.db, 3, "mail.senden", {{"betreff", "Angebot"}, {"an", {"a"}}},
                                 core::jetzt_ms()));
    // Guards the premise: with another id the reply would name an action that does not exist.
    ASSERT_EQ(s.zahl("SELECT max(id) FROM aktionen"), 7);
    auto r = s.senden({.text = "Freigabe 7: Nein, bitte nicht."});
    ASSERT_TRUE(r) << r.error();
    EXPECT_EQ(s.text("SELECT status FROM aktionen WHERE id=7"), "abgelehnt");
    // Job 3 was inserted by the test itself, so it is left out; the reply must add no chat job of
    // its own.
    EXPECT_EQ(s.zahl("SELECT count(*) FROM arbeit WHERE art='chat' AND id!=3"), 0);
}

TEST(Chatsenden, TitelBleibtAuchWennDasAblegenScheitert) {
    Senden s;
    auto g = gespraech_anlegen(s.db, "Neues Gespräch", 1);
    ASSERT_TRUE(g);
    // An archived conversation still exists, so it passes the existence check and is refused only
    // when the message is stored, after the title was derived.
    s.sql("UPDATE gespraeche SET archiviert=1 WHERE id=" + std::to_string(*g));
    auto r = s.senden(
        {.text = "Hallo Kel, kannst du mir die offenen Rechnungen zeigen?", .gespraech = *g});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "Bitte das Gespräch vor dem Fortsetzen wieder öffnen.");
    // The greeting "Hallo Kel, " is dropped and the rest starts with a capital: "kannst" becomes
    // "Kannst".
    EXPECT_EQ(s.text("SELECT titel FROM gespraeche WHERE id=" + std::to_string(*g)),
              "Kannst du mir die offenen Rechnungen zeigen?");
    // The new title is all that remains; neither a message nor a job was written.
    EXPECT_EQ(s.zeilen(), 0);
}

TEST(Chatsenden, KelServerUebernimmtOderLaesstLokal) {
    Senden s;
    int delegiert = 0;
    std::optional<json> antwort = json{{"run", 5}};
    s.dienste.kel_kontext_aufbereiten = [](const std::filesystem::path&,
                                           std::span<const ChatTextFile>,
                                           const std::optional<json>&) -> Ergebnis<json> {
        return json{{"k", 1}};
    };
    // Captures by reference, so resetting `antwort` later changes what this hook returns without
    // setting it again.
    s.dienste.kel_chat_delegieren = [&](MitarbeiterDb&, std::string_view, const json& kontext,
                                        std::int64_t) -> Ergebnis<std::optional<json>> {
        ++delegiert;
        // What the first hook prepared must reach the second unchanged.
        EXPECT_EQ(kontext, json({{"k", 1}}));
        return antwort;
    };
    // Not connected: the local road.
    ASSERT_TRUE(kel_server_verbindung_speichern(s.db, {.server = "https://k", .connected = false}));
    ASSERT_TRUE(s.senden({.text = "eins"}));
    EXPECT_EQ(delegiert, 0);
    ASSERT_TRUE(kel_server_verbindung_speichern(s.db, {.server = "https://k", .connected = true}));
    auto r = s.senden({.text = "zwei"});
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, json({{"run", 5}}));
    // Still the one job from "eins": a message the server took leaves no local job, and its answer
    // is passed on as it is.
    EXPECT_EQ(s.zahl("SELECT count(*) FROM arbeit"), 1);
    // The server leaves the turn local (a local approval waits).
    antwort.reset();
    ASSERT_TRUE(s.senden({.text = "drei"}));
    // The hook was asked again for "drei", but its empty answer let the message become the second
    // local job.
    EXPECT_EQ(delegiert, 2);
    EXPECT_EQ(s.zahl("SELECT count(*) FROM arbeit"), 2);
    // An unreadable stored connection stops the message.
    ASSERT_TRUE(meta_schreiben(s.db, "kelServer", "{kaputt"));
    auto e = s.senden({.text = "vier"});
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().text, kKelVerbindungUnlesbar);
    // The count stays at 2, so an unreadable connection is not treated like a missing one, which
    // would have stored "vier" locally.
    EXPECT_EQ(s.zahl("SELECT count(*) FROM arbeit"), 2);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
