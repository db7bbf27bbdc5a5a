#include "mitarbeiter/lauf/verarbeitung.hpp"

#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <map>

#include <fstream>
#include <functional>
#include <future>
#include <thread>

#include "agent/einbett_testserver.hpp"
#include "agent/mock_llm.hpp"
#include "app/anbindungen/ablage.hpp"
#include "app/anbindungen/einstellungen.hpp"
#include "app/anbindungen/schluessel.hpp"
#include "app/anbindungen/testdata/rest_fake.hpp"
#include "app/anbindungen/testdata/server_everything.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "app/laufzeit/sperren.hpp"
#include "auth/ms_konfiguration.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/anfrage/mindestfenster.hpp"
#include "mitarbeiter/arbeit/befehle.hpp"
#include "mitarbeiter/arbeit/einstellungen_speichern.hpp"
#include "mitarbeiter/arbeit/gedaechtnisstand.hpp"
#include "mitarbeiter/chateingang/ignoriert.hpp"
#include "mitarbeiter/freigabe/aktionsjournal.hpp"
#include "mitarbeiter/freigabe/freigaben.hpp"
#include "mitarbeiter/gedaechtnissuche/gedaechtnissuche.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gedaechtnis/wissen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/testdata/test_verarbeitung.hpp"
#include "mitarbeiter/verteiler/eigene_werkzeuge.hpp"
#include "mitarbeiter/werkzeuge/anbindungswerkzeuge.hpp"
#include "mitarbeiter/werkzeuge/mitarbeiterkarte.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"
#include "platform/schluesselbund.hpp"
#include "platform/testdata/privates_netz.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/test_speicher.hpp"
#include "store/verbrauch.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using test::schritt;
using test::Werkstatt;

constexpr std::string_view kDreiVersuche =
    "Die KI konnte nach drei Versuchen keinen gültigen nächsten Arbeitsschritt liefern. Die "
    "Antwort "
    "enthält fehlende Felder, einen unbekannten Werkzeugnamen oder ungültige Werkzeugargumente. "
    "Der "
    "letzte Schritt wurde nicht ausgeführt; bisherige Ergebnisse bleiben gespeichert.";

// mock-llm's rule: `antwort` to a request whose system text is the co-worker's instructions.
std::string kel_antwortet(const std::string& antwort) {
    return agent::test::mock_llm_antwortregel(
        "starts_with(body.messages[0].content, 'Du bist Kel, der persönliche Mitarbeiter "
        "innerhalb Fenra Kelvo. Sprich Deutsch. Stil: ')",
        test::im_text(schritt(antwort)));
}

// The seeded chat "Hallo" against mock-llm, which answers only a request
// whose system text is the co-worker's instructions.
TEST(Verarbeitung, HalloMitMockLlm) {
    Werkstatt w;
    agent::test::MockLlm mock(w.ablage.ordner.pfad(), kel_antwortet("Hallo zurück."));
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    w.modell_an(mock.basis());
    const auto job = w.chat("Hallo");
    w.zyklus();
    EXPECT_EQ(w.status(job), "erledigt");
    EXPECT_EQ(w.ablage.text("SELECT text FROM nachrichten WHERE rolle='assistent' AND arbeit=" +
                            std::to_string(job)),
              "Hallo zurück.");
    EXPECT_EQ(w.meta("status"), "Bereit");
    EXPECT_EQ(w.ablage.zahl("SELECT aufrufe FROM verbrauch WHERE tag=" +
                            std::to_string(w.uhr / 86'400'000)),
              1);
    auto mail = store::store_open_in_data_dir(w.ablage.ordner.pfad());
    ASSERT_TRUE(mail);
    auto a =
        mail->db().vorbereiten("SELECT anlass,modell,conversation_id,konto FROM llm_verbrauch");
    ASSERT_TRUE(a);
    auto zeile =
        a->erste([](const store::Zeile& z) -> std::expected<std::string, store::StoreError> {
            return *z.text(0) + "|" + *z.text(1) + "|" + std::to_string(*z.i64(2)) + "|" +
                   *z.text(3);
        });
    ASSERT_TRUE(zeile && *zeile);
    EXPECT_EQ(**zeile, "desktop-agent|mock-modell|1|");
    // The first step fixed the connections' state and ran the analysis once.
    const auto inhalt = w.inhalt(job);
    EXPECT_EQ(inhalt["anbindungenStand"], R"({"version":1,"verbindungen":[]})");
    EXPECT_EQ(inhalt["analyseVersucht"], true);
    // The step chose its active skills from the offered catalogue and kept the choice.
    ASSERT_TRUE(inhalt["skillIds"].is_array() && !inhalt["skillIds"].empty()) << inhalt.dump();
    EXPECT_EQ(inhalt["skillIds"].back(), "personal_communication");
    EXPECT_TRUE(inhalt["skillVersion"].is_number_integer());
}

// The settings refuse a window below what Kel needs, and at the smallest one they accept a chat
// turn runs with the smallest reserves against mock-llm.
TEST(Verarbeitung, KleinstesFensterTraegtEinenChatzug) {
    Werkstatt w;
    agent::test::MockLlm mock(w.ablage.ordner.pfad(), kel_antwortet("Hallo zurück."));
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    w.modell_an(mock.basis());
    Einstellungen e;
    const auto n = kel_mindestfenster(e.persoenlichkeit);
    for (const std::uint32_t zu_klein : {16'384u, 53'248u, n - 1}) {
        e.kontext = {zu_klein, kKleinsteAntwortreserve, 70, 4, 1'000};
        auto r = mitarbeiter_einstellungen_speichern(w.ablage.db, w.ablage.ordner.pfad(), e);
        ASSERT_FALSE(r) << zu_klein;
        EXPECT_EQ(r.error().text, mindestfenster_text(n));
    }
    e.kontext.fensterToken = n;
    ASSERT_TRUE(mitarbeiter_einstellungen_speichern(w.ablage.db, w.ablage.ordner.pfad(), e));
    const auto job = w.chat("Hallo");
    w.zyklus();
    EXPECT_EQ(w.status(job), "erledigt") << w.inhalt(job).dump();
    EXPECT_EQ(w.ablage.text("SELECT text FROM nachrichten WHERE rolle='assistent' AND arbeit=" +
                            std::to_string(job)),
              "Hallo zurück.");
}

// One connection with `zahl` reading tools, each described as a real system describes them.
app::Verbindung verbindung_mit_werkzeugen(const std::string& kennung, int zahl) {
    app::Verbindung v{.kennung = kennung,
                      .name = "Warenwirtschaft " + kennung,
                      .art = app::Art::crm,
                      .basisUrl = "https://" + kennung + ".example",
                      .aktiv = true};
    for (int i = 0; i < zahl; ++i) {
        app::Werkzeug t;
        t.kennung = "abfrage_" + std::to_string(i);
        t.beschreibung = "Liest Belege, Kunden und Lagerbestände der Abteilung " +
                         std::to_string(i) + " nach Nummer, Zeitraum und Status.";
        t.aktiv = true;
        t.wirkung = app::Wirkung::lesen;
        t.pfad = "belege/" + std::to_string(i);
        t.schema = {{"type", "object"},
                    {"properties",
                     {{"nummer", {{"type", "string"}, {"description", "Beleg- oder Kundennummer"}}},
                      {"von", {{"type", "string"}, {"description", "Beginn als Datum"}}},
                      {"bis", {{"type", "string"}, {"description", "Ende als Datum"}}}}},
                    {"additionalProperties", false}};
        v.werkzeuge.push_back(std::move(t));
    }
    return v;
}

// The connection of 40 tools saved in the workshop's data directory, and a message of the
// longest length a turn at the minimum takes.
app::Konfiguration lager_anbinden(Werkstatt& w) {
    app::Konfiguration k;
    k.verbindungen = {verbindung_mit_werkzeugen("lager", 40)};
    EXPECT_TRUE(app::anbindungen_speichern(w.ablage.ordner.pfad(), k));
    return k;
}
std::string lange_nachricht() {
    std::string nachricht;
    while (core::utf8::zeichen_zahl(nachricht) < kNachrichtZeichen)
        nachricht += "Bitte prüfe die Lieferung „Nr. 4711“ für Müller & Söhne.\n";
    return std::string(core::utf8::zeichen_anfang(nachricht, kNachrichtZeichen));
}

// The smallest window counts the answer reserve the settings hold: with a connection of 40 tools
// and the default reserve, the window the settings accept carries a message of 20,000
// characters in a conversation that already has turns; the window that would do for the
// smallest reserve is refused with the figure accepted now.
TEST(Verarbeitung, KleinstesFensterTraegtDieVoreingestellteAntwortreserve) {
    Werkstatt w;
    agent::test::MockLlm mock(w.ablage.ordner.pfad(), kel_antwortet("Gelesen."));
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    w.modell_an(mock.basis());
    (void)lager_anbinden(w);
    Einstellungen e;
    const auto reserve = e.kontext.antwortToken;
    ASSERT_GT(reserve, kKleinsteAntwortreserve);
    const auto knapp = kel_mindestfenster_im_ordner(e.persoenlichkeit, w.ablage.ordner.pfad(),
                                                    kKleinsteAntwortreserve);
    const auto n = kel_mindestfenster_im_ordner(e.persoenlichkeit, w.ablage.ordner.pfad(), reserve);
    ASSERT_GT(n, knapp);
    e.kontext.fensterToken = knapp;
    auto r = mitarbeiter_einstellungen_speichern(w.ablage.db, w.ablage.ordner.pfad(), e);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, mindestfenster_text(n));
    e.kontext.fensterToken = n;
    ASSERT_TRUE(mitarbeiter_einstellungen_speichern(w.ablage.db, w.ablage.ordner.pfad(), e));

    for (const char* frage : {"Hallo.", "Was liegt heute an?"}) {
        const auto job = w.chat(frage);
        for (int i = 0; i < 4 && w.status(job) != "erledigt" && w.status(job) != "fehler"; ++i)
            w.zyklus();
        ASSERT_EQ(w.status(job), "erledigt") << w.inhalt(job).dump().substr(0, 2'000);
    }
    const auto job = w.chat(lange_nachricht());
    for (int i = 0; i < 4 && w.status(job) != "erledigt" && w.status(job) != "fehler"; ++i)
        w.zyklus();
    EXPECT_EQ(w.status(job), "erledigt") << w.inhalt(job).dump().substr(0, 2'000);
}

// The smallest window counts the connections' tools and a long message: with a connection of
// 40 tools, a turn with a message of 20,000 characters runs at the smallest window the settings
// accept, and a second such connection is refused with the figure it would need.
TEST(Verarbeitung, KleinstesFensterTraegtAnbindungenUndEineLangeNachricht) {
    Werkstatt w;
    agent::test::MockLlm mock(w.ablage.ordner.pfad(), kel_antwortet("Gelesen."));
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    w.modell_an(mock.basis());
    const auto k = lager_anbinden(w);
    Einstellungen e;
    const auto ohne = kel_mindestfenster(e.persoenlichkeit);
    const auto n = kel_mindestfenster_im_ordner(e.persoenlichkeit, w.ablage.ordner.pfad(),
                                                kKleinsteAntwortreserve);
    ASSERT_GT(n, ohne);
    e.kontext = {ohne, kKleinsteAntwortreserve, 70, 4, 1'000};
    auto r = mitarbeiter_einstellungen_speichern(w.ablage.db, w.ablage.ordner.pfad(), e);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, mindestfenster_text(n));
    e.kontext.fensterToken = n;
    ASSERT_TRUE(mitarbeiter_einstellungen_speichern(w.ablage.db, w.ablage.ordner.pfad(), e));

    const auto job = w.chat(lange_nachricht());
    for (int i = 0; i < 4 && w.status(job) != "erledigt" && w.status(job) != "fehler"; ++i)
        w.zyklus();
    EXPECT_EQ(w.status(job), "erledigt") << w.inhalt(job).dump().substr(0, 2'000);
    EXPECT_EQ(w.ablage.text("SELECT text FROM nachrichten WHERE rolle='assistent' AND arbeit=" +
                            std::to_string(job)),
              "Gelesen.");

    // A second connection of 40 tools does not fit: refused with the figure; removing tools
    // from the one saved before always passes.
    auto mehr = k;
    mehr.verbindungen.push_back(verbindung_mit_werkzeugen("buchhaltung", 40));
    const auto braucht = kel_mindestfenster(e.persoenlichkeit, anbindungsdefinitionen(mehr));
    auto passt = anbindungen_passen_ins_fenster(w.ablage.ordner.pfad(), k, mehr);
    ASSERT_FALSE(passt);
    EXPECT_THAT(passt.error().text, ::testing::HasSubstr("mindestens " + mit_punkten(braucht) +
                                                         " Token Kontextfenster; eingestellt "
                                                         "sind " +
                                                         mit_punkten(n) + "."));
    auto weniger = k;
    weniger.verbindungen.front().werkzeuge.resize(10);
    EXPECT_TRUE(anbindungen_passen_ins_fenster(w.ablage.ordner.pfad(), k, weniger));
    EXPECT_TRUE(anbindungen_passen_ins_fenster(w.ablage.ordner.pfad(), mehr, weniger));
}

// Unknown tools are format failures: the third ends the job, no action.
TEST(Verarbeitung, UnbekanntesWerkzeugDreimal) {
    Werkstatt w;
    agent::test::MockLlm mock(
        w.ablage.ordner.pfad(),
        agent::test::mock_llm_antwortregel(
            "@", test::im_text(schritt("", "mail.gibtsnicht", {{"konto", "a"}}))));
    ASSERT_TRUE(mock.bereit()) << mock.protokoll();
    w.modell_an(mock.basis());
    const auto job = w.chat("Tu etwas");
    for (int i = 0; i < 2; ++i) {
        w.zyklus();
        EXPECT_EQ(w.status(job), "wartet");
        EXPECT_EQ(w.inhalt(job)["formatversuche"], i + 1);
        EXPECT_EQ(w.inhalt(job)["bereitMs"], w.uhr + 1'500);
        EXPECT_EQ(
            w.meta("status"),
            "Die KI-Antwort war unvollständig. Kelvo fordert den nächsten Schritt erneut an …");
        w.uhr += 1'500;
    }
    w.zyklus();
    EXPECT_EQ(w.status(job), "fehler");
    const auto inhalt = w.inhalt(job);
    EXPECT_EQ(inhalt["failure"]["message"], kDreiVersuche);
    EXPECT_EQ(inhalt["failure"]["kind"], "model_format");
    EXPECT_EQ(w.ablage.zahl("SELECT count(*) FROM aktionen"), 0);
    EXPECT_EQ(w.meta("status"), kDreiVersuche);
}

// 429 and 503 wait 60, 120, 240 s on the injected clock; the fourth 503 and
// any 404 end the job.
TEST(Verarbeitung, ModellfehlerWiederholenUndEnden) {
    struct Fall {
        int status;
        int wiederholungen;
    };
    for (const auto& f : {Fall{429, 1}, Fall{503, 3}, Fall{404, 0}}) {
        Werkstatt w;
        agent::EinbettTestserver fake;
        fake.antworten(agent::EinbettTestserver::mit_status(f.status, "{\"error\":\"x\"}"));
        w.modell_an(fake.basis());
        const auto job = w.chat("Hallo");
        for (int i = 1; i <= f.wiederholungen; ++i) {
            w.zyklus();
            ASSERT_EQ(w.status(job), "wartet") << f.status;
            const auto sekunden = 30 << i;
            EXPECT_EQ(w.inhalt(job)["netzversuche"], i);
            EXPECT_EQ(w.inhalt(job)["bereitMs"], w.uhr + sekunden * 1'000);
            EXPECT_EQ(w.meta("status"),
                      "KI vorübergehend nicht erreichbar; erneuter Leseversuch in " +
                          std::to_string(sekunden) + " Sekunden.");
            // Not before its time.
            w.uhr += sekunden * 1'000 - 1;
            w.zyklus();
            EXPECT_EQ(w.inhalt(job)["netzversuche"], i);
            w.uhr += 1;
        }
        if (f.status == 429) {
            // A 429 is retried; the answer then comes.
            fake.antworten(agent::EinbettTestserver::chat(schritt("Da bin ich."), 12, 5));
            w.zyklus();
            EXPECT_EQ(w.status(job), "erledigt");
            continue;
        }
        w.zyklus();
        EXPECT_EQ(w.status(job), "fehler") << f.status;
        EXPECT_EQ(w.ablage.zahl("SELECT count(*) FROM verbrauch"), 1);
    }
}

// A full budget stops background work for the day; a chat is answered.
TEST(Verarbeitung, TageslimitHaeltHintergrundarbeit) {
    Werkstatt w;
    agent::EinbettTestserver fake;
    fake.antworten(agent::EinbettTestserver::chat(schritt("Gelesen."), 3, 2));
    w.modell_an(fake.basis());
    w.einstellen(R"({"aktiv":true,"tageslimit":10})");
    const auto tag = w.uhr / 86'400'000;
    w.ablage.sql("INSERT INTO verbrauch(tag,aufrufe) VALUES(" + std::to_string(tag) + ",10)");
    const auto ereignis = w.einreihen(
        "ereignis",
        {{"gespraech", 1},
         {"ereignisse", json::array({{{"art", "mail"}, {"konto", "a"}, {"kennung", "m1"}}})}});
    w.zyklus();
    EXPECT_EQ(w.status(ereignis), "budget");
    EXPECT_EQ(w.inhalt(ereignis)["budgetTag"], tag);
    EXPECT_EQ(
        w.meta("status"),
        "Tageslimit erreicht. Wartende Arbeit wird morgen fortgesetzt; das Limit kannst du im "
        "Chat anpassen.");
    EXPECT_TRUE(fake.anfragen().empty());
    const auto chat = w.chat("Hallo");
    w.zyklus();
    EXPECT_EQ(w.status(chat), "erledigt");
    EXPECT_EQ(w.ablage.zahl("SELECT aufrufe FROM verbrauch WHERE tag=" + std::to_string(tag)), 10);
    // The booking reports the endpoint's tokens.
    auto mail = store::store_open_in_data_dir(w.ablage.ordner.pfad());
    ASSERT_TRUE(mail);
    auto summe = store::store_sum_llm_verbrauch(*mail, 0);
    ASSERT_TRUE(summe);
    EXPECT_EQ(summe->eingabe_token, 3);
    EXPECT_EQ(summe->ausgabe_token, 2);
}

// The model answers every step with `text`.
void modell_antwortet(Werkstatt& w, agent::EinbettTestserver& fake, const std::string& text) {
    fake.antworten(agent::EinbettTestserver::chat(schritt(text)));
    w.modell_an(fake.basis());
}

// A claim of finished work in a chat without any action still answers the user.
TEST(Verarbeitung, ErledigtOhneAktionBleibtEineAntwort) {
    Werkstatt w;
    agent::EinbettTestserver fake;
    modell_antwortet(w, fake, "Erledigt, der Stand ist aktuell.");
    const auto job = w.chat("Ist alles aktuell?");
    w.zyklus();
    EXPECT_EQ(w.status(job), "erledigt");
    EXPECT_EQ(w.ablage.text("SELECT text FROM nachrichten WHERE rolle='assistent' AND arbeit=" +
                            std::to_string(job)),
              kKeineAktionBestaetigt);
}

// A waiting job of a deleted conversation fails by its id; the next job runs.
TEST(Zyklus, ArbeitOhneGespraechHaeltNichtsAuf) {
    Werkstatt w;
    agent::EinbettTestserver fake;
    modell_antwortet(w, fake, "Hallo zurück.");
    auto zwei = gespraech_anlegen(w.ablage.db, "Zwei", w.uhr);
    ASSERT_TRUE(zwei);
    const auto verwaist = w.einreihen("chat", {{"gespraech", *zwei}, {"text", "Hallo"}});
    const auto danach = w.chat("Hallo");
    w.ablage.sql("DELETE FROM gespraeche WHERE id=" + std::to_string(*zwei));
    w.zyklus();
    EXPECT_EQ(w.status(verwaist), "fehler");
    EXPECT_EQ(w.inhalt(verwaist)["failure"]["message"], "Dieses Gespräch ist nicht vorhanden.");
    EXPECT_EQ(w.meta("status"), "Dieses Gespräch ist nicht vorhanden.");
    // The pause after a failed job, then the next job.
    EXPECT_EQ(w.uhren.naechste_arbeit_ab, w.uhr + kFehlerpauseMs);
    w.zyklus();
    EXPECT_EQ(w.status(danach), "erledigt");
}

// The user's jobs follow each other without the loop's pause; with none of them left it pauses.
TEST(Zyklus, NutzerarbeitFolgtOhnePause) {
    Werkstatt w;
    agent::EinbettTestserver fake;
    modell_antwortet(w, fake, "Hallo zurück.");
    const auto erste = w.chat("Hallo");
    const auto zweite = w.chat("Noch eine Frage");
    w.zyklus();
    EXPECT_EQ(w.status(erste), "erledigt");
    EXPECT_TRUE(w.uhren.gleich_weiter);
    w.zyklus();
    EXPECT_EQ(w.status(zweite), "erledigt");
    EXPECT_FALSE(w.uhren.gleich_weiter);
}

// tarvex.db comes only through the runtime's reader: a poisoned reader ends
// the job with its text before the tool runs.
TEST(Verarbeitung, VergifteterLeserBeendetAuftrag) {
    Werkstatt w;
    agent::EinbettTestserver fake;
    fake.antworten(agent::EinbettTestserver::chat(
        schritt("", "auftrag.merken", {{"text", "Rechnungen ablegen"}})));
    w.modell_an(fake.basis());
    const auto job = w.chat("Merke dir: Rechnungen ablegen");
    w.anwendung.leser->sperren()->vergiften();
    w.zyklus();
    EXPECT_EQ(w.status(job), "fehler");
    EXPECT_EQ(w.inhalt(job)["failure"]["message"], std::string(app::kKernUnklar));
    EXPECT_EQ(w.ablage.zahl("SELECT count(*) FROM wissen"), 0);
}

// The entry checks of a run, each without a model (none is configured:
// a run that reaches the model step ends with the request to connect one).
TEST(Verarbeitung, Einstiegspruefungen) {
    const json ereignis = {{"art", "mail"}, {"konto", "a"}, {"kennung", "m1"}};
    const json fremd = {{"art", "mail"}, {"konto", "z"}, {"kennung", "m2"}};
    struct Fall {
        std::string name;
        std::string art;
        json inhalt;
        bool aktiv;
        std::string status;  // afterwards
        std::string fehler;  // empty: none
    };
    const std::vector<Fall> faelle{
        {"Chat bei ausgeschaltetem Mitarbeiter",
         "chat",
         {{"text", "Hallo"}},
         false,
         "laeuft",
         std::string(kKeineKi)},
        {"Ereignis bei ausgeschaltetem Mitarbeiter",
         "ereignis",
         {{"ereignisse", json::array({ereignis})}},
         false,
         "pausiert",
         ""},
        {"Ereignis nur fremder Postfächer",
         "ereignis",
         {{"ereignisse", json::array({fremd})}},
         true,
         "abgebrochen",
         ""},
        {"Schritte ohne festgehaltene Konten",
         "impuls",
         {{"dialog", json::array({{{"werkzeug", "mail.lesen"}}, {{"ergebnis", "{}"}}})}},
         true,
         "abgebrochen",
         ""},
        {"Konten geändert",
         "impuls",
         {{"automatikKonten", json::array({"a", "b"})}},
         true,
         "abgebrochen",
         ""},
        {"Anbindungen geändert",
         "chat",
         {{"text", "Hallo"}, {"anbindungenStand", "[{}]"}},
         true,
         "laeuft",
         "Die Unternehmensanbindungen wurden während des Auftrags geändert. Bitte den Auftrag mit "
         "den aktuellen Verbindungen neu stellen."},
        {"Freigabe ohne Aktion", "freigabe", json::object(), true, "laeuft", "Freigabe fehlt."},
    };
    for (const auto& f : faelle) {
        Werkstatt w;
        w.einstellen(f.aktiv ? R"({"aktiv":true})" : R"({"aktiv":false})");
        // A model nobody answers for: the connections are compared before the call.
        if (f.inhalt.contains("anbindungenStand")) w.modell_an("http://127.0.0.1:9/v1");
        const auto job = w.einreihen(f.art, f.inhalt);
        json inhalt = f.inhalt;
        auto r = arbeit_verarbeiten(*w.umgebung, w.ablage.db, job, f.art, inhalt);
        EXPECT_EQ(r ? std::string() : r.error().text, f.fehler) << f.name;
        EXPECT_EQ(w.status(job), f.status) << f.name;
    }
    // A cancelled job is left as it is, also with a deferred decision.
    Werkstatt w;
    const json aus = {
        {"ausstehend", {{"antwort", ""}, {"werkzeug", "mitarbeiter.stand"}, {"argumente", "{}"}}}};
    const auto job = w.einreihen("chat", aus);
    ASSERT_TRUE(arbeit_status_setzen(w.ablage.db, job, "abgebrochen"));
    json inhalt = aus;
    EXPECT_TRUE(arbeit_verarbeiten(*w.umgebung, w.ablage.db, job, "chat", inhalt));
    EXPECT_EQ(w.status(job), "abgebrochen");
    EXPECT_EQ(w.inhalt(job), aus);
    // Not cancelled, the deferred decision runs without a model.
    ASSERT_TRUE(
        w.ablage.db.verbindung.ausfuehren("UPDATE arbeit SET status='wartet' WHERE id=?", job));
    inhalt = aus;
    EXPECT_TRUE(arbeit_verarbeiten(*w.umgebung, w.ablage.db, job, "chat", inhalt));
    const auto danach = w.inhalt(job);
    EXPECT_FALSE(danach.contains("ausstehend"));
    ASSERT_EQ(danach["dialog"].size(), 2U);
    EXPECT_NE(danach["dialog"][1]["ergebnis"].get<std::string>().find("\"verhalten\""),
              std::string::npos);
}

// Final answers of other kinds and the final status from the job's actions.
TEST(Verarbeitung, EndantwortUndEndstatus) {
    Werkstatt w;
    agent::EinbettTestserver fake;
    modell_antwortet(w, fake, "");
    w.einstellen(R"({"aktiv":true})");
    const json ereignis = {{"art", "mail"}, {"konto", "a"}, {"kennung", "m1"}};
    const auto job = w.einreihen("ereignis", {{"ereignisse", json::array({ereignis})},
                                              {"followUpTopics", json::array({{{"id", 1}}})}});
    w.zyklus();
    EXPECT_EQ(w.status(job), "erledigt");
    EXPECT_EQ(w.ablage.text("SELECT text FROM nachrichten WHERE arbeit=" + std::to_string(job)),
              "Für die offenen Rückfragen sind einzelne Mailthemen verfügbar. Öffne die "
              "jeweilige Karte, um gezielt zu antworten.");
    // A chat whose queued mail is still open ends in pending_actions with its job card.
    fake.antworten(agent::EinbettTestserver::chat(schritt("Die Mail ist eingereiht.")));
    const auto chat = w.chat("Schick die Mail");
    ASSERT_TRUE(
        aktion_einfuegen(w.ablage.db, chat, "mail.senden", json::object(), "queued", w.uhr));
    w.zyklus();
    EXPECT_EQ(w.status(chat), "pending_actions");
    EXPECT_EQ(
        w.ablage.zahl("SELECT count(*) FROM nachrichten WHERE rolle='job' AND text='{\"jobId\":" +
                      std::to_string(chat) + "}'"),
        1);
    EXPECT_EQ(w.meta("status"), "Bereit");
}

// The answer's limit grows with each format retry, within the window and the ceiling.
TEST(Verarbeitung, Antwortgrenze) {
    EXPECT_EQ(antworttoken(2'000, 32'000, 1), 4'000U);
    EXPECT_EQ(antworttoken(2'000, 32'000, 2), 8'000U);
    EXPECT_EQ(antworttoken(2'000, 32'000, 7), 8'000U);
    EXPECT_EQ(antworttoken(12'000, 128'000, 1), 16'384U);
    EXPECT_EQ(antworttoken(6'000, 16'384, 2), 5'461U);
    EXPECT_EQ(antworttoken(6'000, 250'000, 0), 6'000U);
    EXPECT_EQ(antworttoken(4'000'000'000U, 4'000'000'000U, 2), 16'384U);
}

}  // namespace
}  // namespace kelvo::mitarbeiter
