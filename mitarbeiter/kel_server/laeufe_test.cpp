/*
 * Drives a delegated turn from submission to its posted answer against a scripted fake server and
 * a test database. Some tests run the whole run task in a second thread, step through its waits
 * with warte_und_vorstellen() and then compare the stored rows, the requests the fake recorded and
 * the messages a subscribed page received. Others call the linking, event, closing and monitor
 * functions directly with hand-made runs. The live state is shared between the run's thread and
 * the test, so both reach it through kel_live_zustand_sperren(). Results written by a thread are
 * read only after it has reported its end or was joined.
 */
#include "mitarbeiter/kel_server/laeufe.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "mitarbeiter/kel_server/auftrag.hpp"
#include "mitarbeiter/kel_server/testdata/test_kel_server.hpp"
#include "platform/fenster/fenster_kanal.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// The run task of one run in a thread of the test, stopped at the end.
struct Laufaufgabe {
    Ergebnis<void> ergebnis;
    // Set after ergebnis is written; a test that has seen true may read ergebnis without a lock.
    std::atomic<bool> fertig{false};
    // Must stay the last member: it starts once the other two exist, and its destructor requests
    // stop and joins before they are destroyed. Declared earlier, the thread could write into
    // members that are not yet or no longer there.
    std::jthread faden;
    // The access is stored in the lambda itself, but v is held by reference, so the KelVerbunden
    // must be declared before the Laufaufgabe and outlive it.
    Laufaufgabe(const test::KelVerbunden& v, std::int64_t run)
        : faden([this, &v, run, zugang = v.zugang()](std::stop_token stop) {
              ergebnis = start_server_run(v.a.ordner.pfad(), zugang, "u1", run, stop);
              fertig = true;
          }) {}
    bool abwarten() {
        return test::warten_bis([&] { return fertig.load(); });
    }
};

// Submits a text that must go to the server and answers its run id. The result has two layers: an
// error outside, and inside an empty value when the local worker keeps the message; both count as
// failures here. The highest id is the new run because nothing else inserts runs meanwhile.
std::int64_t abgeben(test::KelVerbunden& v, std::string_view text) {
    auto r = kel_auftrag_abgeben(v.a.db, text, {}, 1'000);
    EXPECT_TRUE(r && *r) << (r ? "lokal" : r.error().text);
    return v.a.zahl("SELECT max(id) FROM kel_server_runs");
}

TEST(KelAuftrag, AelteremServerZuLangSonstEinLaufUndEineNachricht) {
    test::KelVerbunden v("0.5.9");
    // One character over the limit that applies to the 0.5.9 server of this test.
    auto zu_lang = kel_auftrag_abgeben(v.a.db, std::string(16'001, 'a'), {}, 1);
    ASSERT_FALSE(zu_lang);
    EXPECT_EQ(
        zu_lang.error().text,
        "Der Kel-Server nimmt höchstens 16000 Zeichen je Auftrag an. Diese Nachricht hat 16001.");
    auto leer = kel_auftrag_abgeben(v.a.db, "  \n ", {}, 1);
    ASSERT_FALSE(leer);
    EXPECT_EQ(leer.error().text, "Bitte eine Nachricht eingeben.");
    // Outside the basic plane a character counts twice.
    auto paare =
        kel_auftrag_abgeben(v.a.db, std::string(8'000, 'a') + "😀" + std::string(7'999, 'a'), {}, 1);
    // 8,000 + 2 + 7,999 gives 16,001 units although the text has only 16,000 characters, so a
    // count by code points would wrongly let it pass.
    ASSERT_FALSE(paare);
    // Refused submissions must leave no trace in the conversation; the check has to come before
    // the first accepted one.
    EXPECT_EQ(v.a.zahl("SELECT count(*) FROM nachrichten"), 0);

    auto r = kel_auftrag_abgeben(v.a.db, " Hallo Kel ", {}, 7);
    ASSERT_TRUE(r && *r);
    EXPECT_EQ(**r, json({{"conversationId", 1}, {"awaitingTopic", false}, {"kelServer", true}}));
    // The conversation keeps the text as typed, while the run's prompt below is trimmed.
    EXPECT_EQ(v.a.text("SELECT rolle||'|'||text FROM nachrichten"), "nutzer| Hallo Kel ");
    EXPECT_EQ(v.a.text("SELECT status||'|'||prompt||'|'||context||'|'||server||'|'||owner FROM "
                       "kel_server_runs"),
              "pending|Hallo Kel|[]|" + v.fake.basis() + "|u1");
    // Kept for the comparison at the end, where a second run must not reuse this key.
    const auto schluessel = v.a.text("SELECT request_key FROM kel_server_runs");
    EXPECT_TRUE(std::regex_match(schluessel, std::regex("[0-9a-f]{32}"))) << schluessel;
    EXPECT_EQ(kel_live_antwort(1)["run"]["status"], "pending");
    // The same text to a 0.6 server passes the 16,000 limit.
    ASSERT_TRUE(kel_server_verbindung_speichern(
        v.a.db, {v.fake.basis(), true, "u1", "", "", "0.6.0", "key"}));
    EXPECT_TRUE(kel_auftrag_abgeben(v.a.db, std::string(16'001, 'a'), {}, 1));
    EXPECT_NE(v.a.text("SELECT group_concat(request_key) FROM kel_server_runs"),
              schluessel + "," + schluessel);
}

TEST(KelAuftrag, BleibtLokalWennNurDerLokaleMitarbeiterWeitermachenKann) {
    test::KelVerbunden v;
    // True only for a submission that succeeded with an empty inner value, meaning no run was
    // handed to the server. An error is reported and counts as not local.
    const auto lokal = [&](std::string_view text) {
        auto r = kel_auftrag_abgeben(v.a.db, text, {}, 1);
        EXPECT_TRUE(r) << r.error().text;
        return r && !*r;
    };
    // First case: a work item still waiting in the conversation keeps the next message local. It
    // is deleted afterwards so that the topic question alone decides the second case.
    v.a.sql(
        "INSERT INTO arbeit(art,inhalt,zeit,status,gespraech) VALUES('chat','{}',0,'wartet',1)");
    EXPECT_TRUE(lokal("Was gibt es Neues?"));
    v.a.sql("DELETE FROM arbeit");
    v.a.sql("INSERT INTO nachrichten(rolle,text,zeit,gespraech) VALUES('topic_question','?',0,1)");
    EXPECT_TRUE(lokal("Was gibt es Neues?"));
    // A pending approval: "ja" stays local even in an archived conversation; a free question
    // goes to the server unless the approval's own message is the newest.
    v.a.sql(
        "INSERT INTO arbeit(id,art,inhalt,zeit,status,gespraech) "
        "VALUES(4,'chat','{}',0,'fertig',1);"
        "INSERT INTO aktionen(arbeit,werkzeug,argumente,status,zeit,gespraech) "
        "VALUES(4,'x','{}','freigabe',0,1);"
        "INSERT INTO nachrichten(rolle,text,zeit,gespraech) VALUES('freigabe','?',0,1);"
        "UPDATE gespraeche SET archiviert=1 WHERE id=1");
    EXPECT_TRUE(lokal("ja"));
    EXPECT_TRUE(lokal("Was gibt es Neues?"));
    // With this row the approval's message is no longer the newest, so the free question now takes
    // the server path. Only there does the archived conversation lead to a refusal, which is why
    // the two calls above succeeded.
    v.a.sql("INSERT INTO nachrichten(rolle,text,zeit,gespraech) VALUES('assistent','Gern.',0,1)");
    auto archiviert = kel_auftrag_abgeben(v.a.db, "Was gibt es Neues?", {}, 1);
    ASSERT_FALSE(archiviert);
    EXPECT_EQ(archiviert.error().text, "Bitte das Gespräch vor dem Fortsetzen wieder öffnen.");
    EXPECT_EQ(v.a.zahl("SELECT count(*) FROM kel_server_runs"), 0);
}

TEST(KelLauf, WirdAngelegtVerfolgtUndEinmalBeantwortet) {
    test::KelVerbunden v;
    const auto run = abgeben(v, "Hallo Kel");
    // Filled by the channel's callback without a lock, so it is read only after abwarten() has
    // returned true.
    std::vector<json> seite;
    auto kanal = std::make_shared<platform::Kanal>([&](std::string r) {
        seite.push_back(json::parse(r)["message"]);
        return true;
    });
    (void)kel_live_abonnieren("main", 1, kanal);
    // The stream breaks after id 2, leaving "Hallo" taken and " Welt" outstanding; ids 3 and 4 can
    // arrive only through a second stream request.
    v.fake.lauf({{"ereignisse",
                  json::array({{{"event", "routing"}, {"id", 1}, {"data", {{"mode", "fast"}}}},
                               {{"event", "text"}, {"id", 2}, {"data", {{"text", "Hallo"}}}},
                               {{"bruch", true}},
                               {{"event", "text"}, {"id", 3}, {"data", {{"text", " Welt"}}}},
                               {{"event", "done"}, {"id", 4}}})}});
    v.fake.anlegen_abbrechen();
    Laufaufgabe aufgabe(v, run);
    // The dropped reply: probe, wait 2 s, the same request again.
    ASSERT_TRUE(test::warte_und_vorstellen(2s));
    // The broken stream: the record is still open, so one second later the stream again.
    ASSERT_TRUE(test::warte_und_vorstellen(1s));
    ASSERT_TRUE(aufgabe.abwarten());
    ASSERT_TRUE(aufgabe.ergebnis) << aufgabe.ergebnis.error().text;

    // The answer is joined across the break, and the cursor ends on 4, the id of the done event,
    // which carries no text.
    EXPECT_EQ(v.a.text("SELECT status||'|'||answer||'|'||cursor||'|'||job FROM kel_server_runs"),
              "succeeded|Hallo Welt|4|run-1");
    EXPECT_EQ(v.a.text("SELECT group_concat(rolle||':'||text,'/') FROM nachrichten"),
              "nutzer:Hallo Kel/assistent:Hallo Welt");
    // The run points at the message it posted, here the newest row of the conversation.
    EXPECT_EQ(v.a.zahl("SELECT reply FROM kel_server_runs"),
              v.a.zahl("SELECT max(id) FROM nachrichten"));
    EXPECT_EQ(v.a.text("SELECT conversation FROM kel_server_conversations"), "conv-1");

    const auto angelegt = v.fake.anfragen("/runs");
    ASSERT_EQ(angelegt.size(), 2u);
    EXPECT_EQ(angelegt[0]["body"], R"({"prompt":"Hallo Kel"})");
    // The first request reached the server although its reply was lost. Only an unchanged key lets
    // the server recognise the repeat instead of starting a second job.
    EXPECT_EQ(angelegt[0]["idempotency"], angelegt[1]["idempotency"]);
    EXPECT_EQ(angelegt[0]["idempotency"], v.a.text("SELECT request_key FROM kel_server_runs"));
    const auto erst = v.fake.anfragen("/runs/run-1/events?after=0");
    const auto dann = v.fake.anfragen("/runs/run-1/events?after=2");
    ASSERT_EQ(erst.size(), 1u);
    ASSERT_EQ(dann.size(), 1u);
    // The cursor travels twice, in the query and in the last event id of the request; both must
    // agree, first 0 and after the break 2.
    EXPECT_EQ(erst[0]["lastEventId"], "0");
    EXPECT_EQ(dann[0]["lastEventId"], "2");

    // The page saw the answer grow and the run go.
    std::string text;
    // Rebuilds the text as a page would: a reset replaces it, a text message appends. Each piece
    // names the length it builds on, so once "Hallo" is held, " Welt" must come with base 5; a
    // lost or repeated piece would show as a mismatch.
    for (const auto& m : seite) {
        if (m["type"] == "reset") text = m["text"];
        if (m["type"] == "text") {
            EXPECT_EQ(m["base"], text.size());
            text += m["text"].get<std::string>();
        }
    }
    EXPECT_EQ(text, "Hallo Welt");
    // The entry goes only after the closing, so "gone" is the last message the page gets.
    EXPECT_EQ(seite.back(), json({{"type", "gone"}, {"run", run}}));
    EXPECT_TRUE(kel_live_antwort(1).is_null());
}

TEST(KelLauf, EinNeuGestarteterServerOhneDenLaufBeendetIhn) {
    test::KelVerbunden v;
    const auto run = abgeben(v, "Hallo Kel");
    v.fake.lauf(
        {{"ereignisse", json::array({{{"event", "text"}, {"id", 1}, {"data", {{"text", "Hal"}}}}})},
         {"ende", false}});
    Laufaufgabe aufgabe(v, run);
    // Reads one field of the live entry, or a default value when the run has no entry, so that
    // polling simply goes on. The field is returned by value because the entry may change once the
    // state is released.
    const auto live = [&](auto feld) {
        auto z = kel_live_zustand_sperren();
        const auto it = z->laeufe.find(run);
        return it == z->laeufe.end() ? decltype(feld(it->second)){} : feld(it->second);
    };
    // The server may be killed only after the first text has arrived; before that the run might
    // not have a job yet, and the test would follow the submission path instead.
    ASSERT_TRUE(test::warten_bis(
        [&] { return live([](const KelLiveEintrag& e) { return e.text; }) == "Hal"; }));
    // Killed mid-stream: the probe finds no server and the run waits for it.
    v.fake.toeten();
    ASSERT_TRUE(test::warten_bis([&] {
        // The reason is optional, so it is turned into a string that is empty when the run is not
        // waiting.
        return live([](const KelLiveEintrag& e) { return std::string(e.waiting.value_or("")); }) ==
               "server";
    }));
    EXPECT_EQ(kel_live_zustand_sperren()->erreichbar, false);
    ASSERT_TRUE(v.fake.neu_starten());
    ASSERT_TRUE(test::warte_und_vorstellen(2s));
    ASSERT_TRUE(aufgabe.abwarten());
    ASSERT_TRUE(aufgabe.ergebnis) << aufgabe.ergebnis.error().text;
    // The restarted server does not know the job, so waiting longer cannot help: the run is closed
    // as failed and the user still gets one message.
    EXPECT_EQ(v.a.text("SELECT status||'|'||error FROM kel_server_runs"),
              "failed|" + std::string(kLaufUnbekannt));
    EXPECT_EQ(v.a.zahl("SELECT count(*) FROM nachrichten WHERE rolle='assistent'"), 1);
}

TEST(KelLauf, UebergrossesEreignisBeendetDenLaufStattEwigZuFragen) {
    test::KelVerbunden v;
    const auto run = abgeben(v, "Hallo Kel");
    v.fake.lauf(
        {{"ereignisse", json::array({{{"event", "text"}, {"id", 1}, {"data", {{"text", "Teil"}}}},
                                     {{"block", 4'194'305}}})},
         {"ende", false}});
    Laufaufgabe aufgabe(v, run);
    // No wait is stepped here, unlike in the tests with a lost connection: the task has to end
    // without a pause.
    ASSERT_TRUE(aufgabe.abwarten());
    ASSERT_TRUE(aufgabe.ergebnis) << aufgabe.ergebnis.error().text;
    // The text taken before the oversized block stays in the run's answer, whereas the posted
    // message carries the failure sentence and not the partial text.
    EXPECT_EQ(v.a.text("SELECT status||'|'||answer||'|'||error FROM kel_server_runs"),
              "failed|Teil|Der Kel-Server hat ein übergroßes Ereignis gesendet.");
    EXPECT_EQ(v.a.text("SELECT text FROM nachrichten WHERE rolle='assistent'"),
              "Der Kel-Server konnte den Auftrag nicht abschließen: Der Kel-Server hat ein "
              "übergroßes Ereignis gesendet.");
    EXPECT_EQ(v.fake.anfragen("/runs/run-1/events?after=0").size(), 1u);
    // The run ends on this side while the server's job is still open, so the job is cancelled,
    // once.
    EXPECT_EQ(v.fake.anfragen("/runs/run-1/cancel").size(), 1u);
}

TEST(KelLauf, AbschlussPostetGenauEinmal) {
    test::Ablage a;
    test::live_leeren();
    a.sql(
        "INSERT INTO kel_server_runs(id,gespraech,nachricht,server,owner,request_key,prompt,zeit) "
        "VALUES(5,1,1,'s','u','k5','p',0),(6,1,1,'s','u','k6','p',0),(7,1,1,'s','u','k7','p',0)");
    // Unwraps the result and then the optional run, so it may be used only for an id that exists
    // and is still open.
    auto laden = [&](std::int64_t id) { return **kel_offene_laeufe_laden(a.db, id); };
    auto l5 = laden(5);
    l5.answer = "gestreamt";
    // The final answer is blank, so the streamed text must survive and be posted instead of the
    // spaces.
    ASSERT_TRUE(kel_lauf_ereignis_anwenden(a.db, l5, "succeeded", "  ", std::nullopt, 9));
    // Closing again with another status, answer and error reports success but changes nothing: the
    // row keeps its first outcome and no second message appears.
    ASSERT_TRUE(kel_lauf_ereignis_anwenden(a.db, l5, "failed", "x", std::string("y"), 9));
    EXPECT_EQ(a.text("SELECT status||'|'||answer FROM kel_server_runs WHERE id=5"),
              "succeeded|gestreamt");
    EXPECT_EQ(a.zahl("SELECT count(*) FROM nachrichten WHERE rolle='assistent'"), 1);
    // A closed run is no longer found among the open ones, which shows as an empty value and not
    // as an error.
    EXPECT_FALSE(*kel_offene_laeufe_laden(a.db, 5));
    // Cancelled by the user before the server took it: no message.
    a.sql("UPDATE kel_server_runs SET cancel_requested=1 WHERE id=6");
    auto l6 = laden(6);
    ASSERT_TRUE(kel_lauf_ereignis_anwenden(a.db, l6, "cancelled", std::nullopt, std::nullopt, 9));
    // Still the one message from run 5; run 6 has added none and its reply stays NULL.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM nachrichten WHERE rolle='assistent'"), 1);
    EXPECT_EQ(a.zahl("SELECT reply IS NULL FROM kel_server_runs WHERE id=6"), 1);

    struct Fall {
        std::string_view status, antwort;
        std::optional<std::string> fehler;
        bool abbruch;
        std::optional<std::string> text;
    };
    // The expected text is empty when nothing is to be posted. A blank reason counts as no reason,
    // " kaputt " is trimmed before it follows the colon, yet an answer such as " Hallo " keeps its
    // spaces. A cancelled run is silent only when the user asked for it; otherwise the
    // conversation has to explain why no answer comes.
    const std::vector<Fall> faelle = {
        {"failed", "", std::string(" \t"), false,
         "Der Kel-Server konnte den Auftrag nicht abschließen."},
        {"failed", "", std::string(" kaputt "), false,
         "Der Kel-Server konnte den Auftrag nicht abschließen: kaputt"},
        {"succeeded", " Hallo ", std::nullopt, false, " Hallo "},
        {"succeeded", " ", std::nullopt, false,
         "Der Kel-Server hat den Auftrag ohne Antworttext abgeschlossen."},
        {"cancelled", "", std::nullopt, true, std::nullopt},
        {"cancelled", "", std::nullopt, false,
         "Der Auftrag wurde am Kel-Server abgebrochen. Bereits ausgeführte Aktionen bleiben "
         "bestehen."},
    };
    for (const auto& f : faelle)
        EXPECT_EQ(kel_lauf_schlusstext(f.status, f.antwort, f.fehler, f.abbruch), f.text)
            << f.status;
}

TEST(KelLauf, ZweiterLaufWartetAufDasGespraechDesErsten) {
    test::Ablage a;
    // Both runs belong to conversation 3 and neither has a job, so only their order tells which
    // one may go first.
    a.sql(
        "INSERT INTO kel_server_runs(id,gespraech,nachricht,server,owner,request_key,prompt,zeit) "
        "VALUES(1,3,1,'s','u','k1','p',0),(2,3,1,'s','u','k2','p',0)");
    auto zweiter = **kel_offene_laeufe_laden(a.db, 2);
    // Submitting run 2 now would open a second server conversation beside the one run 1 is about
    // to get, so it has to wait.
    EXPECT_FALSE(*kel_lauf_gespraech_verknuepfen(a.db, zweiter, "s", "u"));
    auto erster = **kel_offene_laeufe_laden(a.db, 1);
    EXPECT_TRUE(*kel_lauf_gespraech_verknuepfen(a.db, erster, "s", "u"));
    // Run 2 is released by two steps: the stored job ends the waiting, and the stored mapping
    // supplies the conversation it continues.
    erster.job = "j1";
    ASSERT_TRUE(kel_lauf_speichern(a.db, erster));
    ASSERT_TRUE(kel_gespraechszuordnung_speichern(a.db, erster, "s", "u", "c1"));
    EXPECT_TRUE(*kel_lauf_gespraech_verknuepfen(a.db, zweiter, "s", "u"));
    EXPECT_EQ(zweiter.server_conversation, "c1");
    // "c1" followed by prepared = 1 gives "c11"; the link is written to the row and not just to
    // the struct, so it survives a restart.
    EXPECT_EQ(a.text("SELECT server_conversation||prepared FROM kel_server_runs WHERE id=2"),
              "c11");
    // A conversation the server forgot: a new key, the notice once.
    ASSERT_TRUE(kel_lauf_neues_gespraech(a.db, zweiter, "s", "u"));
    ASSERT_TRUE(kel_lauf_neues_gespraech(a.db, zweiter, "s", "u"));
    // After two calls the notice equals the sentence once; adding it without looking for it first
    // would double it.
    EXPECT_EQ(zweiter.notice, std::string(kGespraechNeu));
    EXPECT_NE(zweiter.request_key, "k2");
    // The mapping is deleted as well, otherwise later runs of the conversation would link to the
    // forgotten one again.
    EXPECT_EQ(a.zahl("SELECT count(*) FROM kel_server_conversations"), 0);
}

TEST(KelLauf, EreignisseVeraendernDenLauf) {
    KelServerLauf l;
    l.cursor = 5;
    const auto e = [](std::string name, std::uint64_t id, json daten) {
        return auth::KelEreignis{std::move(name), id, std::move(daten)};
    };
    // Id 3 lies behind cursor 5 and the text is a number: the cursor must not move back and
    // nothing is appended, yet the event still marks the run as running.
    EXPECT_EQ(kel_lauf_ereignis_einarbeiten(l, e("text", 3, {{"text", 7}})), std::nullopt);
    EXPECT_EQ(l.cursor, 5);
    EXPECT_EQ(l.status, "running");
    EXPECT_EQ(l.answer, "");
    (void)kel_lauf_ereignis_einarbeiten(l, e("text", 6, {{"text", "ab"}}));
    (void)kel_lauf_ereignis_einarbeiten(l, e("reset", 7, json::object()));
    // A reset drops the "ab" collected so far, because the server starts the answer anew.
    EXPECT_EQ(l.answer, "");
    (void)kel_lauf_ereignis_einarbeiten(l, e("context", 8, {{"truncated", "true"}}));
    // The string "true" is no boolean and must not trigger the notice; the two real ones that
    // follow add it just once.
    EXPECT_EQ(l.notice, std::nullopt);
    (void)kel_lauf_ereignis_einarbeiten(l, e("context", 9, {{"truncated", true}}));
    (void)kel_lauf_ereignis_einarbeiten(l, e("context", 10, {{"truncated", true}}));
    EXPECT_EQ(l.notice, std::string(kKontextGekuerzt));
    // The message is a number, so no error text is stored, but the event still ends the run as
    // failed.
    EXPECT_EQ(kel_lauf_ereignis_einarbeiten(l, e("error", 11, {{"message", 3}})), "failed");
    EXPECT_EQ(l.fehler, std::nullopt);
    // An approval changes the status without being final. Here and for done the data is JSON null,
    // which must not disturb the handling.
    EXPECT_EQ(kel_lauf_ereignis_einarbeiten(l, e("approval", 12, {})), std::nullopt);
    EXPECT_EQ(l.status, "waiting_approval");
    EXPECT_EQ(kel_lauf_ereignis_einarbeiten(l, e("done", 13, {})), "succeeded");
    EXPECT_EQ(l.cursor, 13);
}

TEST(KelUeberwachung, GrundPruefungUndVerdoppeltePause) {
    test::KelVerbunden v;
    const auto zugang = v.zugang();
    // Run 8 exists only in the live state, which is where the monitor writes the reason for
    // waiting.
    kel_live_zustand_sperren()->laeufe[8] = test::live_eintrag(8, 1, "running");
    const auto grund = [] { return kel_live_zustand_sperren()->laeufe[8].waiting; };
    // Passed by reference and carried from call to call, so the doubling spans several failed
    // requests.
    std::chrono::milliseconds pause = 2s;
    using F = auth::KelServerFehler;
    // A refusal the server has explained ends the run with that very text; waiting would not
    // change it.
    auto u = kel_server_verbindung_ueberwachen({F::Art::KeinRecht, "Das darfst du nicht."}, zugang,
                                               pause, 8, {});
    EXPECT_EQ(u.art, KelUeberwachung::Art::aufgeben);
    EXPECT_EQ(u.text, "Das darfst du nicht.");
    u = kel_server_verbindung_ueberwachen(F::schluessel_abgelehnt(), zugang, pause, 8, {});
    EXPECT_EQ(u.art, KelUeberwachung::Art::stopp);
    EXPECT_EQ(grund(), "key");
    EXPECT_TRUE(kel_live_zustand_sperren()->schluessel_abgelehnt);
    // Neither the refusal nor the rejected key led to a probe, and the pause is untouched: both
    // were decided from the error alone.
    EXPECT_TRUE(v.fake.anfragen("/health").empty());
    EXPECT_EQ(pause, 2s);

    // No answer: the probe names what the server lacks, then the wait doubles up to 30 s.
    v.fake.antwort("/health", 200,
                   R"({"status":"ok","model_configured":false,"worker_ready":false})");
    std::vector<std::optional<std::string_view>> gruende;
    // Each call blocks for its pause, so the monitor needs its own thread while the test steps the
    // waits below.
    std::jthread monitor([&] {
        for (int i = 0; i < 6; ++i) {
            EXPECT_EQ(
                kel_server_verbindung_ueberwachen(F::keine_antwort(), zugang, pause, 8, {}).art,
                KelUeberwachung::Art::weiter);
            gruende.push_back(grund());
        }
    });
    // The pause doubles from 2 s, but 32 s would exceed the cap, so the fifth and sixth waits are
    // 30 s.
    for (const auto d : {2s, 4s, 8s, 16s, 30s, 30s})
        ASSERT_TRUE(test::warte_und_vorstellen(d)) << d.count();
    // The thread writes pause and gruende without a lock, so it must have ended before they are
    // read.
    monitor.join();
    EXPECT_EQ(pause, 30s);
    // The probe reported both the model and the worker as lacking; the model is named first.
    EXPECT_EQ(gruende.front(), "model");
    EXPECT_EQ(gruende.back(), "server");  // a healthy probe after a silent request
    EXPECT_EQ(kel_live_zustand_sperren()->erreichbar, false);
    // One probe for each of the six silent requests.
    EXPECT_EQ(v.fake.anfragen("/health").size(), 6u);
}

TEST(KelLauf, FreigabenKommenInDenLiveStand) {
    test::KelVerbunden v;
    const auto run = abgeben(v, "Bitte die Rechnung buchen");
    std::vector<json> seite;
    auto kanal = std::make_shared<platform::Kanal>([&](std::string r) {
        seite.push_back(json::parse(r)["message"]);
        return true;
    });
    (void)kel_live_abonnieren("main", 1, kanal);
    // Two approvals are pending, but f2 belongs to another job, so just f1 may appear in this
    // run's live entry.
    v.fake.antwort(
        "/approvals", 200,
        R"({"items":[{"id":"f1","job_id":"run-1","tool":"plugin_morv_invoices_get","decision":"pending"},)"
        R"({"id":"f2","job_id":"run-9","tool":"x","decision":"pending"}]})",
        5);
    v.fake.lauf(
        {{"ereignisse",
          json::array({{{"event", "tool_start"},
                        {"id", 1},
                        {"data", {{"call_id", "c1"}, {"tool", "plugin_morv_invoices_get"}}}},
                       {{"event", "approval"}, {"id", 2}, {"data", json::object()}},
                       {{"event", "approval_decided"}, {"id", 3}, {"data", json::object()}},
                       {{"event", "tool_end"}, {"id", 4}, {"data", {{"call_id", "c1"}}}},
                       {{"event", "text"}, {"id", 5}, {"data", {{"text", "Gebucht."}}}},
                       {{"event", "done"}, {"id", 6}}})}});
    Laufaufgabe aufgabe(v, run);
    ASSERT_TRUE(aufgabe.abwarten());
    ASSERT_TRUE(aufgabe.ergebnis) << aufgabe.ergebnis.error().text;
    EXPECT_EQ(v.a.text("SELECT status||'|'||answer FROM kel_server_runs"), "succeeded|Gebucht.");
    // Collected over all state messages, since each condition holds only for a while and the last
    // state shows none of them reliably.
    bool freigabe = false, warten = false, werkzeug = false;
    for (const auto& m : seite) {
        if (m["type"] != "state") continue;
        freigabe = freigabe || m["approvalIds"] == json::array({"f1"});
        warten = warten || m["statusText"] == "wartet auf eine Freigabe am Kel-Server";
        // The page gets a readable label in place of the raw tool name from the tool_start event.
        werkzeug = werkzeug || m["statusText"] == "nutzt das Werkzeug „Morv: Rechnung lesen“ …";
    }
    EXPECT_TRUE(freigabe);
    EXPECT_TRUE(warten);
    EXPECT_TRUE(werkzeug);
    // The stream was opened again after each approval event, each time after the last one taken.
    EXPECT_EQ(v.fake.anfragen("/runs/run-1/events?after=2").size(), 1u);
    // Id 2 is the approval and id 3 the decision; the ids continue across the new streams, so no
    // event is taken twice or skipped.
    EXPECT_EQ(v.fake.anfragen("/runs/run-1/events?after=3").size(), 1u);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
