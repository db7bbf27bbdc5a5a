/*
 * Calls the co-worker's commands through the dispatcher as a window would, with a command name,
 * JSON arguments and a window label, and compares the kind and mostly the exact JSON of the
 * answer. The fixture registers the command table over a data folder, so a test can also look at
 * what a command left behind, such as whether mitarbeiter.db exists. Several tests provoke two
 * refusals at once to pin down which check comes first. The computer tests also use the session
 * slot, which is reached through a free function and not through the fixture.
 */
#include "shell/mitarbeiter/mitarbeiterbefehle.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/anfrage/mindestfenster.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/werkzeuge/pc_sitzung.hpp"
#include "platform/testdata/testordner.hpp"
#include "shell/kel_window.hpp"
#include "shell/testdata/befehlsaufruf.hpp"
#include "shell/testdata/fensterattrappe.hpp"

namespace kelvo::shell {
namespace {

using platform::Antwortart;

// GoogleTest builds a new fixture object for each test and runs SetUp before its body. The
// expected ids rely on that fresh start: conversation 1 is already there, and the first one a test
// creates is 2.
class Agentbefehle : public test::Befehlsumgebung {
  protected:
    void SetUp() override { aufbauen(&mitarbeiterbefehle_eintragen); }
};

// The label "editor" belongs to neither window of the co-worker, so each row must end in the same
// refusal, whatever the command would do with its arguments.
TEST_F(Agentbefehle, NurAusHauptUndPersonafenster) {
    // The arguments are well formed for each command. Some commands read them before they check
    // the window, so a malformed row could fail with a reading error instead of the window text.
    const char* befehle[][2] = {
        {"agent_einstellen", R"({"einstellungen":{}})"},
        {"agent_kontext_einstellen", R"({"einstellungen":{}})"},
        {"agent_entscheiden", R"({"id":1,"erlauben":true})"},
        {"agent_abbrechen", "{}"},
        {"agent_gespraech_neu", R"({"titel":"x"})"},
        {"agent_gespraech_aendern", R"({"id":1,"titel":"x","archiviert":false})"},
        {"agent_ablauf_steuern", R"({"gespraech":1,"id":1,"version":1,"aktion":"stoppen"})"},
        {"agent_merken", R"({"art":"regel","text":"x"})"},
        {"agent_retry_job", R"({"jobId":1})"},
        {"agent_senden", R"({"text":"Hallo"})"},
        {"agent_vergessen", R"({"id":1})"},
        {"agent_wissen_aendern", R"({"id":1,"text":"x"})"},
        {"agent_export", "{}"},
        {"agent_overview", "{}"},
        {"agent_overview_dismiss", R"({"entries":[]})"},
        {"agent_create_topic", R"({"originConversation":1})"},
        {"agent_open_card", R"({"conversation":1,"cardId":"topic:2"})"},
        {"agent_complete_card", R"({"conversation":1,"cardId":"job:1"})"},
    };
    for (const auto& b : befehle) {
        const auto r = test::befehl_rufen(*dispatcher_, b[0], b[1], "editor");
        EXPECT_EQ(r.art, Antwortart::fehler) << b[0];
        // Error texts travel as JSON strings, so the constant is quoted before the comparison.
        EXPECT_EQ(r.json, core::json::quote(kNurMitarbeiterfenster)) << b[0];
    }
    // The database file appears once a command opens it. Its absence after all the rows shows that
    // the window check comes before the opening.
    EXPECT_FALSE(std::filesystem::exists(ordner_ / "mitarbeiter.db"));
}

// A run in the slot as the start would leave it; answers its stop flag.
std::shared_ptr<std::atomic<bool>> pc_lauf_einsetzen() {
    // An end of 2^60 ms lies some 36 million years out, so the run cannot expire while the test is
    // going on.
    mitarbeiter::PcSitzungslauf lauf{.lauf_id = "l1", .gespraech = 1, .ende_ms = 1LL << 60};
    // The shared pointer is copied before the run is moved into the slot. The test can then still
    // read the flag after the command has emptied the slot, and a moved-from run would no longer
    // hold it.
    auto flag = lauf.stopp;
    **mitarbeiter::pc_sitzung_slot().sperren() = std::move(lauf);
    return flag;
}

// First come windows that may not stop a session, then the session bar itself, then the
// co-worker's windows with nothing left to stop.
TEST_F(Agentbefehle, ComputerStopEndetDenLaufUndSchliesstDieLeiste) {
    test::Fensterattrappe host;
    dispatcher_->fensterhost_setzen(&host);
    const auto leiste = std::string(kComputerSitzungsfenster);
    // The labels are near misses: one differs from "computer-session" in case only, one merely
    // begins with it. The comparison therefore has to be exact, neither case-blind nor by prefix.
    for (const char* fenster : {"Computer-Session", "compose-1", "computer-session-2"}) {
        // Each round puts a new run with an unset flag into the slot, so one round cannot hide the
        // effect of another.
        const auto flag = pc_lauf_einsetzen();
        const auto r = rufen("computer_stop", "{}", fenster);
        EXPECT_EQ(r.json, core::json::quote("PC-Sitzung nur in Kelvo verfügbar.")) << fenster;
        EXPECT_FALSE(flag->load()) << fenster;
        EXPECT_TRUE(host.schritte.empty()) << fenster;
    }
    host.fenster_sichtbar[leiste] = true;
    host.scheitert.insert("schliessen " + leiste);  // a failing close is no failure
    auto flag = pc_lauf_einsetzen();
    auto r = rufen("computer_stop", "{}", leiste);
    EXPECT_EQ(r.art, Antwortart::erfolg) << r.json;
    EXPECT_EQ(r.json, "null");
    // Stopping has two effects: the flag tells a worker that still holds it to end, and the slot
    // is empty for the next run. The failed close of the bar prevents neither.
    EXPECT_TRUE(flag->load());
    EXPECT_FALSE(**mitarbeiter::pc_sitzung_slot().sperren());
    EXPECT_EQ(host.schritte, (std::vector<std::string>{"schliessen " + leiste}));
    // Twice in a row, and with the bar gone: both succeed.
    host.fenster_sichtbar.clear();
    for (const char* fenster : {"main", "kel-chat"}) {
        r = rufen("computer_stop", "{}", fenster);
        EXPECT_EQ(r.json, "null") << fenster;
    }
    // Still the single close from the first stop, so the two repeated calls did not touch the
    // host.
    EXPECT_EQ(host.schritte.size(), 1u);
    // The host is a local of this test while the dispatcher belongs to the fixture, so the pointer
    // is taken back before the host goes out of scope.
    dispatcher_->fensterhost_setzen(nullptr);
}

// The ranges of the context settings, with the smallest window Kel needs as the lower bound.
std::string kontextgrenzen() {
    // The lower bound is computed because it depends on the personality text; the other figures
    // are written out and must match the command's message to the letter.
    return "Kontext: " +
           mitarbeiter::mit_punkten(
               mitarbeiter::kel_mindestfenster(mitarbeiter::kStandardPersoenlichkeit)) +
           "–1.048.576 Token; Antwort: 1.024–16.384; Gedächtnis: 1.000–32.000, jeweils höchstens "
           "ein Drittel; Verdichtung: 40–85 %; letzte Runden: 2–20.";
}

// Pins the order of the checks: shape of the arguments, window, ranges, and only then the database
// with the smallest window Kel needs.
TEST_F(Agentbefehle, KontextEinstellenLiestVorDemFensterUndPrueftVorDemOeffnen) {
    const std::string grenzen = core::json::quote(kontextgrenzen());
    // A window size of 1 is out of range but readable, and "Main" is not "main". The window
    // refusal wins, so the ranges are checked after it.
    auto r = rufen("agent_kontext_einstellen", R"({"einstellungen":{"fensterToken":1}})", "Main");
    EXPECT_EQ(r.json, core::json::quote(kNurMitarbeiterfenster));
    // An unknown key from the same wrong window gives a reading error that names the field, so the
    // arguments are read before the window is checked.
    r = rufen("agent_kontext_einstellen", R"({"einstellungen":{"x":1}})", "Main");
    EXPECT_NE(r.json, core::json::quote(kNurMitarbeiterfenster));
    EXPECT_NE(r.json.find("einstellungen"), std::string::npos) << r.json;
    // Each row breaks one limit by a single token. A third of 16384 is 5461 rounded down, so 5462
    // is too many for the answer or the memory. With the largest window a third would be 349525,
    // so there the fixed caps 16384 and 32000 decide.
    for (const char* e : {R"({"fensterToken":16384,"antwortToken":5462})",
                          R"({"fensterToken":16384,"erinnerungToken":5462,"antwortToken":1024})",
                          R"({"fensterToken":1048576,"antwortToken":16385})",
                          R"({"fensterToken":1048576,"erinnerungToken":32001})"}) {
        r = rufen("agent_kontext_einstellen", std::string(R"({"einstellungen":)") + e + "}");
        EXPECT_EQ(r.json, grenzen) << e;
    }
    EXPECT_FALSE(std::filesystem::exists(ordner_ / "mitarbeiter.db"));
    // Within the ranges but below what Kel needs with that reserve: refused with the figure.
    const auto n = mitarbeiter::kel_mindestfenster(mitarbeiter::kStandardPersoenlichkeit, {}, 5461);
    // Three times 5461 is 16383, which fits into 16384, so the ranges let this pass. What refuses
    // it is the need n that this answer reserve brings with it, and the message must carry that
    // figure.
    r = rufen(
        "agent_kontext_einstellen",
        R"({"einstellungen":{"fensterToken":16384,"antwortToken":5461,"erinnerungToken":5461}})");
    EXPECT_EQ(r.json, core::json::quote(mitarbeiter::mindestfenster_text(n)));
    // Exactly n is accepted, so the bound is inclusive.
    r = rufen("agent_kontext_einstellen", R"({"einstellungen":{"fensterToken":)" +
                                              std::to_string(n) + R"(,"antwortToken":5461}})");
    EXPECT_EQ(r.json, "null");
}

TEST_F(Agentbefehle, MailEditorOnlyFromTheCoWorkersWindows) {
    const auto r =
        test::befehl_rufen(*dispatcher_, "agent_mail_editor", R"({"action":1})", "compose-1");
    EXPECT_EQ(r.art, Antwortart::fehler);
    EXPECT_EQ(r.json, core::json::quote(kNurMitarbeiterfenster));
    EXPECT_FALSE(std::filesystem::exists(ordner_ / "mitarbeiter.db"));
    // From a permitted window the argument itself decides: 1.5 is a JSON number but no whole one.
    // Only the kind of answer is compared, not the wording.
    const auto bruch =
        test::befehl_rufen(*dispatcher_, "agent_mail_editor", R"({"action":1.5})", "main");
    EXPECT_EQ(bruch.art, Antwortart::fehler);
}

TEST_F(Agentbefehle, DisclosureOfAFreshDataFolder) {
    // Unlike the commands that act for the co-worker, the disclosure also answers a compose
    // window.
    for (const char* fenster : {"main", "kel-chat", "compose-1"}) {
        const auto r = test::befehl_rufen(*dispatcher_, "kel_mail_disclosure", "{}", fenster);
        ASSERT_EQ(r.art, Antwortart::erfolg) << fenster << r.json;
        const auto j = nlohmann::json::parse(r.json);
        EXPECT_EQ(j["enabled"], true);
        EXPECT_EQ(j["senderName"], "");
        EXPECT_NE(j["html"].get<std::string>().find(
                      "<div>Hallo, ich bin Kel, der KI-Assistent von dem Absender dieser "
                      "Nachricht. Ich habe die Nachricht erst nach Bestätigung verschickt."),
                  std::string::npos);
        // Parsing into nlohmann::json sorts the keys, so the order enabled, senderName, html can
        // only be checked on the raw text.
        EXPECT_TRUE(r.json.starts_with(R"({"enabled":true,"senderName":"","html":")"));
    }
}

// The session bar may ask for the status as well, although it is not one of the co-worker's two
// windows.
TEST_F(Agentbefehle, ComputerStatusNurAusKelvo) {
    for (const char* fenster : {"main", "kel-chat", "computer-session"}) {
        const auto r = test::befehl_rufen(*dispatcher_, "computer_status", "{}", fenster);
        EXPECT_EQ(r.art, Antwortart::erfolg) << fenster;
        EXPECT_EQ(r.json, R"({"active":false})") << fenster;
    }
    // The conversation is optional, and naming one without a run gives the same plain answer, not
    // an error.
    const auto mit =
        test::befehl_rufen(*dispatcher_, "computer_status", R"({"conversation":7})", "main");
    EXPECT_EQ(mit.json, R"({"active":false})");
    // "Main" is among the refused labels because the comparison respects case.
    for (const char* fenster : {"compose-1", "plugin", "Main"}) {
        const auto r = test::befehl_rufen(*dispatcher_, "computer_status", "{}", fenster);
        EXPECT_EQ(r.art, Antwortart::fehler) << fenster;
        EXPECT_EQ(r.json, core::json::quote("PC-Sitzung nur in Kelvo verfügbar.")) << fenster;
    }
}

// A start is refused with nothing recorded, from the co-worker's windows with the resting text.
TEST_F(Agentbefehle, ComputerStartRuht) {
    const char* argumente = R"({"conversation":1,"targetId":"x"})";
    for (const char* fenster : {"main", "kel-chat"}) {
        const auto r = rufen("computer_start", argumente, fenster);
        EXPECT_EQ(r.art, Antwortart::fehler) << fenster;
        EXPECT_EQ(r.json, core::json::quote(mitarbeiter::kPcSitzungenRuhen)) << fenster;
    }
    // The same arguments from a compose window get the window refusal and not the resting text, so
    // the window is checked first.
    const auto r = rufen("computer_start", argumente, "compose-1");
    EXPECT_EQ(r.json, core::json::quote(kNurMitarbeiterfenster));
    EXPECT_EQ(rufen("computer_windows", "{}", "compose-1").json,
              core::json::quote(kNurMitarbeiterfenster));
    // After the refused starts the status still reports no session.
    EXPECT_EQ(rufen("computer_status", "{}", "main").json, R"({"active":false})");
}

// The main window fetches a queued request, is brought to the front for the picker, and its
// outcome leaves the notice in the request's conversation; the co-worker's window is sent to the
// main window.
TEST_F(Agentbefehle, OberflaechenauftraegeUeberDieBruecke) {
    test::Fensterattrappe host;
    dispatcher_->fensterhost_setzen(&host);
    // Two different refusals: kel-chat belongs to the co-worker but cannot show the picker, so it
    // is pointed to the main window, while compose-1 is turned away altogether.
    for (const char* befehl : {"agent_desktop_requests", "agent_desktop_complete"}) {
        const char* argumente =
            std::string_view(befehl) == "agent_desktop_requests" ? "{}" : R"({"id":1,"result":{}})";
        EXPECT_EQ(rufen(befehl, argumente, "kel-chat").json,
                  core::json::quote(mitarbeiter::kNurImHauptfenster));
        EXPECT_EQ(rufen(befehl, argumente, "compose-1").json,
                  core::json::quote(kNurMitarbeiterfenster));
    }
    // The request is queued directly, as the model's tool would do it, on the same folder and
    // application state that the commands use. That is how the dispatcher finds it afterwards.
    auto db = mitarbeiter::mitarbeiter_db_oeffnen(ordner_);
    ASSERT_TRUE(db);
    mitarbeiter::Desktopumgebung u{.betrieb = *state_};
    auto q = mitarbeiter::desktop_aktion_ausfuehren(*db, u, "desktop.choose_file", {});
    ASSERT_TRUE(q) << q.error();
    // This number ties the queued request, the list entry and the reported outcome together.
    const auto nummer = (*q)["requestId"].get<std::uint64_t>();

    auto r = rufen("agent_desktop_requests", "{}", "main");
    ASSERT_EQ(r.art, Antwortart::erfolg) << r.json;
    const auto liste = nlohmann::json::parse(r.json);
    ASSERT_EQ(liste.size(), 1u);
    EXPECT_EQ(liste[0]["id"], nummer);
    EXPECT_EQ(liste[0]["status"], "waiting_user");
    // Fetching the list is what brings the window forward, in the order restore, show, focus. The
    // exact comparison also shows that the refused calls above left no step behind.
    EXPECT_EQ(host.schritte, (std::vector<std::string>{"wiederherstellen main", "zeigen main",
                                                       "fokussieren main"}));
    // An empty result is a valid outcome and counts as no files chosen, hence the 0 in the notice
    // below.
    r = rufen("agent_desktop_complete", R"({"id":)" + std::to_string(nummer) + R"(,"result":{}})",
              "main");
    EXPECT_EQ(r.json, "null");
    // Role and text are joined with '|' so that one column proves both who speaks and what was
    // stored.
    auto a = db->verbindung.vorbereiten_einmalig("SELECT rolle||'|'||text FROM nachrichten");
    ASSERT_TRUE(a);
    auto text = a->erste([](const store::Zeile& z) { return z.text(0); });
    // The outer check covers a failed query, the inner one a query without a row.
    ASSERT_TRUE(text && *text);
    EXPECT_EQ(**text,
              "assistent|```notices\n[{\"body\":\"0 ausgewählte Datei(en) sind jetzt im "
              "Themenarchiv dieses Gesprächs verfügbar.\",\"category\":\"success\",\"title\":"
              "\"Dokumente übernommen\"}]\n```");
    // An outcome is taken once: the same number a second time is refused, so the notice cannot be
    // written twice.
    r = rufen("agent_desktop_complete", R"({"id":)" + std::to_string(nummer) + R"(,"result":{}})",
              "main");
    EXPECT_EQ(r.json, core::json::quote(mitarbeiter::kAuftragAbgeschlossen));

    // The folder picker's road: the main window grants the chosen folder and reports the grant,
    // which the model then reads.
    platform::test::Testordner gewaehlt;
    q = mitarbeiter::desktop_aktion_ausfuehren(*db, u, "desktop.choose_folder", {});
    ASSERT_TRUE(q) << q.error();
    const auto ordnernummer = (*q)["requestId"].get<std::uint64_t>();
    // One entry and not two: the completed file request has left the list.
    ASSERT_EQ(nlohmann::json::parse(rufen("agent_desktop_requests", "{}", "main").json).size(), 1u);
    // The path goes through dump() because backslashes in a Windows path have to be escaped in
    // JSON.
    const auto freigabe = rufen(
        "agent_files_grant_root",
        nlohmann::json{{"conversation", 1}, {"path", gewaehlt.pfad().string()}}.dump(), "main");
    ASSERT_EQ(freigabe.art, Antwortart::erfolg) << freigabe.json;
    // The answer to the grant is passed on unchanged as the result of the request.
    r = rufen("agent_desktop_complete",
              nlohmann::json{{"id", ordnernummer}, {"result", nlohmann::json::parse(freigabe.json)}}
                  .dump(),
              "main");
    EXPECT_EQ(r.json, "null");
    // The status action is the model's side of the exchange. It must show the very object the
    // window reported, including the scopeId of the granted folder.
    auto stand = mitarbeiter::desktop_aktion_ausfuehren(*db, u, "desktop.action_status",
                                                        {{"requestId", ordnernummer}});
    ASSERT_TRUE(stand) << stand.error();
    EXPECT_EQ((*stand)["status"], "completed");
    EXPECT_EQ((*stand)["result"], nlohmann::json::parse(freigabe.json));
    EXPECT_TRUE((*stand)["result"].contains("scopeId")) << freigabe.json;
    dispatcher_->fensterhost_setzen(nullptr);
}

TEST_F(Agentbefehle, GespraecheUndEinstellungenUeberDieBruecke) {
    // The rows run in order on one data folder and build on each other: the first creates
    // conversation 2, the second continues it as 3, and 9 never exists. The refused numbers lie
    // just outside their limits or break a ratio: a daily limit of 5 is below 10, and an answer of
    // 8000 exceeds a third of 20000, which is 6666.
    const struct {
        const char* befehl;
        const char* argumente;
        const char* fenster;
        Antwortart art;
        // Left empty where only the kind of answer counts, as for arguments that cannot be read,
        // such as a version given as a string.
        std::string json;
    } faelle[] = {
        {"agent_gespraech_neu", R"({"titel":" Projekt "})", "main", Antwortart::erfolg, "2"},
        {"agent_gespraech_neu", R"({"titel":"Weiter","fortsetzen":2})", "kel-chat",
         Antwortart::erfolg, "3"},
        {"agent_gespraech_neu", R"({"titel":"Weiter","fortsetzen":9})", "main", Antwortart::fehler,
         core::json::quote("Dieses Gespräch ist nicht vorhanden.")},
        {"agent_gespraech_aendern", R"({"id":2,"titel":"Neu","archiviert":true})", "main",
         Antwortart::erfolg, "null"},
        {"agent_abbrechen", R"({"gespraech":3})", "main", Antwortart::erfolg, "null"},
        {"agent_entscheiden", R"({"id":5,"erlauben":false})", "main", Antwortart::fehler,
         core::json::quote("Diese Freigabe gehört zu einem anderen Gespräch.")},
        {"agent_einstellen", R"({"einstellungen":{"tageslimit":5}})", "main", Antwortart::fehler,
         core::json::quote("Tageslimit: 10–2000; Persönlichkeit: höchstens 8000 Zeichen.")},
        {"agent_einstellen", R"({"einstellungen":{"kontext":{"x":1}}})", "main", Antwortart::fehler,
         ""},
        {"agent_kontext_einstellen",
         R"({"einstellungen":{"fensterToken":20000,"antwortToken":8000}})", "main",
         Antwortart::fehler, core::json::quote(kontextgrenzen())},
        {"agent_einstellen", R"({"einstellungen":{"proaktiv":false}})", "main", Antwortart::erfolg,
         "null"},
        {"agent_wissen_aendern", R"({"id":999,"text":"Lieber nachmittags."})", "main",
         Antwortart::fehler, core::json::quote("Dieser Eintrag ist nicht mehr vorhanden.")},
        {"agent_ablauf_steuern", R"({"gespraech":1,"id":7,"version":1,"aktion":"stoppen"})",
         "kel-chat", Antwortart::fehler,
         core::json::quote("Ablauf gehört nicht zu diesem Gespräch.")},
        {"agent_ablauf_steuern", R"({"gespraech":1,"id":7,"version":"1","aktion":"stoppen"})",
         "main", Antwortart::fehler, ""},
        {"agent_merken", R"({"art":"x","text":"t"})", "main", Antwortart::fehler,
         core::json::quote("Ungültiger Gedächtniseintrag.")},
        {"agent_merken", R"({"art":"regel","text":"t"})", "kel-chat", Antwortart::erfolg, "null"},
        {"agent_retry_job", R"({"jobId":1,"gespraech":9})", "main", Antwortart::fehler,
         core::json::quote("Dieses Gespräch ist nicht vorhanden.")},
        {"agent_retry_job", R"({"jobId":1})", "main", Antwortart::fehler,
         core::json::quote("Dieser Auftrag kann hier nicht sicher fortgesetzt werden. Bitte den "
                           "Status prüfen und den nächsten Schritt im Chat klären.")},
    };
    for (const auto& f : faelle) {
        const auto r = test::befehl_rufen(*dispatcher_, f.befehl, f.argumente, f.fenster);
        EXPECT_EQ(r.art, f.art) << f.befehl << " " << f.argumente << ": " << r.json;
        if (!f.json.empty()) {
            EXPECT_EQ(r.json, f.json) << f.befehl << " " << f.argumente;
        }
    }
}

TEST_F(Agentbefehle, SendenVergessenUndExportUeberDieBruecke) {
    // A short answer is taken in at once, without a question about its topic.
    std::string ae = "ja ";
    // Three characters of "ja " and 19,997 times "ä" make exactly 20,000 characters but 39,997
    // bytes in UTF-8. The message is accepted, so the limit counts characters and not bytes.
    for (int i = 3; i < 20'000; ++i) ae += "ä";
    // textFiles is sent as null on purpose: that must count as no files and not as a malformed
    // argument.
    const auto senden = [&](const std::string& text, const char* fenster = "kel-chat") {
        return test::befehl_rufen(*dispatcher_, "agent_senden",
                                  nlohmann::json{{"text", text}, {"textFiles", nullptr}}.dump(),
                                  fenster);
    };
    auto r = senden(ae);
    EXPECT_EQ(r.art, Antwortart::erfolg) << r.json;
    // Without a conversation in the arguments the message goes to conversation 1.
    EXPECT_EQ(r.json, R"({"awaitingTopic":false,"conversationId":1})");
    // One character more, 20,001 in all, is refused.
    r = senden(ae + "a", "main");
    EXPECT_EQ(r.json,
              core::json::quote("Bitte eine Nachricht mit höchstens 20.000 Zeichen eingeben."));
    r = test::befehl_rufen(*dispatcher_, "agent_senden", R"({"text":"Hallo","gespraech":99})",
                           "main");
    EXPECT_EQ(r.json, core::json::quote("Dieses Gespräch ist nicht vorhanden."));
    r = test::befehl_rufen(*dispatcher_, "agent_senden", R"({"text":1})", "main");
    EXPECT_EQ(r.art, Antwortart::fehler);

    // Forgetting an entry that does not exist succeeds, so a repeated click does no harm.
    r = test::befehl_rufen(*dispatcher_, "agent_vergessen", R"({"id":12345})", "main");
    EXPECT_EQ(r.art, Antwortart::erfolg);
    EXPECT_EQ(r.json, "null");

    r = test::befehl_rufen(*dispatcher_, "agent_export", "{}", "main");
    ASSERT_EQ(r.art, Antwortart::erfolg) << r.json;
    const auto e = nlohmann::json::parse(r.json);
    EXPECT_EQ(e["conversation"], 1);
    EXPECT_EQ(e["formatVersion"], 2);
    // One message and one job, both from the first call: the three refused sends stored nothing.
    ASSERT_EQ(e["nachrichten"].size(), 1u);
    EXPECT_EQ(e["jobs"].size(), 1u);
    // Position 0 makes this a prefix check. It stops before the value of generatedAtUtc, which
    // differs from run to run.
    EXPECT_EQ(
        r.json.find(R"({"aktionen":[],"conversation":1,"formatVersion":2,"generatedAtUtc":")"), 0u);
}

TEST_F(Agentbefehle, UebersichtUndAusblendenUeberDieBruecke) {
    auto r = test::befehl_rufen(*dispatcher_, "agent_overview", "{}", "compose-1");
    EXPECT_EQ(r.json, core::json::quote(kNurMitarbeiterfenster));
    // Entries may come as an object with kind, key and until or as a plain pair of kind and key;
    // both forms are accepted in one list.
    r = test::befehl_rufen(*dispatcher_, "agent_overview_dismiss",
                           R"({"entries":[{"kind":"job","key":"7","until":1},["run","r-1"]]})",
                           "main");
    ASSERT_EQ(r.art, Antwortart::erfolg) << r.json;
    EXPECT_EQ(r.json, "null");
    // The kind is compared with its case, so "Job" is not "job".
    r = test::befehl_rufen(*dispatcher_, "agent_overview_dismiss",
                           R"({"entries":[{"kind":"Job","key":"7"}]})", "kel-chat");
    EXPECT_EQ(r.json, core::json::quote("Dieser Eintrag lässt sich nicht ausblenden."));
    // A single object in place of the list is refused even though its kind is a known one.
    r = test::befehl_rufen(*dispatcher_, "agent_overview_dismiss", R"({"entries":{"kind":"job"}})",
                           "main");
    EXPECT_EQ(r.art, Antwortart::fehler);

    r = test::befehl_rufen(*dispatcher_, "agent_overview", "{}", "kel-chat");
    ASSERT_EQ(r.art, Antwortart::erfolg) << r.json;
    const auto u = nlohmann::json::parse(r.json);
    // The dismissed entries stay internal to the overview. The server and action fields are there
    // even with nothing to report, as null or as an empty list.
    EXPECT_FALSE(u.contains("dismissedRuns"));
    EXPECT_TRUE(u["serverProblem"].is_null());
    EXPECT_EQ(u["serverRuns"], nlohmann::json::array());
    EXPECT_EQ(u["actions"], nlohmann::json::array());
}

}  // namespace
}  // namespace kelvo::shell
