/*
 * Checks the text recognition on its own, then runs whole requests against a test database and
 * reads the rows they leave. Auftrag supplies the database with a running job, and Dienste plays
 * the document and desktop services and keeps the document arguments it was given. The export is
 * followed through three outcomes: the save request accepted, refused by the desktop service, and
 * made with services left empty. The last test swaps the played document service for the real
 * creation.
 */
#include "mitarbeiter/chat/protokollanfrage.hpp"

#include <gtest/gtest.h>

#include "mitarbeiter/dokumente/unterlagen.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "mitarbeiter/werkzeuge/verteilerkontext.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

// Trigger word and request phrase are both needed, and a file word then decides between the two
// answers.
TEST(Protokollanfrage, WunschAusDemText) {
    using W = Protokollwunsch;
    // "Aktions-Protokoll" fails because the hyphen splits it into "aktions" and "protokoll",
    // neither of them a trigger. "Aktionsprotokoll?" has the trigger but no request phrase.
    // "Speichere das Aktionsprotokoll" passes on one word, as "speicher" is request phrase and
    // file word alike.
    const std::vector<std::pair<std::string, W>> faelle{
        {"Gib mir den Log", W::Journal},
        {"ZEIG MIR DAS LOG", W::Journal},
        {"Zeig mir das Aktionsprotokoll", W::Journal},
        {"Gib mir den Login", W::Keiner},
        {"Zeig mir das Logbuch", W::Keiner},
        {"Zeige das Aktions-Protokoll", W::Keiner},
        {"Aktionsprotokoll?", W::Keiner},
        {"Das Aktionsprotokoll passt", W::Keiner},
        {"Exportiere das Arbeitsprotokoll als docx", W::Export},
        {"Speichere das Aktionsprotokoll", W::Export},
        {"Erstelle das Chatprotokoll als Datei", W::Export},
        {"Gib mir das Ärgerlog", W::Keiner},  // ä is a letter: one longer word
        {"Gib mir das ²log", W::Keiner},      // so is a superscript digit
        {"Gib mir das ·log·", W::Journal},    // the middle dot separates
    };
    for (const auto& [text, wunsch] : faelle)
        EXPECT_EQ(protokollwunsch_erkennen(text), wunsch) << text;
}

// Job 1 is the running chat job that the tests answer. Job 2 is finished and owns the one recorded
// action, a sent mail, so the journal has an entry that does not come from the job asking for it.
struct Auftrag : test::Ablage {
    Auftrag() {
        sql("INSERT INTO arbeit(id,art,inhalt,zeit,status) VALUES(1,'chat','{}',1,'laeuft'),"
            "(2,'chat','{}',1,'erledigt');"
            "INSERT INTO aktionen(id,arbeit,werkzeug,argumente,status,ergebnis,zeit,gespraech) "
            "VALUES(1,2,'mail.senden','{}','erledigt','{\"ok\":true}',5,1)");
    }
    std::string status() { return text("SELECT status FROM arbeit WHERE id=1"); }
};

TEST(Protokollanfrage, JournalAlsAntwort) {
    Auftrag a;
    // Empty services are enough here, because the journal answer returns before either is used.
    auto r = protokollanfrage_bearbeiten(a.db, {}, 1, {{"text", "Gib mir den Log"}}, 10);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(*r);
    EXPECT_EQ(a.status(), "erledigt");
    EXPECT_EQ(a.zahl("SELECT count(*) FROM nachrichten WHERE rolle='assistent' AND arbeit=1"), 1);
    // A job that already took a model turn, or another text, goes on as usual.
    for (const json& inhalt : {json{{"text", "Gib mir den Log"}, {"dialog", json::array({1})}},
                               json{{"text", "Gib mir den Login"}}, json{{"text", 5}}})
        EXPECT_FALSE(*protokollanfrage_bearbeiten(a.db, {}, 1, inhalt, 10)) << inhalt.dump();
}

// The lambdas hold a pointer to this object, so it must outlive the services it hands out. The
// tests keep it as a local variable and pass the services as a temporary.
struct Dienste {
    json dokumentargumente;
    std::optional<std::string> desktopfehler;
    Protokollwerkzeuge werkzeuge() {
        return {
            .arbeitsdokument_erstellen = [this](MitarbeiterDb&, const json& d) -> Ergebnis<json> {
                dokumentargumente = d;
                return json{{"art", "docx"}, {"dokument", 42}};
            },
            .desktop_aktion_ausfuehren = [this](MitarbeiterDb&, std::string_view name,
                                                const json& argumente) -> Ergebnis<json> {
                // Checked before the planned failure is returned, so the refused request is held
                // to the same name and arguments. The id 42 comes from the document service above
                // and shows that the result of one step reaches the next.
                EXPECT_EQ(name, "desktop.save_document");
                EXPECT_EQ(argumente, json({{"id", 42}}));
                if (desktopfehler) return kontext::ohne_art(*desktopfehler);
                return json{{"requestId", 9}, {"status", "waiting_user"}};
            }};
    }
};

// The save request waits for the user's choice: recorded as queued, the job
// pending, the confirmation in the chat.
TEST(Protokollanfrage, ExportFordertDieSpeicherauswahlAn) {
    Auftrag a;
    Dienste d;
    auto r = protokollanfrage_bearbeiten(
        a.db, d.werkzeuge(), 1, {{"text", "Exportiere das Arbeitsprotokoll als docx"}}, 10);
    ASSERT_TRUE(r) << r.error();
    EXPECT_TRUE(*r);
    EXPECT_EQ(d.dokumentargumente["format"], "docx");
    EXPECT_EQ(d.dokumentargumente["quellen"], json::array());
    EXPECT_EQ(d.dokumentargumente["inhalt"]["titel"], "Belegtes Aktionsprotokoll");
    EXPECT_EQ(d.dokumentargumente["inhalt"]["abschnitte"][0]["ueberschrift"],
              "Protokollierte Arbeitsschritte");
    EXPECT_EQ(a.status(), "pending_actions");
    // Two actions belong to the job, the export before the save. The export is finished at once,
    // while the save stays "queued" until the user has chosen.
    EXPECT_EQ(a.text("SELECT group_concat(werkzeug||' '||status||' '||argumente,' | ') FROM "
                     "aktionen WHERE arbeit=1 ORDER BY id"),
              "agent.export_audit erledigt {\"format\":\"journal\"} | desktop.save_document "
              "queued {\"id\":42}");
    EXPECT_EQ(
        json::parse(a.text(
            "SELECT ergebnis FROM aktionen WHERE werkzeug='desktop.save_document'"))["receipt"],
        json({{"kind", "desktop"}, {"requestId", 9}, {"state", "queued"}}));
    EXPECT_EQ(a.text("SELECT group_concat(rolle||':'||text,' | ') FROM nachrichten WHERE arbeit=1 "
                     "ORDER BY id"),
              "assistent:" + std::string(kProtokollBestaetigung) + " | job:{\"jobId\":1}");
    // The size counts bytes, not characters: 163 characters, two of them "ä" with two bytes in
    // UTF-8, make 165.
    EXPECT_EQ(kProtokollBestaetigung.size(), 165u);
    // A second run on the same job, whose status does not matter to the function. Without "docx"
    // in the text the format falls back to Markdown, and fresh services keep the first run's
    // arguments out of the check.
    Dienste md;
    ASSERT_TRUE(protokollanfrage_bearbeiten(a.db, md.werkzeuge(), 1,
                                            {{"text", "Exportiere das Arbeitsprotokoll"}}, 10));
    EXPECT_EQ(md.dokumentargumente["format"], "md");
}

// A save request that never reached the interface ends as failed instead of
// running for ever, and the job fails with the reason.
TEST(Protokollanfrage, GescheiterteSpeicheranfrageLaeuftNichtWeiter) {
    Auftrag a;
    Dienste d;
    d.desktopfehler = "Der Editor ist nicht bereit.";
    auto r = protokollanfrage_bearbeiten(a.db, d.werkzeuge(), 1,
                                         {{"text", "Speichere das Aktionsprotokoll"}}, 10);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "Der Editor ist nicht bereit.");
    EXPECT_EQ(a.text("SELECT status||' '||ergebnis FROM aktionen WHERE "
                     "werkzeug='desktop.save_document'"),
              "failed {\"fehler\":\"Der Editor ist nicht bereit.\"}");
    // The function returns the error and leaves the job as it was; closing the job is up to its
    // caller.
    EXPECT_EQ(a.status(), "laeuft");
    // With no services at all the request already stops at the document, before an action is
    // recorded.
    auto ohne = protokollanfrage_bearbeiten(a.db, {}, 1, {{"text", "Speichere das Log"}}, 10);
    ASSERT_FALSE(ohne);
    EXPECT_EQ(ohne.error().text, kNochNichtVerfuegbar);
}

// The export through the real creation: the paper lies in the topic archive as Markdown with
// the journal as its section, whatever then becomes of the save request.
TEST(Protokollanfrage, ExportLegtDieUnterlageAb) {
    // The desktop service is left empty on purpose: the document is stored first, then the save
    // request fails as not available, and the checks below find the paper still there.
    Auftrag a;
    Protokollwerkzeuge w{.arbeitsdokument_erstellen = [](MitarbeiterDb& db, const json& d) {
        return arbeitsunterlage_anlegen(db.verbindung, db.gespraech, d);
    }};
    auto r =
        protokollanfrage_bearbeiten(a.db, w, 1, {{"text", "Exportiere das Arbeitsprotokoll"}}, 10);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, kNochNichtVerfuegbar);
    EXPECT_EQ(a.text("SELECT name||' '||quelle FROM arbeitsdokumente"),
              "Belegtes Aktionsprotokoll.md {\"art\":\"erstellt\",\"entwurf\":true}");
    const auto text = a.text("SELECT text FROM arbeitsdokumente");
    EXPECT_TRUE(
        text.starts_with("# Belegtes Aktionsprotokoll\n\n## Protokollierte Arbeitsschritte\n\n"))
        << text;
    // This heading stems from the mail action of job 2, though job 1 asked: the journal reaches
    // beyond the asking job.
    EXPECT_NE(text.find("### E-Mail zum Versand übergeben"), std::string::npos) << text;
}

}  // namespace
}  // namespace kelvo::mitarbeiter
