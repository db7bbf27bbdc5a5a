/*
 * Tests the overview from its small parts up to the whole command. Text shortening and origin
 * records are checked as plain functions, the local half with rows written straight into a test
 * database, and the server half with hand-built fetch results, so that no network is needed there.
 * The last tests run uebersicht_laden, first without a link and then against a fake Kel-Server,
 * whose request counts show when the cache answered. Times are derived from fixed moments, which
 * lets the edges of the windows be hit exactly.
 */
#include "mitarbeiter/uebersicht/uebersicht.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mitarbeiter/arbeit/einstellungen_speichern.hpp"
#include "mitarbeiter/kel_server/testdata/test_kel_server.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "mitarbeiter/uebersicht/ausblendungen.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

constexpr std::int64_t kStunde = 3'600'000;
constexpr std::int64_t kTag = 24 * kStunde;
constexpr std::int64_t kJetzt = 1'800'000'000'000;

TEST(MeldungKuerzen, LeerraumUndLaenge) {
    // Exactly as long as the limit: the text itself stays whole, and one more character brings the
    // "…".
    const std::string a240(240, 'a');
    struct Fall {
        std::string text;
        std::size_t n;
        std::string erwartet;
    };
    // Line breaks, tabs and the no-break space all count as white space. The pair with "ab cd"
    // pins that the blank takes up a place of its own, and "äöü" that characters are counted, not
    // bytes.
    const std::vector<Fall> faelle = {
        {"  Zeitüberschreitung\n\tbeim \u00a0 Abruf  ", 240, "Zeitüberschreitung beim Abruf"},
        {a240, 240, a240},
        {a240 + "b", 240, a240 + "…"},
        {std::string(300, 'x'), 240, std::string(240, 'x') + "…"},
        {"ab cd", 2, "ab…"},
        {"ab cd", 3, "ab …"},
        {"äöü", 2, "äö…"},
        {"", 5, ""},
        {" \n ", 5, ""},
    };
    for (const auto& f : faelle) EXPECT_EQ(meldung_kuerzen(f.text, f.n), f.erwartet) << f.text;
}

TEST(Herkunft, AusloeserJeArtUndServereintraege) {
    // The empty kind and "freigabe" stand for the values without a trigger of their own; both have
    // to end up as "chat".
    for (const auto& [art, ausloeser] :
         std::vector<std::pair<std::string, std::string>>{{"ereignis", "event"},
                                                          {"impuls", "event"},
                                                          {"briefing", "briefing"},
                                                          {"wiedervorlage", "follow_up"},
                                                          {"chat", "chat"},
                                                          {"", "chat"},
                                                          {"freigabe", "chat"}})
        EXPECT_EQ(herkunft_bauen(4, "T", art), (json{{"conversationId", 4},
                                                     {"conversationTitle", "T"},
                                                     {"trigger", ausloeser},
                                                     {"note", nullptr}}))
            << art;
    // job-1 is known locally, job-2 is not.
    const Laufzuordnung laeufe{{"job-1", {7, "Angebot"}}};
    // Compares the whole record: for a known job the server conversation "c-9" is ignored and must
    // not turn up as an extra key.
    EXPECT_EQ(server_herkunft_bauen(laeufe, "job-1", "c-9"), herkunft_bauen(7, "Angebot", "chat"));
    EXPECT_EQ(server_herkunft_bauen(laeufe, "job-2", "c-9"),
              (json{{"conversationId", 0},
                    {"conversationTitle", "Kel-Server"},
                    {"trigger", "chat"},
                    {"note", nullptr},
                    {"serverConversation", "c-9"}}));
    EXPECT_TRUE(
        server_herkunft_bauen(laeufe, "job-2", std::nullopt)["serverConversation"].is_null());
}

// `b` is built from the folder of `a`, and members are initialised in the order of their
// declaration, so `a` has to stay first.
struct LokaleUebersicht : ::testing::Test {
    test::Ablage a;
    app::Betrieb b = test::leserbetrieb(a.ordner.pfad());

    void SetUp() override {
        // Conversation 2 is an ordinary one and 3 is archived. The tests need both to tell what
        // archiving hides from what it leaves visible.
        a.sql(
            "INSERT INTO gespraeche(id,titel,zeit,archiviert) "
            "VALUES(2,'Projekt',0,0),(3,'Alt',0,1)");
    }
    // Writes the row directly, so that a test can choose any state and any time in the past. The
    // row id it returns is the job id that aktion() and the dismissals refer to.
    std::int64_t arbeit(std::int64_t g, const std::string& art, const std::string& status,
                        std::int64_t zeit, const json& inhalt = json::object()) {
        auto r = a.db.verbindung.ausfuehren(
            "INSERT INTO arbeit(art,inhalt,status,zeit,gespraech) VALUES(?,?,?,?,?)", art,
            inhalt.dump(), status, zeit, g);
        EXPECT_TRUE(r);
        return a.db.verbindung.letzte_rowid();
    }
    // A `job` of 0 stands for an action that no job row belongs to; its trigger is then expected
    // to be "chat". The result column stays NULL.
    std::int64_t aktion(std::int64_t g, std::int64_t job, const std::string& status,
                        std::int64_t zeit, const std::string& argumente = "{}") {
        auto r = a.db.verbindung.ausfuehren(
            "INSERT INTO aktionen(arbeit,werkzeug,argumente,status,ergebnis,zeit,gespraech) "
            "VALUES(?,'mitarbeiter.merken',?,?,NULL,?,?)",
            job, argumente, status, zeit, g);
        EXPECT_TRUE(r);
        return a.db.verbindung.letzte_rowid();
    }
    // Returns null JSON after a failed load, so the test goes on with failing comparisons instead
    // of reading a value that is not there.
    json laden(std::int64_t jetzt = kJetzt) {
        auto u = uebersicht_lokal_laden(a.db, b, jetzt);
        EXPECT_TRUE(u) << (u ? "" : u.error().text);
        return u ? *u : json();
    }
};

// `wo` names the member that holds the id, "action" or "job". The order is kept, so comparing the
// result also checks the sorting.
std::vector<std::int64_t> ids(const json& liste, const char* wo) {
    std::vector<std::int64_t> aus;
    for (const auto& e : liste) aus.push_back(e[wo]["id"].get<std::int64_t>());
    return aus;
}

TEST_F(LokaleUebersicht, HintergrundfehlerGruppiertUndAusgeblendet) {
    // Five hours before kJetzt. The failures below are placed relative to it, and all but the one
    // two days earlier lie within the 48 hours.
    const std::int64_t zehn = kJetzt - 5 * kStunde;
    // This and the next two rows differ in white space and in kind, yet shorten to the same reason
    // and have to form one group of three.
    arbeit(1, "ereignis", "fehler", zehn, {{"failure", {{"message", "IMAP  nicht\nerreichbar"}}}});
    arbeit(1, "impuls", "fehler", zehn + kStunde,
           {{"failure", {{"message", "IMAP nicht erreichbar"}}}});
    arbeit(2, "briefing", "fehler", zehn + 2 * kStunde,
           {{"failure", {{"message", " IMAP\tnicht erreichbar "}}}});
    // 300 characters are more than the 240 of a reason, so the group's name is cut and ends in
    // "…".
    arbeit(1, "ereignis", "fehler", zehn + 3 * kStunde,
           {{"failure", {{"message", std::string(300, 'm')}}}});
    // Lies 53 hours before kJetzt and so outside the window.
    arbeit(1, "ereignis", "fehler", zehn - 2 * kTag, {{"failure", {{"message", "zu alt"}}}});
    // A failed chat is no background failure; it belongs among the jobs.
    arbeit(1, "chat", "fehler", zehn, {{"failure", {{"message", "Chatfehler"}}}});
    // Without a stored message the reason is the empty text, and the failure is still counted.
    arbeit(1, "ereignis", "fehler", zehn + 4 * kStunde);

    auto u = laden();
    // The group with the latest failure comes first: four, three and two hours after `zehn`.
    const json erwartet = json::array({
        {{"reason", ""},
         {"count", 1},
         {"firstAt", zehn + 4 * kStunde},
         {"lastAt", zehn + 4 * kStunde}},
        {{"reason", std::string(240, 'm') + "…"},
         {"count", 1},
         {"firstAt", zehn + 3 * kStunde},
         {"lastAt", zehn + 3 * kStunde}},
        {{"reason", "IMAP nicht erreichbar"},
         {"count", 3},
         {"firstAt", zehn},
         {"lastAt", zehn + 2 * kStunde}},
    });
    EXPECT_EQ(u["backgroundFailures"], erwartet);

    // Dismissed up to its latest failure, as the page would send it. The three failures known so
    // far are covered, since the comparison includes the time itself.
    ASSERT_TRUE(uebersicht_ausblenden(
        a.db.verbindung, {{"background", "IMAP nicht erreichbar", zehn + 2 * kStunde}}, kJetzt));
    // One hour after the dismissed span, so the reason has to come back.
    arbeit(1, "ereignis", "fehler", zehn + 3 * kStunde,
           {{"failure", {{"message", "IMAP nicht erreichbar"}}}});
    u = laden();
    ASSERT_EQ(u["backgroundFailures"].size(), 3u);
    json imap;
    for (const auto& g : u["backgroundFailures"])
        if (g["reason"] == "IMAP nicht erreichbar") imap = g;
    // The count is 1 and not 4, and firstAt is the new failure: dismissed failures do not enter
    // the group again.
    EXPECT_EQ(imap, (json{{"reason", "IMAP nicht erreichbar"},
                          {"count", 1},
                          {"firstAt", zehn + 3 * kStunde},
                          {"lastAt", zehn + 3 * kStunde}}));
}

TEST_F(LokaleUebersicht, AktionenFensterFreigabeUndAusloeser) {
    // One day beyond the seven-day window for actions.
    const std::int64_t alt = kJetzt - 8 * kTag;
    const auto impuls = arbeit(2, "impuls", "erledigt", kJetzt - kStunde);
    const auto wv = arbeit(2, "wiedervorlage", "erledigt", kJetzt - kStunde);
    // The content marks this job as "bereinigt". The action that hangs on it is expected to be
    // missing from the list below.
    const auto bereinigt = arbeit(1, "chat", "erledigt", kJetzt - kStunde, {{"bereinigt", 1}});
    const auto erledigt_mit = aktion(1, 0, "erledigt", kJetzt - 3 * kStunde);
    // The approval job names its action in the content, and its time becomes the approval time of
    // that action, two hours after the action's own time.
    arbeit(1, "freigabe", "erledigt", kJetzt - kStunde, {{"aktion", erledigt_mit}});
    // The arguments are deliberately no JSON; the entry has to stay in the list with null
    // arguments.
    const auto erledigt_ohne = aktion(1, 0, "erledigt", kJetzt - 3 * kStunde, "kein json");
    // Waiting for a decision, so its age must not hide it. The finished action of the same age on
    // the next line does fall out.
    const auto wartend_alt = aktion(1, 0, "freigabe", alt);
    const auto erledigt_alt = aktion(1, 0, "erledigt", alt);
    const auto aus_impuls = aktion(2, impuls, "laeuft", kJetzt - kStunde);
    const auto aus_wv = aktion(2, wv, "laeuft", kJetzt - kStunde);
    const auto aus_bereinigt = aktion(1, bereinigt, "laeuft", kJetzt - kStunde);
    // An archived conversation does not hide an action that waits for approval, unlike the jobs
    // and follow-ups in the next test.
    const auto archiviert = aktion(3, 0, "freigabe", kJetzt - kStunde);
    const auto ausgeblendet = aktion(1, 0, "freigabe", kJetzt - kStunde);
    // The dismissal is stored under the action's id as text, and it hides the action although it
    // is still waiting.
    ASSERT_TRUE(uebersicht_ausblenden(
        a.db.verbindung, {{"action", std::to_string(ausgeblendet), std::nullopt}}, kJetzt));

    auto u = laden();
    const auto& liste = u["actions"];
    // The newest id comes first, whatever the times say: wartend_alt is eight days old and still
    // stands before the two finished actions that were written earlier.
    EXPECT_EQ(ids(liste, "action"),
              (std::vector<std::int64_t>{archiviert, aus_wv, aus_impuls, wartend_alt, erledigt_ohne,
                                         erledigt_mit}));
    (void)erledigt_alt;
    (void)aus_bereinigt;
    // An id that is not in the list gives null JSON, whose members read as null too. The null
    // checks below therefore count only together with the comparison of ids above.
    const auto finde = [&](std::int64_t id) {
        for (const auto& e : liste)
            if (e["action"]["id"] == id) return e;
        return json();
    };
    // The later of action time and approval time: three hours ago against one hour ago gives one
    // hour ago.
    EXPECT_EQ(finde(erledigt_mit)["finishedAt"], kJetzt - kStunde);
    EXPECT_EQ(finde(erledigt_mit)["asked"], true);
    // No approval job belongs to this action, so its own time is the end and it does not count as
    // asked.
    EXPECT_EQ(finde(erledigt_ohne)["finishedAt"], kJetzt - 3 * kStunde);
    EXPECT_EQ(finde(erledigt_ohne)["asked"], false);
    EXPECT_TRUE(finde(erledigt_ohne)["action"]["argumente"].is_null());
    EXPECT_TRUE(finde(wartend_alt)["finishedAt"].is_null());
    // The state "freigabe" is enough to count as asked; there is no approval time yet.
    EXPECT_EQ(finde(wartend_alt)["asked"], true);
    EXPECT_EQ(finde(aus_impuls)["origin"]["trigger"], "event");
    EXPECT_EQ(finde(aus_impuls)["origin"]["conversationTitle"], "Projekt");
    EXPECT_EQ(finde(aus_wv)["origin"]["trigger"], "follow_up");
    EXPECT_EQ(finde(erledigt_mit)["origin"]["trigger"], "chat");
}

TEST_F(LokaleUebersicht, AuftraegeUndWiedervorlagenUndGespraechBleibt) {
    // An open question is 30 days old and also dismissed below, yet it has to stay: neither the
    // window nor the dismissal applies to it.
    const auto rueckfrage_alt = arbeit(2, "chat", "rueckfrage", kJetzt - 30 * kTag);
    const auto fehler_neu = arbeit(1, "chat", "fehler", kJetzt - kStunde);
    // Failed jobs do fall under the window, and eight days are one too many.
    const auto fehler_alt = arbeit(1, "chat", "fehler", kJetzt - 8 * kTag);
    // As recent as fehler_neu, so the dismissal alone is what removes it.
    const auto fehler_weg = arbeit(1, "chat", "fehler", kJetzt - kStunde);
    // Would be shown for its state and time, but its conversation is archived.
    const auto wartet_archiv = arbeit(3, "chat", "wartet", kJetzt - kStunde);
    // A failed event job belongs to the background failures and must not appear among the jobs as
    // well; one that is still running, like the next, does.
    const auto ereignis_fehler = arbeit(1, "ereignis", "fehler", kJetzt - kStunde);
    const auto laeuft = arbeit(2, "ereignis", "laeuft", kJetzt - kStunde);
    ASSERT_TRUE(uebersicht_ausblenden(a.db.verbindung,
                                      {{"job", std::to_string(fehler_weg), std::nullopt},
                                       {"job", std::to_string(rueckfrage_alt), std::nullopt}},
                                      kJetzt));
    // Rows 1 and 2 are the ones expected. Row 3 is in the archived conversation, row 4 has no
    // title and row 5 is done; each of the three has an earlier due time, so it would come first
    // if it got through.
    a.sql(
        "INSERT INTO wiedervorlagen(id,gespraech,titel,art,faellig_ms,status,nutzerauftrag,zeit) "
        "VALUES"
        "(1,2,'Angebot nachfassen','wiedervorlage',200,'offen',1,0),"
        "(2,1,'Rechnung','zusage',100,'offen',1,0),"
        "(3,3,'Archiviert','wiedervorlage',50,'offen',1,0),"
        "(4,1,'','wiedervorlage',10,'offen',1,0),"
        "(5,1,'Erledigt','wiedervorlage',10,'erledigt',1,0)");
    // A conversation that none of the expected entries belongs to, so a handle left on 1 or 2
    // would be noticed at the end.
    a.db.gespraech = 3;

    auto u = laden();
    EXPECT_EQ(ids(u["jobs"], "job"),
              (std::vector<std::int64_t>{laeuft, fehler_neu, rueckfrage_alt}));
    // The running job came from an event, and its origin has to say so even though it is listed as
    // a job.
    EXPECT_EQ(u["jobs"][0]["origin"]["trigger"], "event");
    EXPECT_EQ(u["jobs"][0]["origin"]["conversationId"], 2);
    EXPECT_EQ(u["jobs"][2]["job"]["status"], "rueckfrage");
    (void)fehler_alt;
    (void)wartet_archiv;
    (void)ereignis_fehler;
    ASSERT_EQ(u["followUps"].size(), 2u);
    // Sorted by due time: 100 comes before 200, although its id is the higher one.
    EXPECT_EQ(u["followUps"][0]["titel"], "Rechnung");
    EXPECT_EQ(u["followUps"][0]["gespraech"], 1);
    EXPECT_EQ(u["followUps"][1]["gespraech"], 2);
    // The load went through the conversations 2 and 1 and still has to hand back the handle with
    // the one it started with.
    EXPECT_EQ(a.db.gespraech, 3);
    EXPECT_TRUE(u["briefing"].is_null());
    EXPECT_EQ(u["dismissedRuns"], json::array());
}

TEST_F(LokaleUebersicht, BriefingplanUndAusgeblendeteLaeufe) {
    auto e = mitarbeiter_einstellungen_laden(a.db);
    ASSERT_TRUE(e);
    e->briefing.aktiv = true;
    e->briefing.werktags = true;
    e->briefing.uhrzeit = "07:45";
    // Saved through the real settings code, so the label is checked against what a later load
    // reads back, not against the object in the test.
    ASSERT_TRUE(mitarbeiter_einstellungen_speichern(a.db, a.ordner.pfad(), *e));
    ASSERT_TRUE(uebersicht_ausblenden(a.db.verbindung, {{"run", "r-1", std::nullopt}}, kJetzt));
    auto u = laden();
    EXPECT_EQ(u["briefing"], (json{{"label", "werktags um 07:45 Uhr"}, {"nextAt", nullptr}}));
    // The local half hands the dismissed ids on by name; taking the runs out is the business of
    // uebersicht_laden.
    EXPECT_EQ(u["dismissedRuns"], json::array({"r-1"}));
    // Only the weekday flag changes; the time of day in the label has to stay.
    e->briefing.werktags = false;
    ASSERT_TRUE(mitarbeiter_einstellungen_speichern(a.db, a.ordner.pfad(), *e));
    EXPECT_EQ(laden()["briefing"]["label"], "täglich um 07:45 Uhr");
}

// ---- The server part

auth::Approval freigabe(std::string id, std::string job, std::string entscheidung,
                        std::optional<std::string> jobstatus,
                        std::optional<bool> darf = std::nullopt) {
    // created_at stays unset, so the tests expect the time of the fetch as `since`.
    auth::Approval f;
    f.id = std::move(id);
    f.job_id = std::move(job);
    f.tool = "mail.send";
    f.args = json{{"to", "a@b.de"}};
    f.decision = std::move(entscheidung);
    f.job_status = std::move(jobstatus);
    f.can_decide = darf;
    return f;
}

auth::RunSummary lauf(std::string id, std::string status, std::optional<std::string> erstellt,
                      std::optional<std::string> gespraech = std::nullopt, bool ungueltig = false) {
    auth::RunSummary l;
    l.id = std::move(id);
    l.status = std::move(status);
    // The line breaks and the double blank check that the title goes through the shortening.
    l.prompt = "Bitte\n\nfassen  zusammen";
    l.created_at = std::move(erstellt);
    l.conversation_id = std::move(gespraech);
    l.history_invalidated = ungueltig;
    return l;
}

// Five successful reads without entries. Tests replace single lists, so a difference in the result
// comes from the list they set.
Serverabruf leerer_abruf() {
    return Serverabruf{std::vector<auth::Approval>{}, std::vector<auth::RunSummary>{},
                       std::vector<auth::Automation>{}, std::vector<auth::MailQuestion>{},
                       std::vector<auth::ConversationSummary>{}};
}

// 2027-01-15T08:00:00Z
constexpr std::int64_t kServerJetzt = 1'799'913'600'000 + 86'400'000;

TEST(Serverteil, EintraegeNachIhrenRegeln) {
    KelServerZuordnungen z;
    // r-1 is tied to a local conversation, r-2 is unknown here; the origins below depend on this
    // difference.
    z.bekannte_auftraege = {{"r-1", {5, "Angebot"}}};
    z.betreiber = false;
    auto abruf = leerer_abruf();
    // a1 has no job status and stays. a2 is pending, but its job is running, so it goes. a3 waits
    // and brings its own right to decide. a4 is already decided.
    abruf.freigaben = std::vector<auth::Approval>{
        freigabe("a1", "r-1", "pending", std::nullopt), freigabe("a2", "r-2", "pending", "running"),
        freigabe("a3", "r-2", "pending", "waiting_approval", true),
        freigabe("a4", "r-1", "approved", std::nullopt)};
    // r-2 failed exactly seven days before kServerJetzt and stays, r-3 one second earlier and
    // goes. r-4 has no time and counts as new. r-1 is two weeks old but running, and r-7 drops out
    // because its history is invalidated.
    abruf.laeufe = std::vector<auth::RunSummary>{
        lauf("r-1", "running", "2027-01-01T08:00:00Z"),
        lauf("r-2", "failed", "2027-01-08T08:00:00Z", "c-2"),
        lauf("r-3", "failed", "2027-01-08T07:59:59Z"),
        lauf("r-4", "failed", std::nullopt),
        lauf("r-5", "succeeded", "2027-01-15T07:00:00Z"),
        lauf("r-6", "cancelled", "2027-01-15T07:00:00Z"),
        lauf("r-7", "running", "2027-01-15T07:00:00Z", std::nullopt, true),
    };
    // One automation that is shown, one that is switched off and one whose due time cannot be
    // read; the last two have to be missing.
    auth::Automation an{"au1", "Wochenbericht", true, "2027-01-20T08:00:00Z", "chat", std::nullopt};
    auth::Automation aus{"au2", "Aus", false, "2027-01-20T08:00:00Z", "chat", std::nullopt};
    auth::Automation kaputt{"au3", "Kaputt", true, "morgen", "chat", "Fehler"};
    abruf.automationen = std::vector<auth::Automation>{an, aus, kaputt};
    // Three questions are listed and the other two appear as a number.
    std::vector<auth::MailQuestion> fragen(5);
    for (int i = 0; i < 5; ++i) fragen[i].id = "q" + std::to_string(i);
    abruf.mailfragen = fragen;

    const auto t = uebersicht_serverteil_bauen(abruf, z, kServerJetzt);
    ASSERT_EQ(t["serverApprovals"].size(), 2u);
    EXPECT_EQ(t["serverApprovals"][0]["approval"]["id"], "a1");
    EXPECT_EQ(t["serverApprovals"][0]["approval"]["canDecide"], false);
    EXPECT_EQ(t["serverApprovals"][0]["origin"]["conversationId"], 5);
    EXPECT_EQ(t["serverApprovals"][0]["since"], kServerJetzt);
    // The permission in the approval itself wins over `betreiber`, which is false here.
    EXPECT_EQ(t["serverApprovals"][1]["approval"]["canDecide"], true);
    // Comes by way of the run: a3 belongs to r-2, and r-2 carries the conversation "c-2".
    EXPECT_EQ(t["serverApprovals"][1]["origin"]["serverConversation"], "c-2");
    std::vector<std::string> laeufe;
    for (const auto& l : t["serverRuns"]) laeufe.push_back(l["id"]);
    EXPECT_EQ(laeufe, (std::vector<std::string>{"r-1", "r-2", "r-4"}));
    EXPECT_EQ(t["serverRuns"][0]["title"], "Bitte fassen zusammen");
    // The substitute for the missing time also shows up in the entry, not just in the window
    // check.
    EXPECT_EQ(t["serverRuns"][2]["createdAt"], kServerJetzt);
    ASSERT_EQ(t["automations"].size(), 1u);
    EXPECT_EQ(t["automations"][0]["id"], "au1");
    EXPECT_EQ(t["mailQuestions"].size(), 3u);
    EXPECT_EQ(t["mailQuestionsMore"], 2);
    EXPECT_TRUE(t["serverProblem"].is_null());

    // a1 says nothing about who may decide, so its answer now follows `betreiber`.
    z.betreiber = true;
    EXPECT_EQ(uebersicht_serverteil_bauen(
                  abruf, z, kServerJetzt)["serverApprovals"][0]["approval"]["canDecide"],
              true);
    // A failed list of the last three leaves only that list empty.
    abruf.gespraeche = std::unexpected(auth::KelServerFehler::keine_antwort());
    abruf.mailfragen = std::unexpected(auth::KelServerFehler::schluessel_abgelehnt());
    const auto ohne = uebersicht_serverteil_bauen(abruf, z, kServerJetzt);
    EXPECT_EQ(ohne["mailQuestions"], json::array());
    EXPECT_EQ(ohne["mailQuestionsMore"], 0);
    EXPECT_EQ(ohne["serverConversationsMore"], 0);
    EXPECT_TRUE(ohne["serverProblem"].is_null());
    // The runs are still there, which shows that the two errors did not empty the rest.
    EXPECT_EQ(ohne["serverRuns"].size(), 3u);
}

TEST(Serverteil, FehlerDerFreigabenGehtVor) {
    const std::string abgelehnt =
        std::string(kServerUebersichtFehlt) +
        "Der Kel-Server lehnt den Zugangsschlüssel ab. Er ist falsch, erneuert oder gesperrt.";
    struct Fall {
        std::optional<auth::KelServerFehler> freigaben, laeufe;
        std::string problem;
    };
    // In the first two cases both reads fail with different errors, so the text tells which one
    // was reported. In the last two the runs alone fail, and their error has to come through.
    const std::vector<Fall> faelle = {
        {auth::KelServerFehler::keine_antwort(), auth::KelServerFehler::schluessel_abgelehnt(),
         std::string(kServerAntwortetNicht)},
        {auth::KelServerFehler::schluessel_abgelehnt(), auth::KelServerFehler::keine_antwort(),
         abgelehnt},
        {std::nullopt, auth::KelServerFehler::schluessel_abgelehnt(), abgelehnt},
        {std::nullopt, auth::KelServerFehler::keine_antwort(), std::string(kServerAntwortetNicht)},
    };
    for (const auto& f : faelle) {
        auto abruf = leerer_abruf();
        // Mail questions are present on purpose: with a problem the whole server part has to be
        // empty, including lists that were read well.
        std::vector<auth::MailQuestion> fragen(2);
        abruf.mailfragen = fragen;
        if (f.freigaben) abruf.freigaben = std::unexpected(*f.freigaben);
        if (f.laeufe) abruf.laeufe = std::unexpected(*f.laeufe);
        const auto t = uebersicht_serverteil_bauen(abruf, {}, kServerJetzt);
        EXPECT_EQ(t, uebersicht_serverteil_leer(f.problem)) << f.problem;
    }
}

TEST(Serverteil, AusgeblendeteLaeufeNurWennFehlgeschlagen) {
    // r-1 occurs twice, once failed and once running; dismissing the id may remove the failed
    // entry alone.
    const json laeufe = json::array({{{"id", "r-1"}, {"status", "failed"}},
                                     {{"id", "r-1"}, {"status", "running"}},
                                     {{"id", "r-2"}, {"status", "failed"}}});
    EXPECT_EQ(ausgeblendete_laeufe_entfernen(laeufe, {"r-1"}), json::array({laeufe[1], laeufe[2]}));
    // With nothing dismissed the list comes back unchanged, failed runs included.
    EXPECT_EQ(ausgeblendete_laeufe_entfernen(laeufe, {}), laeufe);
}

// ---- The whole command body

TEST(Uebersicht, OhneKelServerLeererServerteil) {
    test::live_leeren();
    test::Ablage a;
    auto b = test::leserbetrieb(a.ordner.pfad());
    auto u = uebersicht_laden(b, nullptr, kJetzt);
    ASSERT_TRUE(u) << u.error().text;
    for (const char* k :
         {"serverApprovals", "serverRuns", "automations", "mailQuestions", "serverConversations"})
        EXPECT_EQ((*u)[k], json::array()) << k;
    EXPECT_EQ((*u)["mailQuestionsMore"], 0);
    EXPECT_EQ((*u)["serverConversationsMore"], 0);
    EXPECT_TRUE((*u)["serverProblem"].is_null());
    // The ids are an intermediate value of the local half and must not reach the page, even when
    // there is no server part to filter.
    EXPECT_FALSE(u->contains("dismissedRuns"));
    // The local keys are there even with an empty database, so the page need not test for them.
    for (const char* k : {"actions", "jobs", "backgroundFailures", "followUps", "briefing"})
        EXPECT_TRUE(u->contains(k)) << k;
}

TEST(Uebersicht, KelServerMitZwischenspeicherUndFehlern) {
    test::KelVerbunden v;
    // The cache is shared by the whole process and not tied to `b`, so a part left by an earlier
    // test could otherwise answer here.
    uebersicht_servercache_leeren();
    auto b = test::leserbetrieb(v.a.ordner.pfad());
    // The time passed in stays the same for all calls. The cache ages by the link's clock, which
    // the test moves on its own.
    const auto laden = [&] {
        auto u = uebersicht_laden(b, v.speicher, kJetzt);
        EXPECT_TRUE(u) << (u ? "" : u.error().text);
        return u ? *u : json();
    };
    // A fetch asks for the approvals once, so this number tells how often the server was really
    // asked.
    const auto abrufe = [&] { return v.fake.anfragen("/approvals").size(); };

    // One failure of the approvals read: the problem text, nothing cached.
    v.fake.antwort("/approvals", 503, "{}");
    auto u = laden();
    EXPECT_EQ(u["serverProblem"], kServerAntwortetNicht);
    // The clock has not moved since the load before. That this answer shows up at all proves that
    // the part with the problem was not cached.
    v.fake.antwort("/runs", 401, R"({"detail":"bad key"})", 2);
    u = laden();
    EXPECT_EQ(
        u["serverProblem"],
        std::string(kServerUebersichtFehlt) +
            "Der Kel-Server lehnt den Zugangsschlüssel ab. Er ist falsch, erneuert oder gesperrt.");
    EXPECT_EQ(u["serverRuns"], json::array());
    v.fake.leeren();

    // Five mail questions, a failed and a running run of one id, the failed one dismissed.
    json fragen = json::array();
    for (int i = 0; i < 5; ++i)
        fragen.push_back({{"id", "q" + std::to_string(i)},
                          {"code", "c" + std::to_string(i)},
                          {"address", "x@y.de"},
                          {"reason", "unbekannt"},
                          {"candidates", json::array()}});
    v.fake.antwort("/mail-questions", 200, json{{"items", fragen}, {"total", 5}}.dump(), 5);
    // The same id in two states makes sure that the dismissal below is matched by state as well.
    const json laeufe = json::array({{{"id", "r-1"}, {"status", "failed"}, {"prompt", "A"}},
                                     {{"id", "r-1"}, {"status", "running"}, {"prompt", "B"}}});
    v.fake.antwort("/runs", 200, json{{"items", laeufe}, {"total", 2}}.dump(), 5);
    ASSERT_TRUE(uebersicht_ausblenden(v.a.db.verbindung, {{"run", "r-1", std::nullopt}}, kJetzt));
    // Counted as a difference from here, so the requests of the failed loads above do not matter.
    const auto vorher = abrufe();
    u = laden();
    EXPECT_EQ(abrufe(), vorher + 1);
    EXPECT_TRUE(u["serverProblem"].is_null());
    EXPECT_EQ(u["mailQuestions"].size(), 3u);
    EXPECT_EQ(u["mailQuestionsMore"], 2);
    ASSERT_EQ(u["serverRuns"].size(), 1u);
    EXPECT_EQ(u["serverRuns"][0]["status"], "running");
    EXPECT_FALSE(u.contains("dismissedRuns"));

    // Within 15 s on the link's clock the cached part answers; 16 s after the first, a new set.
    kel_testuhr_vorstellen(std::chrono::seconds(10));
    // 10 s after the fetch: the request count stays, and the values are those of the cached part.
    u = laden();
    EXPECT_EQ(abrufe(), vorher + 1);
    EXPECT_EQ(u["mailQuestionsMore"], 2);
    // The steps add up: 10 s and 6 s make 16 s, just past the limit of 15.
    kel_testuhr_vorstellen(std::chrono::seconds(6));
    (void)laden();
    EXPECT_EQ(abrufe(), vorher + 2);
    // The part fetched a moment ago would still be valid, so the next request comes from the
    // clearing alone.
    uebersicht_servercache_leeren();
    (void)laden();
    EXPECT_EQ(abrufe(), vorher + 3);
    // The other four reads were made as often as the approvals, so a fetch asks for the complete
    // set and the cache saves all five.
    for (const char* pfad : {"/runs", "/automations?limit=50", "/mail-questions", "/conversations"})
        EXPECT_EQ(v.fake.anfragen(pfad).size(), abrufe()) << pfad;
}

}  // namespace
}  // namespace kelvo::mitarbeiter
