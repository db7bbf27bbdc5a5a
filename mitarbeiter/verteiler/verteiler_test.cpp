#include "mitarbeiter/verteiler/verteiler.hpp"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "app/werkzeugruf/zustaendigkeit.hpp"
#include "mitarbeiter/aufbau/aufbau.hpp"
#include "mitarbeiter/skills/skills.hpp"
#include "mitarbeiter/verteiler/testdata/test_verteiler.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"
#include "store/pim/aufgaben.hpp"
#include "store/test_speicher.hpp"

namespace kelvo::mitarbeiter {
namespace {

using nlohmann::json;
using Router = test::Verteilertest;

// Holds the core on another thread until released, as a sync pass would.
class Kernhalter {
  public:
    explicit Kernhalter(app::Betrieb& b) {
        faden_ = std::thread([this, &b] {
            auto z = b.kern->sperren();
            gehalten_.set_value();
            freigabe_.get_future().wait();
        });
        gehalten_.get_future().wait();
    }
    ~Kernhalter() {
        freigabe_.set_value();
        faden_.join();
    }
    Kernhalter(const Kernhalter&) = delete;
    Kernhalter& operator=(const Kernhalter&) = delete;

  private:
    std::promise<void> gehalten_, freigabe_;
    std::thread faden_;
};

std::vector<json> computerwerkzeuge() {
    std::vector<json> d;
    for (auto n : {"computer.status", "computer.observe", "computer.click", "computer.type_text",
                   "computer.press_key", "computer.scroll"})
        d.push_back({{"name", n}});
    return d;
}

// While a sync pass holds the core, every tool that needs it answers core busy and nothing
// happens; a reading tool of the synchronous executor still runs on its own connection.
TEST_F(Router, KernBesetzt) {
    anbieter.einzeltermine["t1"] = {};
    Kernhalter halter(b);
    EXPECT_EQ(text("kontakte.entfernen", R"({"kennung":"k1"})"), "besetzt");
    EXPECT_EQ(text("kalender.speichern", R"({"kennung":"t1","titel":"x"})"), "besetzt");
    EXPECT_EQ(text("mail.senden", R"({"konto":"a","an":["x@y.de"],"betreff":"b","text":"t"})"),
              "besetzt");
    EXPECT_EQ(text("notizen.speichern", R"({"titel":"N","text":"t"})"), "besetzt");
    EXPECT_EQ(text("mail.suchen", R"({"frage":"x"})").substr(0, 1), "{");
    EXPECT_TRUE(anbieter.aufrufe.empty());
    EXPECT_EQ(stand(), 0U);
}

TEST_F(Router, EigeneMeldungen) {
    delegaten.computer_definitionen = computerwerkzeuge;
    const std::vector<std::pair<std::string_view, std::string_view>> faelle = {
        {"computer.click", R"({"x":1})"},
        {"computer.scroll", "{}"},
    };
    for (const auto& [name, a] : faelle)
        EXPECT_EQ(text(name, a),
                  "Fehler: PC-Sitzungen ruhen, bis ein Modell bereitsteht, das Fensterbilder "
                  "auswerten kann.");
    EXPECT_EQ(text("computer.status", "{}"), R"({"active":false})");
    EXPECT_EQ(text("notizen.entfernen", R"({"kennung":""})"), "Fehler: Die Kennung fehlt.");
    EXPECT_EQ(text("aufgaben.entfernen", R"({"kennung":5})"), "Fehler: Die Kennung fehlt.");
    EXPECT_EQ(text("internet.lesen", R"({"url":5})"), "Fehler: Webadresse fehlt.");
    EXPECT_EQ(text("internet.suchen", R"({"frage":"x"})"),
              "Fehler: Bitte zuerst die KI verbinden.");
    EXPECT_EQ(text("planning.read_events", "{}"),
              "Fehler: Dieses Werkzeug ist für den Desktop-Agenten noch nicht verfügbar.");
    EXPECT_EQ(text("office.read_document", "{}").substr(0, 7), "Fehler:");
    EXPECT_TRUE(anbieter.aufrufe.empty());
}

// A failure reaches the job step with the kind it was given: a delegate's refusal before any
// write, the store's failure behind a core tool, the router's own messages of no kind.
TEST_F(Router, FehlerBehaltenIhreArt) {
    delegaten.office = [](Verteilerkontext&, std::string_view, const json&) -> Ergebnis<json> {
        return std::unexpected(
            Mitarbeiterfehler(Fehlerart::abgewiesen, "Vor dem Schreiben abgewiesen."));
    };
    struct Fall {
        const char* name;
        const char* werkzeug;
        const char* argumente;
        const char* vorher;  // SQL on tarvex.db first
        Fehlerart art;
    };
    const Fall faelle[] = {
        {"Delegat weist ab", "office.read_document", "{}", "", Fehlerart::abgewiesen},
        {"Speicher scheitert im Kernwerkzeug", "aufgaben.liste", "{}", "DROP TABLE aufgaben",
         Fehlerart::speicher},
        {"Eigene Meldung", "notizen.entfernen", R"({"kennung":""})", "", Fehlerart::sonstig},
    };
    for (const auto& f : faelle) {
        SCOPED_TRACE(f.name);
        if (*f.vorher) {
            auto s = test::datenspeicher(ordner.pfad());
            ASSERT_TRUE(s.db().stapel(f.vorher));
        }
        const auto aus = ruf(f.werkzeug, f.argumente);
        const auto* fehler = aus.als_fehler();
        ASSERT_TRUE(fehler) << text(f.werkzeug, f.argumente);
        EXPECT_EQ(fehler->art, f.art) << fehler->text;
    }
}

TEST_F(Router, EmptyDelegatesAnswerNotYet) {
    const std::string nicht =
        "Fehler: Dieses Werkzeug ist für den Desktop-Agenten noch nicht "
        "verfügbar.";
    for (auto name : {"workspace.unread_mail", "quarantaene.", "quarantaene.liste",
                      "anbindung.crm.kunden", "anbindungen.liste", "agent.create_topic"})
        EXPECT_EQ(text(name, "{}"), nicht) << name;
    // A computer tool is one only when the module defines it.
    EXPECT_NE(text("computer.click", "{}"), nicht);
    // The office files of the topic archive are the router's own.
    EXPECT_EQ(text("documents.compare", "{}"), "Fehler: Ausgangsdokument fehlt.");
}

// The co-worker's own mail runs through its prepared-mail executor: a call
// that was never prepared matches no preview and queues nothing.
TEST_F(Router, MailOhneVorbereitungBleibtLiegen) {
    for (const char* name : {"mail.senden", "mail.entwurf"})
        EXPECT_EQ(text(name, R"({"konto":"a","an":["x@y.de"],"betreff":"b","text":"t",)"
                             R"("dokumentAnhaenge":[1]})"),
                  "Fehler: Dokument gehört nicht zum aktuellen Themenarchiv.")
            << name;
    EXPECT_EQ(
        text("mail.senden", R"({"konto":"a","an":["x@y.de"],"betreff":"b","text":"t"})"),
        "Fehler: Ein Anhang wurde seit der Vorschau geändert. Bitte die Mail neu vorbereiten.");
    EXPECT_EQ(zahl("SELECT count(*) FROM outbox"), 0);
    EXPECT_EQ(stand(), 0U);
}

TEST_F(Router, DoppelteAufgabe) {
    const auto erste = text("aufgaben.speichern", R"({"titel":"Rechnung prüfen"})");
    ASSERT_EQ(erste, R"({"kennung":"neu-1"})");
    EXPECT_EQ(stand(), 1U);
    EXPECT_EQ(text("aufgaben.speichern", R"({"titel":" Rechnung prüfen "})"),
              R"({"bereitsVorhanden":true,"hinweis":"Keine doppelte Aufgabe angelegt.",)"
              R"("kennung":"neu-1"})");
    EXPECT_EQ(text("aufgaben.speichern", R"({"titel":"RECHNUNG prüfen"})").substr(0, 19),
              R"({"bereitsVorhanden")");
    // Another account, and a change of a known task, pass the guard.
    EXPECT_EQ(
        text("aufgaben.speichern", R"({"titel":"Rechnung prüfen","konto":"b"})").substr(0, 13),
        R"({"kennung":"a)");
    EXPECT_EQ(text("aufgaben.speichern", R"({"titel":"Rechnung prüfen","kennung":"neu-1"})"),
              R"({"kennung":"neu-1"})");
    EXPECT_EQ(zahl("SELECT count(*) FROM aufgaben WHERE account='a'"), 1);
    EXPECT_EQ(anbieter.gespeicherte_aufgaben.size(), 2U);
}

TEST_F(Router, DoppelteAufgabeNachQuelle) {
    core::Task t;
    t.id = "q1";
    t.account = "a";
    t.title = "Anderer Titel";
    t.source_message = "m7";
    auto s = test::datenspeicher(ordner.pfad());
    ASSERT_TRUE(store::store_upsert_aufgabe(s, t));
    EXPECT_EQ(text("aufgaben.speichern", R"({"titel":"Neu","quelle":"m7"})").substr(0, 19),
              R"({"bereitsVorhanden")");
    EXPECT_EQ(text("aufgaben.speichern", R"({"titel":"Neu","quelle":""})"),
              R"({"kennung":"neu-1"})");
}

// The stamp rises once for every call that changed something, never for a reading one.
TEST_F(Router, StandNurBeiAenderung) {
    ASSERT_EQ(text("mail.suchen", R"({"frage":"x"})").substr(0, 1), "{");
    EXPECT_EQ(stand(), 0U);
    ASSERT_EQ(text("notizen.speichern", R"({"titel":"N","text":"a"})"), R"({"kennung":"neu-1"})");
    EXPECT_EQ(stand(), 1U);
    ASSERT_EQ(text("notizen.entfernen", R"({"kennung":"neu-1"})"), R"({"entfernt":true})");
    EXPECT_EQ(stand(), 2U);
    ASSERT_EQ(text("kontakte.entfernen", R"({"kennung":"fremd","konto":"a"})"),
              R"({"entfernt":true})");
    EXPECT_EQ(stand(), 3U);
    // A failing call leaves it.
    ASSERT_EQ(text("kalender.speichern", R"({"kennung":"weg","konto":"a"})"),
              "Fehler: Dieser Termin ist nicht mehr vorhanden.");
    EXPECT_EQ(stand(), 3U);
    ASSERT_EQ(text("agent.list_skills", "{}").substr(0, 1), "[");
    EXPECT_EQ(stand(), 3U);
}

TEST_F(Router, JournalUndSkills) {
    const auto journal = text("agent.audit_log", "{}");
    EXPECT_TRUE(journal.starts_with(R"({"source":"native_action_journal","text":")")) << journal;
    EXPECT_TRUE(journal.ends_with(R"(","timezone":"UTC"})"));
    auto liste = ruf("agent.list_skills", "{}");
    ASSERT_TRUE(liste.als_wert());
    EXPECT_EQ(liste.als_wert()->size(), 31U);
    EXPECT_EQ(text("agent.read_skill", R"({"id":"Inbox_Triage"})"),
              "Fehler: Dieser Skill ist nicht vorhanden.");
    auto skill = ruf("agent.read_skill", R"({"id":"token_usage"})");
    ASSERT_TRUE(skill.als_wert());
    // The catalogue of this build holds the token tool and the connection list.
    EXPECT_EQ(core::json::dump((*skill.als_wert())["availableTools"]),
              R"(["agent.token_usage","anbindungen.liste"])");
    EXPECT_EQ(core::json::dump((*skill.als_wert())["missingTools"]), "[]");
}

TEST_F(Router, Tokenverbrauch) {
    auto r = ruf("agent.token_usage", "{}");
    ASSERT_TRUE(r.als_wert()) << *r.als_fehler();
    EXPECT_EQ((*r.als_wert())["scope"], "profile");
    EXPECT_EQ(text("agent.token_usage", R"({"scope":"alles"})").substr(0, 49),
              "Fehler: Werkzeugargumente passen nicht zum Schema");
}

// Every entry of the catalogue has a road its card names, and a call of it reaches that road: a
// delegate's road calls the delegate with the name, none ends without a handler. A new card the
// router carries without a road fails here, as does an entry without any card.
TEST_F(Router, JedeKarteDesKatalogsErreichtIhrenWeg) {
    namespace wr = app::werkzeugruf;
    std::vector<std::string> gerufen;
    // Each delegate writes down who it is and the name it was handed.
    const auto merken = [&gerufen](std::string_view wer) {
        return [&gerufen, wer](Verteilerkontext&, std::string_view name,
                               const json&) -> Ergebnis<json> {
            gerufen.push_back(std::string(wer) + ":" + std::string(name));
            return json::object();
        };
    };
    delegaten.office = merken("office");
    delegaten.arbeitsbereich = merken("arbeitsbereich");
    delegaten.desktop = merken("desktop");
    delegaten.quarantaene = merken("quarantaene");
    delegaten.anbindung = merken("anbindung");
    delegaten.anbindungen_liste = merken("anbindungen_liste");
    delegaten.thema_anlegen = [&gerufen](Verteilerkontext&, store::Store&, const json&,
                                         std::int64_t) -> Ergebnis<json> {
        gerufen.emplace_back("thema:agent.create_topic");
        return json::object();
    };
    delegaten.mailwerkzeug = [&gerufen](Verteilerkontext&, std::string_view name, const json&) {
        gerufen.push_back("mail:" + std::string(name));
        return Werkzeugausgang::wert(json::object());
    };
    const auto definitionen = [](Werkzeugabschnitt abschnitt) {
        return [abschnitt] {
            std::vector<json> d;
            for (const auto& karte : mitarbeiterkarten())
                if (karte.abschnitt == abschnitt) d.push_back({{"name", karte.name}});
            return d;
        };
    };
    delegaten.computer_definitionen = definitionen(Werkzeugabschnitt::Computer);
    delegaten.desktop_definitionen = definitionen(Werkzeugabschnitt::Desktop);

    std::vector<std::string> namen{"anbindung.wetter.abfragen"};
    for (const auto& eintrag : werkzeugkatalog(werkzeugregister()))
        namen.push_back(eintrag.at("name").get<std::string>());
    for (const auto& karte : mitarbeiterkarten())
        if (karte.traeger == Traeger::Verteiler) namen.emplace_back(karte.name);
    std::ranges::sort(namen);
    const auto [ende, rest] = std::ranges::unique(namen);
    namen.erase(ende, rest);

    for (const auto& name : namen) {
        SCOPED_TRACE(name);
        const auto weg = verteilerweg(delegaten, name);
        const auto* karte = mitarbeiterkarte_finden(name);
        const auto* kern = wr::kern_werkzeugdefinition_finden(name);
        if (karte) {
            // The run carries its own bodies; the computer and desktop cards go by their section
            // (the shell defines the tools); every other card of the co-worker names its road.
            if (karte->traeger == Traeger::Selbst) continue;
            if (karte->abschnitt == Werkzeugabschnitt::Computer) {
                EXPECT_EQ(weg, Verteilerweg::Computer);
            } else if (karte->abschnitt == Werkzeugabschnitt::Desktop) {
                EXPECT_EQ(weg, Verteilerweg::Desktop);
            } else {
                ASSERT_TRUE(kartenweg(karte->weg)) << "eine Karte ohne Weg";
                EXPECT_EQ(weg, *kartenweg(karte->weg));
            }
        } else if (kern) {
            EXPECT_TRUE(weg == Verteilerweg::Quarantaene || weg == Verteilerweg::Kelmail ||
                        weg == Verteilerweg::Aufgabe || weg == Verteilerweg::Entfernen ||
                        weg == Verteilerweg::Kern);
        } else {
            EXPECT_EQ(weg, Verteilerweg::Anbindung) << "ein Eintrag ohne Karte";
        }
        // The core executors' roads are the core tests' own; a provider's change asks the core.
        if (weg == Verteilerweg::Aufgabe || weg == Verteilerweg::Kern ||
            wr::werkzeug_aendert_konto(name))
            continue;
        gerufen.clear();
        const auto aus = ruf(name, "{}");
        if (const auto* f = aus.als_fehler()) {
            EXPECT_NE(f->text, "Für dieses Werkzeug ist kein Weg hinterlegt.");
        }
        // The delegate the road hands the call to; none for the router's own handlers.
        const auto delegat = [&]() -> std::string_view {
            switch (weg) {
                case Verteilerweg::Desktop:
                    return "desktop";
                case Verteilerweg::Quarantaene:
                    return "quarantaene";
                case Verteilerweg::Anbindung:
                    return "anbindung";
                case Verteilerweg::Kelmail:
                    return "mail";
                default:
                    break;
            }
            if (!karte) return {};
            switch (karte->weg) {
                case Weg::Office:
                    return "office";
                case Weg::Arbeitsbereich:
                    return "arbeitsbereich";
                case Weg::Anbindungsliste:
                    return "anbindungen_liste";
                case Weg::Thema:
                    return "thema";
                default:
                    return {};
            }
        }();
        if (delegat.empty()) {
            EXPECT_TRUE(gerufen.empty());
        } else {
            const std::string erwartet =
                std::string(delegat) + ":" + (delegat == "thema" ? "agent.create_topic" : name);
            EXPECT_EQ(gerufen, std::vector<std::string>{erwartet});
        }
    }
}

}  // namespace
}  // namespace kelvo::mitarbeiter
