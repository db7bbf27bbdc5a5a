/*
 * Exercises the memory commands through the dispatcher against a real data folder, checking the
 * returned JSON, the stored revision and the booked usage. The first fixture covers argument and
 * window refusals, the revision rules, paging, section locks, topics and the state view. The
 * second adds an opened core and a scripted embedding server, so that the search can run by
 * meaning and then fall back to words. Within a test the calls build on each other: an accepted
 * change raises the revision that the next call has to name.
 */
#include "shell/mitarbeiter/gedaechtnisbefehle.hpp"

#include <gtest/gtest.h>

#include "agent/einbett_testserver.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "mitarbeiter/arbeit/einstellungen_speichern.hpp"
#include "mitarbeiter/gedaechtnissuche/gedaechtnissuche.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/gedaechtnispflege.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "shell/mitarbeiter/mitarbeiterbefehle.hpp"
#include "shell/testdata/befehlsaufruf.hpp"
#include "store/store.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::shell {
namespace {

using platform::Antwortart;

class Gedaechtnisbefehle : public test::Befehlsumgebung {
  protected:
    void SetUp() override { aufbauen(&gedaechtnisbefehle_eintragen); }
    // Opens the database on each call and so sees what the commands have just written. Opening
    // also creates mitarbeiter.db, which is why the window test, asserting that the file is
    // absent, must not use this helper. Both results are dereferenced unchecked; a failed open
    // would end the test here.
    std::int64_t revision() {
        auto db = mitarbeiter::mitarbeiter_db_oeffnen(ordner_);
        return *kontext::gedaechtnis_revision_lesen(db->verbindung);
    }
};

// Arguments first, then the window; nothing is opened before both passed.
TEST_F(Gedaechtnisbefehle, ArgumenteVorFensterUndNurAusDenMitarbeiterfenstern) {
    const std::string fenster = core::json::quote(kNurMitarbeiterfenster);
    // One row is one call. schluessel is read just for argument refusals and stays empty for
    // window refusals.
    struct Fall {
        const char* befehl;
        const char* argumente;
        const char* label;
        bool fensterfehler;  // else an argument refusal naming the key
        const char* schluessel;
    };
    // "Main" and "kel-chat-2" are near misses of the accepted labels and show that the comparison
    // is exact. The rows with bad arguments sent from "editor" are wrong in both ways; the
    // argument refusal they expect fixes the order of the two checks. The same kind of row sent
    // from "main" tests the argument alone.
    const Fall faelle[] = {
        {"agent_aufbewahrung_einstellen",
         R"({"gespraech":1,"revision":0,"regel":{"aktiv":true,"tage":30}})", "Main", true, ""},
        {"agent_gedaechtnis_pflegen",
         R"({"gespraech":1,"revision":0,"befehl":{"art":"index_leeren"}})", "kel-chat-2", true, ""},
        {"agent_bereinigung_vorschau", R"({"gespraech":1})", "editor", true, ""},
        {"agent_erinnerung_pruefen", R"({"gespraech":1,"id":1})", "bearbeiten-1", true, ""},
        {"agent_aufbewahrung_einstellen",
         R"({"gespraech":1.5,"revision":0,"regel":{"aktiv":true,"tage":30}})", "editor", false,
         "gespraech"},
        {"agent_aufbewahrung_einstellen",
         R"({"gespraech":"7","revision":0,"regel":{"aktiv":true,"tage":30}})", "main", false,
         "gespraech"},
        {"agent_aufbewahrung_einstellen",
         R"({"gespraech":1,"revision":0,"regel":{"aktiv":true,"tage":-1}})", "main", false,
         "regel"},
        {"agent_aufbewahrung_einstellen",
         R"({"gespraech":1,"revision":0,"regel":{"aktiv":true,"tage":1.5}})", "main", false,
         "regel"},
        {"agent_aufbewahrung_einstellen",
         R"({"gespraech":1,"revision":0,"regel":{"aktiv":true,"tage":3,"x":1}})", "main", false,
         "regel"},
        {"agent_gedaechtnis_pflegen",
         R"({"gespraech":1,"revision":0,"befehl":{"art":"Einordnen"}})", "editor", false, "befehl"},
        {"agent_gedaechtnis_pflegen",
         R"({"gespraech":1,"revision":0,"befehl":{"art":"rueckgaengig","id":1,"titel":"x"}})",
         "main", false, "befehl"},
        {"agent_bereinigung_vorschau", R"({"gespraech":1,"vollstaendig":1})", "main", false,
         "vollstaendig"},
        {"agent_gedaechtnis_lesen", R"({"gespraech":1,"nachricht":1,"start":0})",
         "computer-session", true, ""},
        {"agent_erinnerung_verlauf", R"({"gespraech":1,"id":1})", "compose-1", true, ""},
        {"agent_erinnerung_entscheiden",
         R"({"gespraech":1,"id":1,"erwartet":1,"revision":0,"version":1,"sperren":false})", "Main",
         true, ""},
        {"agent_abschnitt_sperren", R"({"id":1,"gesperrt":true})", "editor", true, ""},
        {"agent_thema_verbinden", R"({"gespraech":1,"thema":2})", "kel-chat-2", true, ""},
        {"agent_gedaechtnis_lesen", R"({"gespraech":1,"nachricht":1,"start":-1})", "editor", false,
         "start"},
        {"agent_gedaechtnis_lesen", R"({"gespraech":1,"nachricht":1,"start":1.5})", "main", false,
         "start"},
        {"agent_gedaechtnis_lesen", R"({"gespraech":1,"nachricht":1})", "main", false, "start"},
        {"agent_erinnerung_entscheiden",
         R"({"gespraech":1,"id":1,"erwartet":1,"revision":0,"version":1,"sperren":1})", "main",
         false, "sperren"},
        {"agent_abschnitt_sperren", R"({"id":"1","gesperrt":true})", "main", false, "id"},
        {"agent_thema_verbinden", R"({"gespraech":1})", "main", false, "thema"},
        {"agent_gedaechtnis_stand", R"({"gespraech":1})", "compose-1", true, ""},
        {"agent_gedaechtnis_stand", R"({"gespraech":"1"})", "main", false, "gespraech"},
    };
    for (const auto& f : faelle) {
        const auto r = rufen(f.befehl, f.argumente, f.label);
        EXPECT_EQ(r.art, Antwortart::fehler) << f.befehl << f.argumente;
        if (f.fensterfehler) {
            EXPECT_EQ(r.json, fenster) << f.befehl;
        } else {
            // Ruling out the window text is what proves the order for the "editor" rows. The key
            // must also appear in the message, so the page can tell which argument was refused.
            EXPECT_NE(r.json, fenster) << f.befehl << f.argumente;
            EXPECT_NE(r.json.find(f.schluessel), std::string::npos) << r.json;
        }
    }
    // Holds for the whole table: neither kind of refusal got as far as opening the store.
    EXPECT_FALSE(std::filesystem::exists(ordner_ / "mitarbeiter.db"));
}

TEST_F(Gedaechtnisbefehle, AufbewahrungUndPflegeUeberDieSeite) {
    // The starting revision is read rather than assumed; r0 - 1 below stands for an outdated page
    // and r0 for a current one.
    const auto r0 = revision();
    auto r = rufen("agent_aufbewahrung_einstellen", R"({"gespraech":1,"revision":)" +
                                                        std::to_string(r0 - 1) +
                                                        R"(,"regel":{"aktiv":true,"tage":0}})");
    // Both the 0 days and the revision are wrong here, and the range text wins, so the range is
    // checked before the revision. The next call repeats the old revision with 30 days and gets
    // the revision text.
    EXPECT_EQ(r.json, core::json::quote("Aufbewahrung: 1 bis 36.500 Tage wählen."));
    r = rufen("agent_aufbewahrung_einstellen", R"({"gespraech":1,"revision":)" +
                                                   std::to_string(r0 - 1) +
                                                   R"(,"regel":{"aktiv":true,"tage":30}})");
    EXPECT_EQ(r.json, core::json::quote("Gedächtnis wurde geändert. Bitte neu laden."));
    r = rufen("agent_aufbewahrung_einstellen",
              R"({"gespraech":1,"revision":)" + std::to_string(r0) +
                  R"(,"regel":{"aktiv":true,"tage":30}})",
              "kel-chat");
    EXPECT_EQ(r.art, Antwortart::erfolg) << r.json;
    // A command without a result answers with the JSON value null. The accepted change raises the
    // revision by exactly one.
    EXPECT_EQ(r.json, "null");
    EXPECT_EQ(revision(), r0 + 1);
    r = rufen("agent_gedaechtnis_pflegen", R"({"gespraech":1,"revision":)" + std::to_string(r0) +
                                               R"(,"befehl":{"art":"index_leeren"}})");
    // r0 was current a moment ago and is outdated by the change above, so maintenance shares its
    // revision counter with the retention rule.
    EXPECT_EQ(r.json, core::json::quote(kontext::kPflegeRevisionAlt));
    r = rufen("agent_gedaechtnis_pflegen",
              R"({"gespraech":1,"revision":)" + std::to_string(r0 + 1) +
                  R"(,"befehl":{"art":"umbenennen","faden":9,"titel":"x"}})");
    // The revision is right this time, so the call gets as far as looking for thread 9, which this
    // fresh store does not have.
    EXPECT_EQ(r.json, core::json::quote("Themenfaden gehört nicht zum aktiven Gesprächsbereich."));
    r = rufen("agent_gedaechtnis_pflegen", R"({"gespraech":1,"revision":)" +
                                               std::to_string(r0 + 1) +
                                               R"(,"befehl":{"art":"index_leeren","egal":1}})");
    // The unknown member "egal" is tolerated for index_leeren, whereas the table above expects a
    // refusal for a surplus titel with rueckgaengig and a surplus x in the rule.
    EXPECT_EQ(r.json, "null");
    r = rufen("agent_bereinigung_vorschau", R"({"gespraech":42})");
    EXPECT_EQ(r.json, core::json::quote("Dieses Gespräch ist nicht vorhanden."));
    // An explicit null counts like a missing key, and the answer reports the resulting false. The
    // length check covers the marke without fixing its content.
    r = rufen("agent_bereinigung_vorschau", R"({"gespraech":1,"vollstaendig":null})");
    ASSERT_EQ(r.art, Antwortart::erfolg) << r.json;
    const auto vorschau = nlohmann::json::parse(r.json);
    EXPECT_EQ(vorschau["vollstaendig"], false);
    EXPECT_EQ(vorschau["marke"].get<std::string>().size(), 64u);
}

// Reading, history, decisions, sections and topics through the page's commands.
TEST_F(Gedaechtnisbefehle, LesenVerlaufEntscheidenSperrenVerbinden) {
    {
        auto db = mitarbeiter::mitarbeiter_db_oeffnen(ordner_);
        ASSERT_TRUE(db);
        // The first message is long enough to need several reads, the second holds the word
        // searched for later. Sections 4 and 5 differ in one point: 5 is also listed in
        // gedaechtnis_entfernt and must therefore stay locked.
        ASSERT_TRUE(mitarbeiter::nachricht_einfuegen(*db, "nutzer", std::string(7000, 'a'), 1));
        ASSERT_TRUE(mitarbeiter::nachricht_einfuegen(*db, "nutzer", "Die Lieferung kommt", 2));
        ASSERT_TRUE(db->verbindung.stapel(
            "INSERT INTO gedaechtnis_abschnitte(id,gespraech,von,bis,inhalt,quelle_hash,modell,"
            "zeit) VALUES(4,1,1,1,'{}','','',0),(5,1,2,2,'{}','','',0);"
            "INSERT INTO gedaechtnis_entfernt VALUES('abschnitt',5)"));
    }
    std::vector<nlohmann::json> weiter;
    // Follows weiterAb until it is null. For 7000 characters the starts are 0, 3000 and 6000, so
    // the third read delivers the last 1000 and ends the loop. The closing null is stored too,
    // which gives the three expected entries. A failed read leaves the test at once instead of
    // repeating.
    for (nlohmann::json start = 0; !start.is_null();) {
        const auto r =
            rufen("agent_gedaechtnis_lesen",
                  nlohmann::json{{"gespraech", 1}, {"nachricht", 1}, {"start", start}}.dump(),
                  "kel-chat");
        ASSERT_EQ(r.art, Antwortart::erfolg) << r.json;
        start = nlohmann::json::parse(r.json)["weiterAb"];
        weiter.push_back(start);
    }
    EXPECT_EQ(weiter, (std::vector<nlohmann::json>{3000, 6000, nullptr}));
    const std::string fehlt = core::json::quote("Dieses Gespräch ist nicht vorhanden.");
    EXPECT_EQ(rufen("agent_gedaechtnis_lesen", R"({"gespraech":9,"nachricht":1,"start":0})").json,
              fehlt);
    EXPECT_EQ(rufen("agent_erinnerung_verlauf", R"({"gespraech":9,"id":1})").json, fehlt);
    // The conversation exists but memory 1 does not, and the answer is the same text that speaks
    // of the topic.
    EXPECT_EQ(rufen("agent_erinnerung_verlauf", R"({"gespraech":1,"id":1})").json,
              core::json::quote("Erinnerung gehört nicht zum aktuellen Thema."));
    // The revision sent is one too high, so a number from ahead is refused just like an old one.
    // Memory 1 does not exist either; the revision text shows which of the two is checked first.
    const auto r0 = revision();
    EXPECT_EQ(rufen("agent_erinnerung_entscheiden",
                    R"({"gespraech":1,"id":1,"erwartet":1,"revision":)" + std::to_string(r0 + 1) +
                        R"(,"version":1,"sperren":false})")
                  .json,
              core::json::quote(
                  "Gedächtnis wurde inzwischen geändert. Bitte neu laden und erneut prüfen."));
    // A section of any conversation; a `gespraech` member is not read.
    EXPECT_EQ(rufen("agent_abschnitt_sperren", R"({"id":4,"gesperrt":true,"gespraech":9})").json,
              "null");
    EXPECT_EQ(rufen("agent_abschnitt_sperren", R"({"id":5,"gesperrt":false})").json,
              core::json::quote(
                  "Dieser Abschnitt wurde bereinigt und kann nicht wieder aktiviert werden."));
    // One step for two calls: locking section 4 counted, the refused unlocking of section 5 did
    // not.
    EXPECT_EQ(revision(), r0 + 1);
    EXPECT_EQ(rufen("agent_thema_verbinden", R"({"gespraech":1,"thema":99})").json,
              core::json::quote("Thema nicht gefunden."));
    EXPECT_EQ(rufen("agent_thema_verbinden", R"({"gespraech":9,"thema":1})").json, fehlt);
    // Neither the unknown topic nor the unknown conversation moved the revision, so a refused link
    // leaves no trace in it.
    EXPECT_EQ(revision(), r0 + 1);

    EXPECT_EQ(rufen("agent_gedaechtnis_suchen", R"({"gespraech":9,"frage":"aaaa"})").json, fehlt);
    // Two characters are one short of the minimum of three named in the text.
    EXPECT_EQ(rufen("agent_gedaechtnis_suchen", R"({"gespraech":1,"frage":"ab"})").json,
              core::json::quote("Suchfrage bitte mit 3–2.000 Zeichen angeben."));
    // A question of the wrong type from a foreign window: once more the argument is judged before
    // the window.
    EXPECT_NE(rufen("agent_gedaechtnis_suchen", R"({"gespraech":1,"frage":7})", "editor").json,
              core::json::quote(kNurMitarbeiterfenster));
    // The spaces around the word do not prevent the hit. One of the two stored messages contains
    // it, hence a single entry in originale. With no embedding model set, the answer falls back to
    // words and says why.
    const auto r = rufen("agent_gedaechtnis_suchen", R"({"gespraech":1,"frage":" Lieferung "})");
    ASSERT_EQ(r.art, Antwortart::erfolg) << r.json;
    const auto j = nlohmann::json::parse(r.json);
    EXPECT_EQ(j["modus"], "wortsuche");
    EXPECT_EQ(j["suchHinweis"],
              "Bedeutungssuche benötigt ein Einbettungsmodell unter KI-Einstellungen. Vorhandene "
              "Wortsuche wird verwendet.");
    EXPECT_EQ(j["originale"].size(), 1u);
}

// The state view has its eight pieces; a topic change empties the context state.
TEST_F(Gedaechtnisbefehle, StandMitAllenTeilen) {
    {
        auto db = mitarbeiter::mitarbeiter_db_oeffnen(ordner_);
        ASSERT_TRUE(db);
        // The second conversation brings a second topic, which the size check and the later link
        // to topic 2 rely on. The meta key ends in the id of the conversation whose context state
        // it holds.
        ASSERT_TRUE(mitarbeiter::gespraech_anlegen(*db, "Zweites", 1));
        ASSERT_TRUE(
            db->verbindung.stapel("INSERT INTO meta VALUES('kontextStand:1','{\"token\":5}')"));
    }
    // Reads the view anew on each use, so the state before and after the topic change can be
    // compared.
    const auto lesen = [&] {
        const auto r = rufen("agent_gedaechtnis_stand", R"({"gespraech":1})", "kel-chat");
        EXPECT_EQ(r.art, Antwortart::erfolg) << r.json;
        return nlohmann::json::parse(r.json);
    };
    const auto stand = lesen();
    std::vector<std::string> schluessel;
    // nlohmann::json keeps object keys sorted by default, so the expected list is alphabetical
    // whatever the order in the answer. A new part of the view has to be entered here at its
    // sorted place.
    for (const auto& [k, w] : stand.items()) schluessel.push_back(k);
    EXPECT_EQ(schluessel, (std::vector<std::string>{
                              "abschnitte", "akte", "aufbewahrung", "einstellungen", "fenster",
                              "gemerkt", "intelligenz", "kontext", "thema", "themen", "zugriff"}));
    // The file and the intelligence part both repeat the store's revision. The page can take the
    // number for its next change from this view.
    EXPECT_EQ(stand["akte"]["revision"], revision());
    EXPECT_EQ(stand["akte"]["thema"], stand["thema"]);
    EXPECT_EQ(stand["kontext"]["token"], 5);
    EXPECT_EQ(stand["themen"].size(), 2u);
    EXPECT_EQ(stand["intelligenz"]["revision"], revision());
    EXPECT_EQ(stand["einstellungen"]["semantischeSuche"], true);
    // Conversation 1 leaves its own topic for topic 2, and the context state with 5 tokens seen
    // above is gone on the next read.
    EXPECT_EQ(rufen("agent_thema_verbinden", R"({"gespraech":1,"thema":2})").json, "null");
    EXPECT_TRUE(lesen()["kontext"].is_null());
    EXPECT_EQ(rufen("agent_gedaechtnis_stand", R"({"gespraech":9})").json,
              core::json::quote("Dieses Gespräch ist nicht vorhanden."));
}

// The search by meaning through the command: the core's embedding setting, the scripted
// endpoint on loopback, the usage booked in tarvex.db, and a held core lock downgrading to words.
class Bedeutungssuchbefehl : public test::Befehlsumgebung {
  protected:
    void SetUp() override {
        // The settings are written while the opened core is still a local value and needs no lock;
        // after that it moves into the state. An ASSERT inside the lambda leaves just the lambda,
        // so after a failure s.kern stays as it was and the rest of SetUp still runs.
        aufbauen(&gedaechtnisbefehle_eintragen, [this](AppState& s) {
            auto k = app::kern_oeffnen(ordner_);
            ASSERT_TRUE(k) << k.error().text();
            auto& speicher = k->api.haupt.speicher;
            // The slash added at the end makes the search cope with an address stored in that
            // form.
            ASSERT_TRUE(store::store_set_meta(speicher, "llm_url", server_.basis() + "/"));
            ASSERT_TRUE(store::store_set_meta(speicher, "llm_einbett_modell", "e5"));
            // std::in_place builds the core state directly inside its lock wrapper from the moved
            // value, so it is not opened a second time.
            s.kern =
                std::make_shared<core::Gesperrt<app::Kernzustand>>(std::in_place, std::move(*k));
        });
        auto db = mitarbeiter::mitarbeiter_db_oeffnen(ordner_);
        ASSERT_TRUE(db);
        auto m = mitarbeiter::nachricht_einfuegen(*db, "nutzer", "Budget 100", 1);
        ASSERT_TRUE(m);
        // One remembered fact with its full chain: the memory points to version 1 through aktuell,
        // the version names the message as its beleg, and the message is assigned to the thread.
        // The message id is taken from the insert rather than assumed.
        ASSERT_TRUE(db->verbindung.stapel(
            "INSERT INTO gedaechtnis_faeden(id,gespraech,titel) VALUES(1,1,'Budget');"
            "INSERT INTO gedaechtnis_erinnerungen(id,gespraech,faden,schluessel,aktuell) "
            "VALUES(1,1,1,'budget',1);"
            "INSERT INTO gedaechtnis_versionen(id,erinnerung,nummer,text,beleg,zitat,quelle,zeit) "
            "VALUES(1,1,1,'100'," +
            std::to_string(*m) +
            ",'Budget 100','Nutzer',1);"
            "INSERT INTO gedaechtnis_zuordnung VALUES(" +
            std::to_string(*m) + ",1,0.9)"));
    }
    // The question stays the same throughout, so differences between the answers come from the
    // server, the lock and the settings.
    nlohmann::json suchen() {
        const auto r = rufen("agent_gedaechtnis_suchen", R"({"gespraech":1,"frage":"Budget"})");
        EXPECT_EQ(r.art, Antwortart::erfolg) << r.json;
        return nlohmann::json::parse(r.json);
    }
    // Joins all bookings into one string, as occasion, input tokens, output tokens and
    // conversation, for example "desktop-gedaechtnis-suche:3:0:1". A surplus or missing booking
    // thus changes the text.
    std::string verbrauch() {
        return store::test::text(**state_->leser->sperren(),
                                 "SELECT group_concat(anlass||':'||eingabe_token||':'||"
                                 "ausgabe_token||':'||conversation_id,' ') FROM llm_verbrauch");
    }
    // As a member it exists before SetUp runs, which needs its address for the stored setting.
    agent::EinbettTestserver server_{4};
};

TEST_F(Bedeutungssuchbefehl, HybridBuchtUndWeichtAus) {
    auto r = suchen();
    EXPECT_EQ(r["modus"], "hybrid");
    EXPECT_EQ(r["indexiert"], 1);
    // A single search leaves two bookings, each with 3 input tokens, no output tokens and
    // conversation 1.
    EXPECT_EQ(verbrauch(), "desktop-gedaechtnis-suche:3:0:1 desktop-gedaechtnis-suche:3:0:1");
    // SetUp stores an address and a model but no key, and the request carries no Authorization
    // header.
    EXPECT_FALSE(server_.anfragen()[0].mit_authorization);

    // A server error does not fail the command: the answer comes from the word search with a hint.
    // The attempt is still booked, with 0 tokens, as the check below shows.
    server_.antworten(agent::EinbettTestserver::mit_status(500, "{}"));
    r = suchen();
    EXPECT_EQ(r["modus"], "wortsuche");
    EXPECT_EQ(r["suchHinweis"], mitarbeiter::kEinbettungNichtVerfuegbar);
    EXPECT_NE(verbrauch().find("desktop-gedaechtnis-suche:0:0:1"), std::string::npos);

    // A sync pass holds the core: words only, also with semantic search off.
    const auto anfragen = server_.anfragen().size();
    // The lock is held until the test ends. The search has to notice this and go on without the
    // core; waiting for it would never finish, as the test releases it after the calls.
    auto kern = state_->kern->sperren();
    ASSERT_TRUE(kern);
    r = suchen();
    EXPECT_EQ(r["modus"], "wortsuche");
    EXPECT_EQ(r["suchHinweis"], mitarbeiter::kModellBelegt);
    {
        auto db = mitarbeiter::mitarbeiter_db_oeffnen(ordner_);
        ASSERT_TRUE(db);
        auto e = *mitarbeiter::mitarbeiter_einstellungen_laden(*db);
        // Switching the semantic search off does not change the hint: the answer still names the
        // busy core, so that state is reported ahead of the setting.
        e.kontext.semantischeSuche = false;
        ASSERT_TRUE(mitarbeiter::mitarbeiter_einstellungen_speichern(*db, ordner_, e));
    }
    EXPECT_EQ(suchen()["suchHinweis"], mitarbeiter::kModellBelegt);
    EXPECT_EQ(server_.anfragen().size(), anfragen);
}

}  // namespace
}  // namespace kelvo::shell
