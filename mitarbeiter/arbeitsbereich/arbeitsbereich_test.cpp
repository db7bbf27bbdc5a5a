/*
 * Checks the workspace tools against a real store: the unread-mail list, the capability report,
 * the card definitions and the table of bodies. One fixture writes mails into a test directory and
 * reads them back through the tool, so what a test sees has passed through the database. A second
 * fixture builds on it, opens a core in the same directory and asks for the report, by dispatch or
 * directly. Messages are compared word for word, so a changed text in a tool needs a change here.
 */
#include "mitarbeiter/arbeitsbereich/arbeitsbereich.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/anbindungen/ablage.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/arbeitsbereich/ungelesen.hpp"
#include "mitarbeiter/mail/test_mail.hpp"
#include "mitarbeiter/speicher/testdata/test_mitarbeiter.hpp"
#include "mitarbeiter/werkzeuge/testdata/test_koerper.hpp"
#include "mitarbeiter/werkzeuge/testdata/test_werkzeuge.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;

constexpr std::int64_t kStunde = 3'600'000;
// 2025-03-10 00:00 and 2025-03-17 00:00 in Berlin (UTC+1).
const std::int64_t kVon = *core::iso_zeit_zu_ms("2025-03-09T23:00:00Z");
const std::int64_t kBis = *core::iso_zeit_zu_ms("2025-03-16T23:00:00Z");

// tarvex.db with account "a" (inbox and the four skipped roles) and account "b".
struct Postfach : ::testing::Test {
    // Must stay ahead of the store and betrieb: both are initialised from its path, and members
    // are built in order of declaration.
    platform::test::Testordner ordner;
    store::Store s = [this] {
        auto st = store::store_open_in_data_dir(ordner.pfad());
        EXPECT_TRUE(st);
        // The folder "inbox-b" belongs to account "b", so a test can ask account "a" for a folder
        // that is not its own. "projekt" has a role that the list does not skip.
        store::test::sql(
            *st,
            "INSERT INTO accounts VALUES ('a','A','a@x.de','imap'),('b','B','b@x.de','imap');"
            "INSERT INTO folders(id,account,name,role) VALUES "
            "('inbox','a','Posteingang','inbox'),('gesendet','a','Gesendet','sent'),"
            "('entwuerfe','a','Entwürfe','drafts'),('papierkorb','a','Papierkorb','trash'),"
            "('spam','a','Spam','junk'),('projekt','a','Projekt','other'),"
            "('inbox-b','b','Posteingang','inbox')");
        return std::move(*st);
    }();
    app::Betrieb betrieb = test::leserbetrieb(ordner.pfad());

    // Stores a mail of account "a" and returns the record, so a test can change fields and store
    // it again under the same id. The parameter ordner is a folder id and hides the member of that
    // name.
    core::Message mail(const std::string& id, std::int64_t zeit,
                       const std::string& ordner = "inbox", bool gelesen = false) {
        auto m = store::test::nachricht(id, zeit, ordner, "a");
        m.is_read = gelesen;
        EXPECT_TRUE(store::store_upsert_message(s, m));
        return m;
    }
    // Calls the tool with a valid week, changed by zusatz. update() replaces equal keys and keeps
    // a null as a value, so a test can pass an explicit null but cannot remove a default argument.
    Ergebnis<json> lesen(json zusatz = json::object()) {
        json a{{"account", "a"},
               {"timeZone", "Europe/Berlin"},
               {"fromLocal", "2025-03-10"},
               {"toLocal", "2025-03-17"}};
        a.update(zusatz);
        return ungelesene_mails_lesen(betrieb, a);
    }
    static std::vector<std::string> ids(const json& r) {
        std::vector<std::string> v;
        for (const auto& m : r["messages"]) v.push_back(m["id"].get<std::string>());
        return v;
    }
};

// The offset counts scanned rows, not hits. Page one takes 20 rows, m24 down to m5, and names 20
// as the next offset. Page two takes m4 to m0 and then meets the older mail: six rows scanned for
// five hits.
TEST_F(Postfach, SeitenweiseBisZumEnde) {
    // 25 unread in the period, newest first m24 … m0, and one older mail behind them.
    for (int i = 0; i < 25; ++i) mail("m" + std::to_string(i), kVon + kStunde * (i + 1));
    mail("alt", kVon - 1);
    auto r = lesen({{"limit", 20}});
    ASSERT_TRUE(r) << r.error().text;
    ASSERT_EQ((*r)["messages"].size(), 20U);
    EXPECT_EQ((*r)["messages"][0]["id"], "m24");
    EXPECT_EQ((*r)["messages"][19]["id"], "m5");
    EXPECT_EQ((*r)["localSelectionComplete"], false);
    EXPECT_EQ((*r)["nextOffset"], 20);
    EXPECT_EQ((*r)["scanned"], 20);
    // The total ignores the period, so the older mail counts too: 25 + 1.
    EXPECT_EQ((*r)["localFolderTotal"], 26);
    EXPECT_EQ((*r)["fromMs"], kVon);
    EXPECT_EQ((*r)["toMs"], kBis);
    EXPECT_EQ((*r)["source"], "local_synchronized_mail");
    EXPECT_EQ((*r)["serverCoverageVerified"], false);

    r = lesen({{"limit", 20}, {"offset", 20}});
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(ids(*r), (std::vector<std::string>{"m4", "m3", "m2", "m1", "m0"}));
    EXPECT_EQ((*r)["localSelectionComplete"], true);
    EXPECT_EQ((*r)["nextOffset"], nullptr);
    EXPECT_EQ((*r)["scanned"], 6);  // the older mail ends the scan
}

// Eight mails, of which two survive. Those near the end of the period are one millisecond apart,
// which fixes their newest-first order.
TEST_F(Postfach, OrdnerRollenGrenzenUndGelesenes) {
    mail("ende", kBis);  // at the end: outside
    mail("gesendet", kBis - 1, "gesendet");
    mail("entwurf", kBis - 2, "entwuerfe");
    mail("papierkorb", kBis - 3, "papierkorb");
    mail("spam", kBis - 4, "spam");
    mail("gelesen", kBis - 5, "inbox", true);
    mail("projekt", kBis - 6, "projekt");
    mail("anfang", kVon);  // at the start: inside
    auto r = lesen();
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(ids(*r), (std::vector<std::string>{"projekt", "anfang"}));
    // Rows that are left out still count as scanned.
    EXPECT_EQ((*r)["scanned"], 8);
    EXPECT_EQ((*r)["localSelectionComplete"], true);
    // A skipped role given as the folder is listed.
    r = lesen({{"folderId", "gesendet"}});
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ(ids(*r), (std::vector<std::string>{"gesendet"}));
    EXPECT_EQ((*r)["localFolderTotal"], 1);

    // Rows with two faults pin the order of the checks: time zone, account, folder, offset, limit.
    // For the offset, 3.0 and 2^64 - 1 are refused as no whole number, while -1 and 2^32 are whole
    // numbers outside the range and get the other text. A folder id of the wrong kind is not
    // complained about before the offset is checked.
    const struct {
        json zusatz;
        const char* erwartet;
    } fehler[] = {
        {{{"folderId", ""}}, "Dieser Ordner gehört nicht zum angegebenen Postfach."},
        {{{"folderId", "inbox-b"}}, "Dieser Ordner gehört nicht zum angegebenen Postfach."},
        {{{"account", "A"}}, "Dieses Postfach ist nicht eingerichtet."},
        {{{"account", ""}}, "Das Feld „account“ fehlt."},
        {{{"limit", 0}}, "„limit“ muss zwischen 1 und 50 liegen."},
        {{{"offset", 3.0}}, "„offset“ muss eine ganze Zahl sein."},
        {{{"timeZone", "europe/berlin"}}, "Unbekannte IANA-Zeitzone."},
        // Wrong kinds and nulls, and which of two bad arguments is named first.
        {{{"account", nullptr}, {"timeZone", 5}}, "Das Feld „timeZone“ fehlt."},
        {{{"account", 5}}, "Das Feld „account“ fehlt."},
        {{{"account", " a "}}, "Dieses Postfach ist nicht eingerichtet."},  // kept as written
        {{{"account", " \t"}, {"offset", 3.0}}, "Das Feld „account“ fehlt."},
        {{{"account", "A"}, {"offset", 3.0}}, "Dieses Postfach ist nicht eingerichtet."},
        {{{"folderId", "inbox-b"}, {"limit", 0}},
         "Dieser Ordner gehört nicht zum angegebenen Postfach."},
        {{{"folderId", 5}, {"offset", "3"}}, "„offset“ muss eine ganze Zahl sein."},
        {{{"offset", nullptr}}, "„offset“ muss eine ganze Zahl sein."},
        {{{"offset", 18446744073709551615ULL}}, "„offset“ muss eine ganze Zahl sein."},
        {{{"offset", -1}, {"limit", 0}}, "„offset“ muss zwischen 0 und 4294967295 liegen."},
        {{{"offset", 4294967296LL}}, "„offset“ muss zwischen 0 und 4294967295 liegen."},
        {{{"limit", 51}}, "„limit“ muss zwischen 1 und 50 liegen."},
        {{{"limit", "5"}}, "„limit“ muss eine ganze Zahl sein."},
    };
    for (const auto& f : fehler) {
        auto e = lesen(f.zusatz);
        ASSERT_FALSE(e) << f.zusatz;
        EXPECT_EQ(e.error().text, f.erwartet) << f.zusatz;
    }
}

TEST_F(Postfach, NachrichtMitFristLangemTextUndAnhang) {
    // Both mails are stored twice under one id, first by mail() and then with the extra fields.
    // The list must still have two entries, so the second write has to replace the first.
    auto m = mail("aufgabe", kVon + kStunde);
    m.anlass = core::anlass::Aufgabe{kBis + 5};
    // One character over the limit of 120,000. Each umlaut takes two bytes in UTF-8, so a cut at
    // 120,000 bytes would split the ä that the expected text ends with.
    m.body_text = std::string(119'999, 'x') + "äö";  // 120,001 characters
    m.is_flagged = true;
    ASSERT_TRUE(store::store_upsert_message(s, m));
    auto t = mail("termin", kVon + 2 * kStunde);
    // The start of an appointment is not a due date, so dueAtMs stays null for this mail.
    t.anlass = core::anlass::Termin{.start = kBis};
    ASSERT_TRUE(store::store_upsert_message(s, t));
    auto r = lesen();
    ASSERT_TRUE(r) << r.error().text;
    ASSERT_EQ((*r)["messages"].size(), 2U);
    const auto& termin = (*r)["messages"][0];
    EXPECT_EQ(termin["dueAtMs"], nullptr);
    EXPECT_EQ(termin["urgencyEvidence"], "read_message_context");
    EXPECT_EQ(termin["bodyComplete"], true);
    EXPECT_EQ(termin["text"], "Text von termin");
    const auto& aufgabe = (*r)["messages"][1];
    EXPECT_EQ(aufgabe["dueAtMs"], kBis + 5);
    EXPECT_EQ(aufgabe["urgencyEvidence"], "explicit_task_due_date");
    EXPECT_EQ(aufgabe["bodyComplete"], false);
    EXPECT_EQ(aufgabe["text"].get<std::string>(), std::string(119'999, 'x') + "ä");
    EXPECT_EQ(aufgabe["flagged"], true);
    EXPECT_EQ(aufgabe["from"], "absender@x.de");
    EXPECT_EQ(aufgabe["folderId"], "inbox");
    EXPECT_EQ(aufgabe["account"], "a");
    EXPECT_EQ(aufgabe["receivedAtMs"], kVon + kStunde);
    EXPECT_TRUE(aufgabe["attachments"].is_array());
}

TEST_F(Postfach, LeeresUndAlterndesPostfach) {
    auto r = lesen();
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ((*r)["localFolderTotal"], 0);
    EXPECT_EQ((*r)["scanned"], 0);
    EXPECT_EQ((*r)["localSelectionComplete"], true);
    // Both mails lie before the period. The scan runs newest first, so the first row older than
    // the start proves that nothing behind it can match, and the second is not scanned.
    mail("alt", kVon - 1);
    mail("aelter", kVon - 2);
    r = lesen();
    EXPECT_TRUE((*r)["messages"].empty());
    EXPECT_EQ((*r)["scanned"], 1);
    EXPECT_EQ((*r)["localSelectionComplete"], true);
    EXPECT_EQ((*r)["nextOffset"], nullptr);
}

// More than 10,000 read mails newer than the period: the scan stops after 10,000 rows.
TEST_F(Postfach, ZehntausendZeilenJeAufruf) {
    // One transaction spares a commit per row. The mails are read and lie at or after the
    // exclusive end, so none is listed and none ends the scan early.
    std::string sql = "BEGIN;";
    for (int i = 0; i < 10'050; ++i)
        sql +=
            "INSERT INTO messages(id,account,folder,thread,from_email,subject,received_at,"
            "is_read) VALUES ('n" +
            std::to_string(i) + "','a','inbox','t','x@x.de','s'," + std::to_string(kBis + i) +
            ",1);";
    store::test::sql(s, sql + "COMMIT;");
    // Seven rows are skipped and 10,043 remain, more than one call scans. The next offset is 7 +
    // 10,000, so a caller can go on even after a page without messages.
    auto r = lesen({{"offset", 7}});
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_TRUE((*r)["messages"].empty());
    EXPECT_EQ((*r)["scanned"], 10'000);
    EXPECT_EQ((*r)["nextOffset"], 10'007);
    EXPECT_EQ((*r)["localSelectionComplete"], false);
}

// Adds an open core and the tool environment to the mailbox. SetUp fills u last, because the
// environment is given betrieb once its core is set.
struct Faehigkeiten : Postfach {
    // Every family's cards, as the registry of this build names them.
    const Werkzeugregister werkzeuge = test::vollregister();
    std::optional<Werkzeugumgebung> u;
    void SetUp() override {
        auto k = app::kern_oeffnen(ordner.pfad());
        ASSERT_TRUE(k) << k.error().text();
        betrieb.kern =
            std::make_shared<core::Gesperrt<app::Kernzustand>>(std::in_place, std::move(*k));
        u.emplace(Werkzeugumgebung{
            .betrieb = betrieb, .werkzeuge = werkzeuge, .editor = {.grund = "Editor fehlt."}});
    }
};

// Takes three reports: with a free core, with the core held elsewhere and with a poisoned one. The
// last two must succeed and say busy, since a missing core state is no reason to withhold the
// rest.
TEST_F(Faehigkeiten, BerichtMitUndOhneKern) {
    auto r = arbeitsbereich_werkzeug_ausfuehren(*u, "workspace.capabilities", json::object());
    ASSERT_TRUE(r) << r.error().text;
    EXPECT_EQ((*r)["accounts"]["externeVerfuegbarkeit"],
              "Gemeinsame Prüfung eingerichteter EWS-Planungskalender; sonst unbekannt. Keine "
              "allgemeine Fremdkalenderabfrage.");
    EXPECT_TRUE((*r)["accounts"].contains("postfaecher"));
    EXPECT_EQ((*r)["integrations"], json::array());  // no anbindungen.json
    EXPECT_EQ((*r)["office"],
              (json{{"available", false}, {"id", "euro-office"}, {"reason", "Editor fehlt."}}));
    EXPECT_EQ((*r)["liveConnectivityVerified"], false);
    const json namen = (*r)["registeredTools"];
    for (const char* n : {"workspace.capabilities", "workspace.unread_mail", "dokumente.liste"})
        EXPECT_NE(std::find(namen.begin(), namen.end(), n), namen.end()) << n;

    {
        // A sync pass holds the core: the busy object, and the rest of the report.
        test::Kernhalter halter(*betrieb.kern);
        u->editor = {.geladen = Editorstand::Geladen{"Euro-Office", "9.1.0"}};
        r = arbeitsbereich_werkzeug_ausfuehren(*u, "workspace.capabilities", json::object());
    }
    ASSERT_TRUE(r) << r.error().text;
    // Compared as serialised text, so the keys and the exact wording both count.
    EXPECT_EQ(
        (*r)["accounts"].dump(),
        R"({"externeVerfuegbarkeit":"Gemeinsame Prüfung eingerichteter EWS-Planungskalender; sonst unbekannt. Keine allgemeine Fremdkalenderabfrage.","liveErreichbarkeitGeprueft":false,"note":"Kontofähigkeiten sind während des laufenden Abgleichs gerade nicht lesbar; vorhandene Verbindungen bleiben unbekannt, nicht fehlend.","status":"busy"})");
    EXPECT_EQ((*r)["runtime"].dump(),
              R"({"alwaysOnServer":false,"mode":"local","requiresRunningApplication":true})");
    EXPECT_EQ((*r)["office"], (json{{"available", true},
                                    {"id", "euro-office"},
                                    {"liveSessionRequired", true},
                                    {"name", "Euro-Office"},
                                    {"version", "9.1.0"}}));
    EXPECT_EQ((*r)["registeredTools"], namen);

    // A poisoned core is busy too.
    (*betrieb.kern->sperren()).vergiften();
    r = arbeitsbereich_werkzeug_ausfuehren(*u, "workspace.capabilities", json::object());
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["accounts"]["status"], "busy");

    // Names are matched with their case, so the capital W makes this an unknown tool.
    EXPECT_EQ(arbeitsbereich_werkzeug_ausfuehren(*u, "Workspace.capabilities", json::object())
                  .error()
                  .text,
              "Unbekanntes Arbeitsplatzwerkzeug.");
}

TEST_F(Faehigkeiten, Anbindungen) {
    const auto verbindung = [](std::string kennung, std::string name, app::Art art, bool aktiv,
                               std::vector<std::pair<std::string, bool>> werkzeuge) {
        app::Verbindung v;
        v.kennung = std::move(kennung);
        v.name = std::move(name);
        v.art = art;
        v.basisUrl = "https://crm.example.test/api";
        v.aktiv = aktiv;
        for (auto& [k, an] : werkzeuge) {
            app::Werkzeug w;
            w.kennung = k;
            w.beschreibung = "Werkzeug " + k;
            w.aktiv = an;
            v.werkzeuge.push_back(std::move(w));
        }
        return v;
    };
    // One active connection with an active and an inactive tool, one inactive connection whose
    // tools are all active, and one active connection without an active tool.
    app::Konfiguration k;
    k.verbindungen = {
        verbindung("crm1", "CRM", app::Art::crm, true, {{"suche", true}, {"anlegen", false}}),
        verbindung("wiki", "Wiki", app::Art::rag, false, {{"a", true}, {"b", true}, {"c", true}}),
        verbindung("netz", "Netz", app::Art::sonstige, true, {{"x", false}})};
    auto gespeichert = app::anbindungen_speichern(ordner.pfad(), k);
    ASSERT_TRUE(gespeichert) << gespeichert.error();
    auto r = arbeitsplatz_faehigkeiten(*u);
    ASSERT_TRUE(r) << r.error().text;
    // An inactive connection stays in the list, but its tools are withheld even if they are active
    // themselves. A tool's name joins both ids: crm1 and suche give anbindung.crm1.suche.
    EXPECT_EQ(
        (*r)["integrations"],
        json::parse(R"([{"enabled":true,"kind":"crm","name":"CRM","tools":["anbindung.crm1.suche"]},
                              {"enabled":false,"kind":"rag","name":"Wiki","tools":[]},
                              {"enabled":true,"kind":"sonstige","name":"Netz","tools":[]}])"));
    // The temporary stream closes at the end of this statement, so the broken text is written
    // before the next call. A file that cannot be parsed fails the whole report, while a missing
    // one gives an empty list.
    std::ofstream(ordner.pfad() / "anbindungen.json") << "{kaputt";
    EXPECT_FALSE(arbeitsplatz_faehigkeiten(*u));

    // Entries whose name is a number or missing are passed over without an error, and a catalogue
    // that is no array gives an empty list.
    EXPECT_EQ(
        registrierte_werkzeugnamen(json::parse(R"([{"name":"a"},{"name":5},{},{"name":"b"}])")),
        (json{"a", "b"}));
    EXPECT_EQ(registrierte_werkzeugnamen(json::object()), json::array());
}

TEST(Arbeitsbereichwerkzeuge, DefinitionenInKatalogfolge) {
    const auto d = arbeitsbereich_werkzeugdefinitionen();
    ASSERT_EQ(d.size(), 4U);
    const char* namen[] = {"workspace.capabilities", "workspace.calendar_sources",
                           "workspace.find_meeting_times", "workspace.unread_mail"};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(d[i]["name"], namen[i]);
        EXPECT_EQ(d[i].size(), 3U);
        EXPECT_EQ(d[i]["schema"]["additionalProperties"], false);
    }
    EXPECT_FALSE(d[0]["schema"].contains("required"));
    // The working hours, weekdays, stepMinutes and limit are not required, as the finder has
    // defaults for them.
    EXPECT_EQ(d[2]["schema"]["required"],
              (json{"calendarIds", "fromLocal", "toLocal", "timeZone", "durationMinutes"}));
    EXPECT_EQ(d[3]["schema"]["required"], (json{"account", "fromLocal", "toLocal", "timeZone"}));
}

// Each workspace card has exactly one body here.
TEST(Arbeitsbereich, JedeKarteHatIhrenKoerper) {
    test::koerper_gehoeren_den_karten(Weg::Arbeitsbereich, arbeitsplatzkoerper());
}

}  // namespace
}  // namespace kelvo::mitarbeiter
