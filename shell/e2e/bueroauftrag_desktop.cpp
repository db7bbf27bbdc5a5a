// The co-worker's office requests through a real editor window: the interface's editor window
// in a WebKitGTK window opened as `fenster_oeffnen` opens it, framing the stand-in editor package
// served under `editor` with the office bridge script; the window registers through the command
// table, fetches the requests the co-worker queues, has the editor carry them out and confirms
// them. A read, a change bound to the read revision, a second read that sees the change and an
// export filed in the topic archive; closing the window takes its registration away. Run under
// `xvfb-run -a`.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "app/bearbeitung/bearbeitung.hpp"
#include "app/bearbeitung/editorhost.hpp"
#include "app/bearbeitung/testdata/editorpaket.hpp"
#include "core/laufzeit.hpp"
#include "core/testdata/abwarten.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/buero/buero.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/verteiler/aufbau_einsetzen.hpp"
#include "platform/fenster/fenster.hpp"
#include "platform/testdata/testordner.hpp"
#include "shell/bearbeitung/bearbeitungsbefehle.hpp"
#include "shell/bruecke.hpp"
#include "shell/e2e/desktop_lauf.hpp"
#include "shell/kel_window.hpp"
#include "shell/mitarbeiter/buerobefehle.hpp"
#include "shell/plugins/pluginbefehle.hpp"
#include "shell/start.hpp"

namespace {

using namespace kelvo;
using nlohmann::json;

// The stand-in editor's page: its document frame holds the editor's members the bridge uses.
constexpr const char* kEditorseite =
    "<!doctype html>\n<meta charset=\"utf-8\">\n<title>Euro-Office (Attrappe)</title>\n"
    "<div id=\"editor\"><iframe src=\"innen.html\"></iframe></div>\n";

// Polls `bedingung` until it holds or `frist` has passed: for a step that must come within a
// time of the program's own.
bool warten(const std::function<bool()>& bedingung, std::chrono::seconds frist) {
    const auto ende = std::chrono::steady_clock::now() + frist;
    while (std::chrono::steady_clock::now() < ende) {
        if (bedingung()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return bedingung();
}

json sitzungen(app::Bueroablage& buero) {
    auto z = buero.sperren();
    if (!z) return json();
    return mitarbeiter::office_sitzungen_auflisten(**z, core::jetzt_ms());
}

// One office tool call of the conversation, waited for until the window has confirmed it.
json ausfuehren(app::Bueroablage& buero, std::int64_t gespraech, std::string_view werkzeug,
                const json& argumente, std::string& fehler) {
    const auto eingereiht = mitarbeiter::office_werkzeug_ausfuehren(buero, gespraech, werkzeug,
                                                                    argumente, core::jetzt_ms());
    const auto id = mitarbeiter::office_auftrag_eingereiht(eingereiht);
    if (!id) {
        fehler = std::string(werkzeug) + " nicht eingereiht: " + eingereiht.dump();
        return json();
    }
    json ausgang;
    core::test::abwarten_bis(
        [&] {
            auto a = mitarbeiter::office_auftrag_lesen(&buero, gespraech, *id, core::jetzt_ms());
            if (!a) return false;
            ausgang = std::move(*a);
            const auto status = ausgang.value("status", "");
            return status != "queued" && status != "running";
        },
        "das Ende von " + std::string(werkzeug), std::chrono::milliseconds(100));
    if (ausgang.value("status", "") != "completed") {
        fehler = std::string(werkzeug) + ": " + ausgang.dump();
        return json();
    }
    return ausgang["result"];
}

std::string ablauf(platform::Fensterhost& h, const shell::App& app, app::Bueroablage& buero,
                   const std::string& schluessel, mitarbeiter::MitarbeiterDb& db,
                   std::int64_t gespraech) {
    if (auto r =
            shell::fenster_oeffnen(app, "index.html?fenster=bearbeiten&schluessel=" + schluessel,
                                   "Quartal.xlsx – Fenra Kelvo", "bearbeiten");
        !r)
        return r.error();
    std::string label;
    for (const auto& l : h.fenster())
        if (l.starts_with("bearbeiten-")) label = l;
    if (label.empty()) return "Kein Editorfenster offen.";

    // The window's bridge registers the session, then reports the editor's abilities once it
    // has learnt them; Kel reads them from the list before it asks for anything.
    json liste;
    core::test::abwarten_bis(
        [&] {
            liste = sitzungen(buero);
            if (!liste.is_array() || liste.size() != 1) return false;
            const auto& f = liste[0]["capabilities"];
            return f.is_array() &&
                   std::find(f.begin(), f.end(), json("office.read_range")) != f.end() &&
                   std::find(f.begin(), f.end(), json("office.write_range")) != f.end();
        },
        "die Anmeldung des Editorfensters", std::chrono::milliseconds(100));
    const auto& s = liste[0];
    if (s.value("session", "") != schluessel || s.value("name", "") != "Quartal.xlsx")
        return "Anmeldung: " + s.dump();

    std::string fehler;
    const json bereich = {{"session", schluessel}, {"range", "A1:B1"}};
    const auto gelesen = ausfuehren(buero, gespraech, "office.read_range", bereich, fehler);
    if (!fehler.empty()) return fehler;
    if (!gelesen.contains("revision") || !gelesen["revision"].is_string())
        return "Keine Revision: " + gelesen.dump();
    const json werte = json::array({json::array({"Umsatz", 42})});
    const auto geschrieben = ausfuehren(buero, gespraech, "office.write_range",
                                        {{"session", schluessel},
                                         {"range", "A1:B1"},
                                         {"values", werte},
                                         {"expectedRevision", gelesen["revision"]}},
                                        fehler);
    if (!fehler.empty()) return fehler;
    if (geschrieben.contains("error")) return "Schreiben: " + geschrieben.dump();
    const auto wieder = ausfuehren(buero, gespraech, "office.read_range", bereich, fehler);
    if (!fehler.empty()) return fehler;
    if (wieder.value("revision", "") == gelesen["revision"].get<std::string>())
        return "Die Revision blieb nach der Änderung: " + wieder.dump();
    if (wieder.value("values", json()) != werte)
        return "Gelesen nach dem Schreiben: " + wieder.dump();

    // An export: the window uploads the editor's file through the editor scheme, then reports;
    // the file lands in the conversation's topic archive.
    const auto exportiert = ausfuehren(
        buero, gespraech, "office.export_document",
        {{"session", schluessel}, {"format", "pdf"}, {"expectedRevision", wieder["revision"]}},
        fehler);
    if (!fehler.empty()) return fehler;
    if (exportiert.value("name", "") != "Quartal.pdf" ||
        exportiert.value("savedToArchive", false) != true || !exportiert.contains("documentId"))
        return "Export: " + exportiert.dump();
    auto abfrage = db.verbindung.vorbereiten_einmalig(
        "SELECT substr(CAST(original AS TEXT),1,13) FROM arbeitsdokumente WHERE id=?1 AND "
        "gespraech=?2");
    if (!abfrage) return "Abfrage: " + abfrage.error().text();
    abfrage->binden(exportiert["documentId"].get<std::int64_t>(), gespraech);
    auto anfang = abfrage->erste([](const store::Zeile& z) { return z.text(0); });
    if (!anfang || !*anfang || **anfang != "%PDF-attrappe")
        return "Das abgelegte Dokument ist nicht das PDF des Editors.";

    // Closed as by its title bar: the registration goes at once, not after 15 s.
    if (auto r = h.schliessen(label); !r) return r.error();
    if (!warten([&] { return sitzungen(buero) == json::array(); }, std::chrono::seconds(10)))
        return "Anmeldung nach dem Schliessen: " + sitzungen(buero).dump();
    return {};
}

std::string dateiinhalt(const std::filesystem::path& pfad) {
    return platform::test::dateiinhalt(pfad);
}

}  // namespace

int main() {
    kelvo::mitarbeiter::kel_aufbau_einsetzen();
    const std::filesystem::path attrappe =
        std::filesystem::path(KELVO_QUELLORDNER) / "ui" / "e2e" / "editorpaket";
    std::optional<app::test::Editorpaketwerkstatt> werkstatt;
    try {
        werkstatt.emplace(std::map<std::string, std::string>{
            {"bearbeiten.html", kEditorseite},
            {"innen.html", dateiinhalt(attrappe / "innen.html")},
            {"app.js", dateiinhalt(attrappe / "app.js")},
            {"app.js.br", app::test::brotli(dateiinhalt(attrappe / "app.js"))}});
    } catch (const std::exception& e) {
        std::printf("Editorpaket: %s\n0 passed, 1 failed\n", e.what());
        return 1;
    }

    auto state = std::make_shared<shell::AppState>();
    state->bearbeitungen = std::make_shared<app::Bearbeitungsablage>();
    state->buero = std::make_shared<app::Bueroablage>();
    state->editor = std::make_shared<const app::Editorpaket>(werkstatt->paket());
    state->datenordner = werkstatt->daten;
    // The conversation whose topic archive takes the export.
    auto db = mitarbeiter::mitarbeiter_db_oeffnen(state->datenordner);
    auto gespraech = db ? mitarbeiter::gespraech_anlegen(*db, "Quartal", 1)
                        : mitarbeiter::Ergebnis<std::int64_t>(std::unexpected(db.error()));
    if (!gespraech) {
        std::printf("Gespräch: %s\n0 passed, 1 failed\n", gespraech.error().text.c_str());
        return 1;
    }
    auto sitzung = app::bearbeitung_neu(*state->bearbeitungen, *state->editor, "xlsx",
                                        std::string("Quartal.xlsx"), core::jetzt_ms());
    if (!sitzung) {
        std::printf("Sitzung: %s\n0 passed, 1 failed\n", sitzung.error().text().c_str());
        return 1;
    }

    // The commands the editor window uses, as the program registers them.
    shell::Befehlstabelle tabelle;
    shell::bearbeitungsbefehle_eintragen(tabelle);
    shell::buerobefehle_eintragen(tabelle);
    shell::pluginbefehle_eintragen(tabelle);
    auto zustaende = std::make_shared<shell::Zustaende>();
    zustaende->verwalten(std::make_shared<shell::WindowState>());
    zustaende->verwalten(state);
    core::Laufzeit laufzeit;
    shell::Dispatcher dispatcher(std::move(tabelle), zustaende, laufzeit, {});

    auto konfig = shell::host_konfig(dispatcher);
    konfig.fluechtig = true;
    shell::editorschema_eintragen(konfig, *state);
    auto host_platz = std::make_shared<platform::Fensterhost*>(nullptr);
    konfig.schliessen_erbeten = [host_platz, buero = state->buero](const std::string& label) {
        return *host_platz ? shell::fenster_schliessen_erbeten(**host_platz, *buero, label) : true;
    };
    auto host = platform::fensterhost_starten(std::move(konfig), platform::Modus::desktop);
    if (!host) {
        std::printf("Fenster liess sich nicht öffnen: %s\n0 passed, 1 failed\n",
                    host.error().c_str());
        return 1;
    }
    *host_platz = host->get();
    dispatcher.fensterhost_setzen(host->get());

    const auto fehler = shell::test::neben_der_schleife(std::chrono::seconds(240), [&] {
        return ablauf(**host, dispatcher.app(), *state->buero, sitzung->schluessel, *db,
                      *gespraech);
    });
    host->reset();
    laufzeit.anhalten();
    return shell::test::urteil(fehler);
}
