#include "shell/start.hpp"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/abgleich/fts_nachtragen.hpp"
#include "app/abgleich/suchpflege.hpp"
#include "app/assistenz/hintergrund.hpp"
#include "app/bearbeitung/editorhost.hpp"
#include "app/dateien/anhangfaecher.hpp"
#include "app/dateien/herunterladen.hpp"
#include "app/konten/ablage_neuaufbau.hpp"
#include "app/konten/ews_konto.hpp"
#include "app/konten/graph_konto.hpp"
#include "app/konten/konten.hpp"
#include "app/konten/kontenstart.hpp"
#include "app/konten/ms_anmeldung.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "app/laufzeit/leistung.hpp"
#include "app/laufzeit/modellzugang.hpp"
#include "app/linkschutz/feed.hpp"
#include "app/mail/versand/postausgang_nachlauf.hpp"
#include "app/pim/erinnerungen.hpp"
#include "app/plugins/einspielen.hpp"
#include "app/plugins/pluginseiten.hpp"
#include "app/relmora/pflege.hpp"
#include "app/schriftkatalog/ablage.hpp"
#include "app/werkzeuge/quarantaene.hpp"
#include "auth/voska.hpp"
#include "core/schlafen.hpp"
#include "core/zeit/zeit.hpp"
#include "core/zeit/zeitzone.hpp"
#include "core/zurueckhaltung.hpp"
#include "mitarbeiter/arbeit/schleife.hpp"
#include "mitarbeiter/buero/buero.hpp"
#include "mitarbeiter/dienste/voska.hpp"
#include "mitarbeiter/kel_server/abgleich.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/verteiler/aufbau_einsetzen.hpp"
#include "platform/beenden.hpp"
#include "platform/benachrichtigung.hpp"
#include "platform/datenverzeichnis.hpp"
#include "platform/desktop_modul.hpp"
#include "platform/fenster/fenster.hpp"
#include "platform/fenster/fenster_assets.hpp"
#include "platform/fenster/fenster_schleife.hpp"
#include "platform/schluesselbund.hpp"
#include "platform/schreibreste.hpp"
#include "platform/system.hpp"
#include "shell/anbindungen/anbindungsbefehle.hpp"
#include "shell/assistenz/assistenzbefehle.hpp"
#include "shell/bearbeitung/bearbeitungsbefehle.hpp"
#include "shell/bruecke.hpp"
#include "shell/dateien/dateibefehle.hpp"
#include "shell/einstellungen/einstellungsbefehle.hpp"
#include "shell/kel_window.hpp"
#include "shell/komposition/kompositionsbefehle.hpp"
#include "shell/konten/kontobefehle.hpp"
#include "shell/linkschutz/linkschutzbefehle.hpp"
#include "shell/mail/mailbefehle.hpp"
#include "shell/mcp/mcpbefehle.hpp"
#include "shell/mitarbeiter/buerobefehle.hpp"
#include "shell/mitarbeiter/evaluationsbefehle.hpp"
#include "shell/mitarbeiter/gedaechtnisbefehle.hpp"
#include "shell/mitarbeiter/kelserverbefehle.hpp"
#include "shell/mitarbeiter/mitarbeiterbefehle.hpp"
#include "shell/mitarbeiter/mitarbeiterlauf.hpp"
#include "shell/persona_fenster.hpp"
#include "shell/pim/pimbefehle.hpp"
#include "shell/planungsvertrag.hpp"
#include "shell/plugins/pluginbefehle.hpp"
#include "shell/rahmenbefehle.hpp"
#include "shell/ui_assets.hpp"
#include "shell/waechter.hpp"

namespace kelvo::shell {

namespace fs = std::filesystem;

namespace {

int abbrechen(std::string_view meldung) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(meldung.size()), meldung.data());
    return kAbbruchStatus;
}

// The start's index checks read every key of store and index under the core's lock, a core
// busy for up to a second at 100,000 mails: they begin a moment after the first answer is out,
// so the rest of the first page's commands (asked within a tenth of a second of each other) go
// first, and without any command (only the MCP server, no page) after this long.
constexpr std::chrono::seconds kIndexpruefungSpaetestens{5};
constexpr std::chrono::milliseconds kIndexpruefungNachErsterAntwort{750};
// The setup step's work that waits for the first answer begins after this long without one.
constexpr std::chrono::seconds kEinrichtungSpaetestens{5};

// The first answer has gone out: once told, it stays so for every waiter, however late.
class ErsteAntwort {
  public:
    void melden() {
        {
            std::lock_guard l(m_);
            gemeldet_ = true;
        }
        cv_.notify_all();
    }
    // Until it is told or `hoechstens` passed; false on a stop request.
    bool abwarten(const std::stop_token& stop, std::chrono::milliseconds hoechstens) {
        std::unique_lock l(m_);
        cv_.wait_for(l, stop, hoechstens, [this] { return gemeldet_; });
        return !stop.stop_requested();
    }

  private:
    std::mutex m_;
    std::condition_variable_any cv_;
    bool gemeldet_ = false;
};

std::shared_ptr<core::Gesperrt<store::Store>> gesperrt(store::Store s) {
    return std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(s));
}

// The long-lived threads of the setup step. They run until the UI loop ends;
// then they are asked to stop and joined.
struct Hintergrund {
    std::vector<std::jthread> faeden;
};

// The office bridge as the interface's build left it beside its pages; none
// in a build without it, and the scheme then says it could not be loaded.
std::string office_bruecke() {
    for (const auto& asset : ui_assets()) {
        if (asset.pfad != "/kel-office-bridge.js") continue;
        if (auto text = platform::asset_entpacken(asset)) return std::move(*text);
    }
    return {};
}

}  // namespace

void editorschema_eintragen(platform::HostKonfig& konfig, const AppState& state) {
    konfig.schemata.emplace_back(
        std::string(app::kEditorSchema), [ablage = state.bearbeitungen, buero = state.buero,
                                          paket = state.editor, schriften = state.schriften,
                                          bruecke = std::make_shared<const std::string>(
                                              office_bruecke())](const platform::SchemaAnfrage& a) {
            return app::editor_anfrage_bedienen(
                a, {*ablage, *buero, &mitarbeiter::bueroupload, *paket, *bruecke, schriften.get()});
        });
    konfig.schema_koerpergrenze = [](std::string_view schema) {
        return schema == app::kEditorSchema ? app::kEditorKoerperGrenze
                                            : platform::kSchemaKoerperGrenze;
    };
}

bool fenster_schliessen_erbeten(platform::Fensterhost& host, app::Bueroablage& buero,
                                std::string_view label) {
    const bool zu = fenster_ereignis_behandeln(host, label);
    if (zu) mitarbeiter::office_fenster_geschlossen(buero, label);
    return zu;
}

Startanschluesse startanschluesse() {
    Startanschluesse a;
    a.kontoarten = app::kontoarten_dieser_fassung();
    a.hauptkonto = [arten = a.kontoarten](const auth::MsAnmeldung& ms, const fs::path& datenordner,
                                          app::Hinweisfach& hinweis) {
        // A remembered ActiveSync account moves to EWS once; a failed move leaves the
        // store's core without a provider.
        if (auto umzug = app::activesync_auf_ews_umziehen(arten, ms, datenordner, hinweis))
            return std::optional(std::move(*umzug));
        return app::hauptkonto_oeffnen(arten, ms, datenordner, &hinweis);
    };
    a.kontenaufgaben = [](AppState& state, core::Laufzeit&) {
        app::kontenaufgaben_beim_start(state);
    };
    a.einschaetzung = [](AppState& state, core::Laufzeit& laufzeit) {
        state.einschaetzung =
            std::make_shared<core::Zeitgeber>(app::automatische_einschaetzung(state, laufzeit));
    };
    a.modelleinstellungen = [](app::Kernzustand& kern, const auth::MsAnmeldung& ms,
                               const fs::path& datenordner, app::Hinweisfach& hinweis) {
        return app::modelleinstellungen_anwenden(kern, ms.anmeldespeicher, datenordner, hinweis);
    };
    a.befehle.emplace_back(&kontobefehle_eintragen);
    a.befehle.emplace_back(&mitarbeiterbefehle_eintragen);
    a.befehle.emplace_back(&kelserverbefehle_eintragen);
    a.befehle.emplace_back(&evaluationsbefehle_eintragen);
    a.befehle.emplace_back(&buerobefehle_eintragen);
    a.befehle.emplace_back(&gedaechtnisbefehle_eintragen);
    a.befehle.emplace_back(&anbindungsbefehle_eintragen);
    a.befehle.emplace_back(&linkschutzbefehle_eintragen);
    a.befehle.emplace_back(&mcpbefehle_eintragen);
    a.befehle.emplace_back(&pluginbefehle_eintragen);
    // First of the setup step: the local MCP server with the stored settings; a client may
    // call it before any page is open.
    a.einrichtung.push_back(
        {[](AppState& state, const App& app, std::stop_token) { start_mcp_server(state, app); }});
    // The rest begins after the first answer.
    const auto danach = [&a](auto lauf) { a.einrichtung.push_back({std::move(lauf), true}); };
    // The time zone database, read before the co-worker's first step asks for a zone (the
    // step's context names the local time): not on the road of the first card.
    danach([](AppState&, const App&, std::stop_token) { core::zeitzonen_vorladen(); });
    // The co-worker thread with job processing.
    danach([](AppState& state, const App& app, std::stop_token stop) {
        mitarbeiter_laufen(state, app.laufzeit, std::move(stop));
    });
    // The Kel-Server link task: passes until the program ends, run tasks included.
    danach([](AppState& state, const App&, std::stop_token stop) {
        mitarbeiter::kel_server_abgleich(
            state.datenordner, state.microsoft ? state.microsoft->anmeldespeicher : nullptr, stop);
    });
    // The retired VOSKA sign-in, once per start.
    danach([](AppState& state, const App&, std::stop_token) {
        std::optional<fs::path> lokal;
        if (const char* l = std::getenv("LOCALAPPDATA"); l && *l) lokal = fs::path(l);
        mitarbeiter::voska_bereinigung(state.datenordner, *state.microsoft->anmeldespeicher,
                                       auth::kVoskaServer, lokal);
    });
    // The relay sign-in, kept fresh in the background.
    danach([](AppState&, const App&, std::stop_token stop) {
        app::relmora_anmeldung_pflegen(app::relmora_betrieb(), stop);
    });
    // Last of the setup step: the phishing list, refreshed in the background.
    danach([](AppState&, const App& app, std::stop_token stop) {
        if (auto* linkschutz = app.zustaende->finden<app::Linkschutz>())
            app::linkschutz_schleife(*linkschutz, app::feed_quelle_aus_umgebung(), stop);
    });
    return a;
}

Befehlstabelle befehlstabelle(const Startanschluesse& anschluesse) {
    Befehlstabelle tabelle;
    rahmenbefehle_eintragen(tabelle);
    kompositionsbefehle_eintragen(tabelle);
    mailbefehle_eintragen(tabelle);
    assistenzbefehle_eintragen(tabelle);
    dateibefehle_eintragen(tabelle);
    bearbeitungsbefehle_eintragen(tabelle);
    einstellungsbefehle_eintragen(tabelle);
    pimbefehle_eintragen(tabelle);
    for (const auto& eintragen : anschluesse.befehle) eintragen(tabelle);
    return tabelle;
}

std::expected<app::Kernzustand, std::string> startkern(
    const Startanschluesse& anschluesse, const auth::MsAnmeldung& ms, const fs::path& datenordner,
    app::Hinweisfach& hinweis, std::optional<app::Ablagestoerung>* stoerung, bool neu_angelegt) {
    std::optional<std::string> ausfall;
    if (anschluesse.hauptkonto) {
        if (auto mit_konto = anschluesse.hauptkonto(ms, datenordner, hinweis)) {
            if (*mit_konto) return std::move(**mit_konto);
            // An account that cannot be connected is the user's business, not a
            // reason to give up the stored data: say so and go on without it.
            app::hinweis_setzen(hinweis, mit_konto->error());
            ausfall = std::move(mit_konto->error());
        }
    }
    auto kern = app::kern_oeffnen(datenordner);
    if (kern) {
        kern->api.hauptkonto_ausfall = std::move(ausfall);
        return std::move(*kern);
    }

    // A windowed user never sees standard error; the notice reaches the page
    // and says what is true of the cause.
    const auto grund = app::ablagestoerung_erkennen(datenordner, kern.error());
    std::fprintf(stderr, "Die Ablage unter %s liess sich nicht oeffnen: %s\n", datenordner.c_str(),
                 kern.error().text().c_str());
    // A damaged file is set aside and kept; a fresh store takes what could be read out of it,
    // and the accounts are connected again from there.
    if (grund == app::Ablagestoerung::beschaedigt && !neu_angelegt) {
        if (auto rettung = app::beschaedigte_ablage_beiseitelegen(datenordner)) {
            auto wieder = startkern(anschluesse, ms, datenordner, hinweis, stoerung, true);
            if (wieder && wieder->datenordner) {
                app::hinweis_setzen(hinweis, app::neuaufbau_hinweis(*rettung));
                return wieder;
            }
            if (wieder) return wieder;
        } else {
            std::fprintf(stderr, "Beschaedigte Ablage: %s\n", rettung.error().text().c_str());
        }
    }
    if (stoerung != nullptr) *stoerung = grund;
    app::hinweis_setzen(hinweis, app::ablagestoerung_hinweis(grund, datenordner, kern.error()));
    auto fluechtig = app::kern_oeffnen(std::nullopt);
    if (!fluechtig)
        return std::unexpected(
            std::string("Ein Kern im Arbeitsspeicher muss sich einrichten lassen"));
    return std::move(*fluechtig);
}

int run_app(const Startanschluesse& anschluesse) {
    // The restart point: whatever the user answers from here on belongs to this run.
    const std::int64_t start_ms = core::jetzt_ms();
    // While no other thread reads the environment.
    platform::webansicht_umgebung_setzen(platform::modus_waehlen());
    // The data directory and its protection.
    const fs::path datenordner = platform::data_dir();
    // Another user's folder is refused before anything is read or written there.
    if (!platform::datenordner_start_pruefen(datenordner)) return 0;
    if (!platform::efs_start_pruefen(datenordner)) return 0;
    // Temporary files of saves a kill cut short, in the user's folders too, go before this
    // start saves anything; from here on this process notes its own.
    const fs::path schreibreste = datenordner / "schreibreste";
    if (auto r = platform::schreibreste_aufraeumen(schreibreste); !r)
        std::fprintf(stderr, "Reste abgebrochener Speichervorgänge: %s\n",
                     r.error().text().c_str());
    if (auto r = platform::schreibreste_aufzeichnen(schreibreste); !r)
        std::fprintf(stderr, "Speichervorgänge werden nicht vermerkt: %s\n",
                     r.error().text().c_str());

    core::Laufzeit laufzeit;

    // Sign-in settings and the notice slot.
    auto einstellungen = app::ms_testadressen_setzen(app::ms_login_config());
    if (!einstellungen) return abbrechen(einstellungen.error());
    const auto ms = app::ms_anmeldung_bauen(platform::schluesselbund_secret_service(),
                                            std::move(*einstellungen));
    auto hinweis = std::make_shared<app::Hinweisfach>();

    // A server's back-off outlives the program: the next start waits it out too.
    core::zurueckhaltung_ablegen(datenordner / "zurueckhaltung.json");

    // Before any connection to tarvex.db or mitarbeiter.db takes its log in.
    app::ablage_protokoll_pruefen(datenordner);
    if (auto satz = mitarbeiter::kel_protokoll_pruefen(datenordner)) {
        std::fprintf(stderr, "%s\n", satz->c_str());
        app::hinweis_setzen(*hinweis, std::move(*satz));
    }

    // The core.
    std::optional<app::Ablagestoerung> stoerung;
    auto kern = startkern(anschluesse, *ms, datenordner, *hinweis, &stoerung);
    if (!kern) return abbrechen(kern.error());
    app::schreibsperre_merken(stoerung);
    // Before any account can send, and only by the process that holds the
    // data folder: another one's replacement may be under way there.
    if (kern->datenordner) app::versandjournal_reste_aufraeumen(datenordner);

    // Model settings.
    std::shared_ptr<const app::KiVerbindung> modell;
    if (anschluesse.modelleinstellungen)
        modell = anschluesse.modelleinstellungen(*kern, *ms, datenordner, *hinweis);
    const bool modell_bereit = kern->modell != nullptr;

    // The remaining shared handles, empty.
    Gemeinsames gemeinsam;

    auto leser_db = app::leser_oeffnen(datenordner, stoerung);
    if (!leser_db) {
        std::fprintf(stderr, "Der lesende Zugang liess sich nicht oeffnen: %s\n",
                     leser_db.error().text().c_str());
        leser_db = app::leser_oeffnen(datenordner, stoerung, true);
        if (!leser_db) return abbrechen("Ein Leser im Arbeitsspeicher muss sich einrichten lassen");
    }
    auto nebenleser = app::nebenleser_anlegen(datenordner, *leser_db, stoerung);
    auto leser = gesperrt(std::move(*leser_db));

    auto state = std::make_shared<AppState>();
    state->gestartet_ms = start_ms;
    state->mcp = gemeinsam.mcp;
    state->anhaenge = kern->anhaenge;
    state->kern =
        std::make_shared<core::Gesperrt<app::Kernzustand>>(std::in_place, std::move(*kern));
    state->fortschritt = gemeinsam.fortschritt;
    state->microsoft = ms;
    // The relay grant lives in the same credential store as the other sign-ins.
    app::relmora_einrichten(ms->anmeldespeicher);
    state->datenordner = datenordner;
    state->leser = leser;
    state->nebenleser = std::move(nebenleser);
    state->modell_bereit = std::make_shared<core::Gesperrt<bool>>(std::in_place, modell_bereit);
    state->modell = std::make_shared<core::Gesperrt<std::shared_ptr<const app::KiVerbindung>>>(
        std::in_place, modell);
    state->hinweis = hinweis;
    state->kontenbetrieb = std::make_shared<const app::Kontenbetrieb>(
        app::kontenbetrieb_dieser_fassung(anschluesse.kontoarten));
    state->stand = gemeinsam.stand;
    state->neue_post_haupt = gemeinsam.neue_post_haupt;
    state->konten_aufgaben = gemeinsam.konten_aufgaben;
    state->entdeckung = gemeinsam.entdeckung;
    state->indexzahlen = gemeinsam.indexzahlen;
    state->ki_anfragen = gemeinsam.ki_anfragen;
    state->uebernahmen = gemeinsam.uebernahmen;
    // The forwarding loader downloads through the shared attachment road.
    state->anhang_holen =
        [anhaenge = state->anhaenge](
            const std::optional<std::string>& konto, const std::string& mail,
            const std::string& anhang) -> std::expected<core::AttachmentContent, std::string> {
        auto daten =
            app::anhang_herunterladen(*anhaenge, konto.value_or(std::string()), mail, anhang);
        if (!daten) return std::unexpected(daten.error().text());
        return core::AttachmentContent{(*daten)->daten, (*daten)->inhaltstyp};
    };
    state->bearbeitungen = gemeinsam.bearbeitungen;
    state->buero = gemeinsam.buero;
    // Once, before the windows open: a scheme is fixed for the whole run.
    // A reinstall cut short is finished or undone before any plugin is loaded.
    app::plugin_reste_aufraeumen();
    state->editor = std::make_shared<const app::Editorpaket>(app::editor_plugin_pruefen());
    state->plugins_beim_start = std::make_shared<const app::PluginsBeimStart>(
        app::plugins_beim_start_erfassen(app::plugins_auflisten()));
    state->schriften = gemeinsam.schriften;
    // Before the first editor request: the package's font mask and a stored catalogue of
    // this very package.
    if (auto z = state->schriften->sperren()) {
        auto maske = app::schriftmaske_einstellung();
        if (!maske) std::fprintf(stderr, "%s\n", maske.error().c_str());
        (**z).maske = maske.value_or(app::kSchriftmaske);
    }
    app::abgelegten_schriftkatalog_laden(*state->editor, *state->schriften);
    state->plugins = gemeinsam.plugins;

    // Index entries of mail deleted just before a crash, then what the index lacks (a rebuilt
    // index, lost documents) built from the store; off the UI thread.
    auto erste_antwort = std::make_shared<ErsteAntwort>();
    laufzeit.starten([kern = state->kern, hinweis, erste_antwort,
                      datenordner](std::stop_token stop) {
        if (!erste_antwort->abwarten(stop, kIndexpruefungSpaetestens)) return;
        if (!core::schlafen(stop, kIndexpruefungNachErsterAntwort)) return;
        // The store's keys are read without the core; under it only the index is walked.
        std::vector<std::uint64_t> gespeichert;
        if (auto db = store::store_open_in_data_dir(datenordner))
            if (auto abdruck = app::gespeicherte_schluessel_lesen(*db))
                gespeichert = std::move(*abdruck);
        while (kern->wartende() > 0 && !stop.stop_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (auto k = kern->sperren()) {
            auto& api = (*k)->api;
            if (auto r =
                    app::verwaiste_indexeintraege_entfernen(api.haupt.speicher, api, gespeichert);
                !r)
                std::fprintf(stderr, "Suchindex: verwaiste Einträge blieben: %s\n",
                             r.error().text().c_str());
        }
        // Both checks hold every key of store and index at once: megabytes at 100,000 mails.
        (void)platform::freigegebenen_speicher_abgeben(0);
        app::suchindex_aufbau_aufgabe(stop, *kern, *hinweis);
        (void)platform::freigegebenen_speicher_abgeben(0);
    });

    // Interrupted sends decided before any pass, the released ones sent by the first flush.
    if (state->kern) app::postausgang_beim_start(*state, &laufzeit);

    // Account background tasks.
    if (anschluesse.kontenaufgaben) anschluesse.kontenaufgaben(*state, laufzeit);

    // A further connection for background work, else the reader's; and one for queueing
    // mails. Not where this process may not write: then the reader's (read-only) alone, so
    // nothing reaches a folder another process holds.
    state->speicher = leser;
    if (!stoerung) {
        if (auto db = store::store_open_in_data_dir(datenordner))
            state->speicher = gesperrt(std::move(*db));
        if (auto db = store::store_open_in_data_dir(datenordner))
            state->versand = gesperrt(std::move(*db));
    }

    // A damaged tarvex.db, met by any query from now on (or before, during the start), is set
    // aside and rebuilt from the servers on a thread of its own; its writes stopped already.
    app::ablageschaden_beobachten([state, laufzeit = &laufzeit](const fs::path& datei) {
        // Kel's database: its thread sets it aside at its next cycle.
        if (datei.filename() == "mitarbeiter.db")
            app::hinweis_setzen(*state->hinweis, std::string(mitarbeiter::kKelAblageBeschaedigt));
        if (datei.filename() != "tarvex.db") return;
        laufzeit->starten(
            [state, laufzeit](std::stop_token) { app::ablage_neu_aufbauen(*state, laufzeit); });
    });

    // The assessment of new mail and the one-time tasks.
    if (anschluesse.einschaetzung) anschluesse.einschaetzung(*state, laufzeit);
    // The full-text index on a connection of its own, beside the sync's writer and the reader;
    // where tarvex.db cannot be written, the reader's (nothing then waits for it).
    auto index_db = store::store_open_in_data_dir(datenordner);
    auto index = index_db ? gesperrt(std::move(*index_db)) : leser;
    state->volltext = index;
    laufzeit.starten([index, hinweis](std::stop_token stop) {
        app::fts_nachtragen_aufgabe(stop, *index, *hinweis);
    });
    laufzeit.starten([hinweis](std::stop_token stop) {
        app::anhangfaecher_beim_start(stop, app::anhang_ablageordner(), *hinweis);
    });

    // The performance log.
    app::perf_log_open(datenordner);

    // Commands, managed states, the window host.
    auto tabelle = befehlstabelle(anschluesse);
    auto zustaende = std::make_shared<Zustaende>();
    zustaende->verwalten(std::make_shared<WindowState>());
    zustaende->verwalten(state);
    zustaende->verwalten(app::linkschutz_neu(datenordner));
    Dispatcher dispatcher(std::move(tabelle), zustaende, laufzeit, &app::perf_log_entry);
    dispatcher.nach_erster_antwort([erste_antwort] { erste_antwort->melden(); });

    auto konfig = host_konfig(dispatcher);
    // The plugins' schemes first, then the office editor's, then the quarantine view.
    pluginschemata_eintragen(konfig, state->plugins_beim_start);
    konfig.schemata.emplace_back("quarantaene", &app::quarantaene_seite_liefern);
    // The pages' local storage and caches stay with the user's data.
    konfig.webdaten = datenordner / "webansicht";
    editorschema_eintragen(konfig, *state);
    auto host_platz = std::make_shared<platform::Fensterhost*>(nullptr);
    konfig.schliessen_erbeten = [host_platz, buero = state->buero](const std::string& label) {
        return *host_platz ? fenster_schliessen_erbeten(**host_platz, *buero, label) : true;
    };

    // The application: main window, setup step, UI loop.
    auto host = platform::fensterhost_starten(std::move(konfig), platform::modus_waehlen());
    if (!host) return abbrechen("Das Fenster liess sich nicht starten: " + host.error());
    *host_platz = host->get();
    dispatcher.fensterhost_setzen(host->get());

    Hintergrund hintergrund;
    try {
        hintergrund.faeden.emplace_back([](std::stop_token stop) {
            hauptthread_waechter(stop, [](std::move_only_function<void()> f) {
                return platform::ui_posten(std::move(f));
            });
        });
        hintergrund.faeden.emplace_back([datenordner, hinweis](std::stop_token stop) {
            app::reminder_loop(
                stop, datenordner, *hinweis, [](std::string_view titel, std::string_view text) {
                    return platform::benachrichtigung_zeigen(titel, text).has_value();
                });
        });
        // The setup step's later work waits for the first answer too.
        for (const auto& schritt : anschluesse.einrichtung) {
            hintergrund.faeden.emplace_back(
                [schritt, erste_antwort, state, app = dispatcher.app()](std::stop_token stop) {
                    if (schritt.nach_erster_antwort &&
                        !erste_antwort->abwarten(stop, kEinrichtungSpaetestens))
                        return;
                    schritt.lauf(*state, app, stop);
                });
        }
    } catch (const std::system_error&) {
        return abbrechen("failed to spawn thread");
    }

    {
        // SIGTERM and SIGINT end the loop like closing the last window; the
        // shutdown below then has a bounded time (a running SMTP exchange
        // gets its grace period), and the stores close with the core.
        platform::Signalwache wache([] { platform::ui_schleife_beenden(); });
        platform::ui_schleife_laufen();
        // The MCP server's calls reach the state and the pool: it ends first.
        app::mcp_beenden(*state->mcp);
        app::ablageschaden_beobachten(nullptr);
        // No command task may outlive the windows it might still reach.
        hintergrund.faeden.clear();
        laufzeit.anhalten();
    }
    return 0;
}

Aufrufart aufrufart(std::span<char*> argumente) {
    Aufrufart art;
    if (argumente.size() < 2 || std::string_view(argumente[1]) != kVertragSchalter) return art;
    art.vertrag = true;
    if (argumente.size() > 2) art.pfad = argumente[2];
    return art;
}

int programm(std::span<char*> argumente) {
    platform::freigegebenen_speicher_behalten();
    // Before anything of the co-worker runs: the contract report reads the registry too.
    mitarbeiter::kel_aufbau_einsetzen();
    const auto art = aufrufart(argumente);
    if (!art.vertrag) return run_app(startanschluesse());
    if (!art.pfad) return abbrechen("contract report path");
    return planungsvertrag_pruefen(*art.pfad, werkzeugkatalog());
}

}  // namespace kelvo::shell
