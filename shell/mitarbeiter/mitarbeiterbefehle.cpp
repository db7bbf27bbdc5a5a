#include "shell/mitarbeiter/mitarbeiterbefehle.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "app/komposition/kel_hinweis.hpp"
#include "app/laufzeit/chatmelder.hpp"
#include "app/laufzeit/im_betrieb.hpp"
#include "app/laufzeit/leistung.hpp"
#include "app/laufzeit/modellzugang.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/arbeit/auftraege.hpp"
#include "mitarbeiter/arbeit/befehle.hpp"
#include "mitarbeiter/aufbau/kel_einstellungen.hpp"
#include "mitarbeiter/buero/buero.hpp"
#include "mitarbeiter/chat/gespraechexport.hpp"
#include "mitarbeiter/chat/senden.hpp"
#include "mitarbeiter/chat/stand.hpp"
#include "mitarbeiter/dateien/arbeitsordner.hpp"
#include "mitarbeiter/dienste/dataloader.hpp"
#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/kel_server/auftrag.hpp"
#include "mitarbeiter/mail/editor.hpp"
#include "mitarbeiter/themen/themen.hpp"
#include "mitarbeiter/themen/themenrouting.hpp"
#include "mitarbeiter/uebersicht/uebersicht.hpp"
#include "mitarbeiter/werkzeuge/pc_sitzung.hpp"
#include "shell/app_state.hpp"
#include "shell/kel_window.hpp"

namespace kelvo::shell {

namespace {

constexpr std::string_view kKeinAnmeldespeicher = "Der Anmeldespeicher ist nicht verfügbar.";
// How long an answer to a card waits for its step's notice; a longer step is read by the poll.
constexpr std::chrono::milliseconds kKartenschrittWarten{300};

// A job the user queued ends the co-worker's pause, so that the answer or
// the card comes without waiting out the 2-second pace.
template <class T>
mitarbeiter::Ergebnis<T> geweckt(app::Betrieb& b, mitarbeiter::Ergebnis<T> r) {
    if (r) b.mitarbeiter_wecker->wecken();
    return r;
}

mitarbeiter::Ergebnis<void> fenster_pruefen(const platform::Fenster& f) {
    if (f.label == kHauptfenster || f.label == kPersonafenster) return {};
    return kontext::ohne_art(std::string(kNurMitarbeiterfenster));
}

mitarbeiter::Ergebnis<void> agent_einstellen(Zustand<AppState> state, platform::Fenster f,
                                             nlohmann::json einstellungen) {
    if (auto r = fenster_pruefen(f); !r) return r;
    auto e = mitarbeiter::einstellungen_aus_wert(einstellungen);
    if (!e) return std::unexpected(std::move(e.error()));
    return mitarbeiter::einstellungen_speichern(state->datenordner, *e);
}

mitarbeiter::Ergebnis<void> agent_kontext_einstellen(Zustand<AppState> state, platform::Fenster f,
                                                     nlohmann::json einstellungen) {
    // The record is an argument: read before the window, checked against its limits before
    // anything is opened.
    auto k = mitarbeiter::kontext_aus_wert(einstellungen);
    if (!k)
        return kontext::ohne_art(dispatch_detail::ungueltig_text("agent_kontext_einstellen",
                                                                 "einstellungen", k.error().text));
    if (auto r = fenster_pruefen(f); !r) return r;
    if (auto r = mitarbeiter::kontextgrenzen_pruefen(*k); !r)
        return std::unexpected(std::move(r.error()));
    return mitarbeiter::kontext_speichern(state->datenordner, *k);
}

mitarbeiter::Ergebnis<void> agent_entscheiden(Zustand<AppState> state, platform::Fenster f,
                                              std::int64_t id, bool erlauben,
                                              std::optional<std::string> fingerabdruck) {
    if (auto r = fenster_pruefen(f); !r) return r;
    return geweckt(*state, mitarbeiter::freigabe_beschliessen(state->datenordner, id, erlauben,
                                                              fingerabdruck));
}

mitarbeiter::Ergebnis<void> agent_abbrechen(Zustand<AppState> state, platform::Fenster f,
                                            std::optional<std::int64_t> gespraech) {
    if (auto r = fenster_pruefen(f); !r) return r;
    return mitarbeiter::gespraech_abbrechen(state->datenordner, gespraech, state->buero.get());
}

mitarbeiter::Ergebnis<std::int64_t> agent_gespraech_neu(Zustand<AppState> state,
                                                        platform::Fenster f, std::string titel,
                                                        std::optional<std::int64_t> fortsetzen) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    return mitarbeiter::gespraech_neu(state->datenordner, titel, fortsetzen);
}

mitarbeiter::Ergebnis<void> agent_gespraech_aendern(Zustand<AppState> state, platform::Fenster f,
                                                    std::int64_t id, std::string titel,
                                                    bool archiviert) {
    if (auto r = fenster_pruefen(f); !r) return r;
    return mitarbeiter::gespraech_bearbeiten(state->datenordner, id, titel, archiviert,
                                             state->buero.get());
}

mitarbeiter::Ergebnis<void> agent_ablauf_steuern(Zustand<AppState> state, platform::Fenster f,
                                                 std::int64_t gespraech, std::int64_t id,
                                                 std::int64_t version, std::string aktion) {
    if (auto r = fenster_pruefen(f); !r) return r;
    return mitarbeiter::ablauf_steuern_befehl(state->datenordner, gespraech, id, version, aktion);
}

mitarbeiter::Ergebnis<void> agent_merken(Zustand<AppState> state, platform::Fenster f,
                                         std::string art, std::string text) {
    if (auto r = fenster_pruefen(f); !r) return r;
    return mitarbeiter::nutzerwissen_merken(state->datenordner, art, text);
}

mitarbeiter::Ergebnis<void> agent_vergessen(Zustand<AppState> state, platform::Fenster f,
                                            std::int64_t id) {
    if (auto r = fenster_pruefen(f); !r) return r;
    return mitarbeiter::nutzerwissen_vergessen(state->datenordner, id);
}

mitarbeiter::Ergebnis<void> agent_wissen_aendern(Zustand<AppState> state, platform::Fenster f,
                                                 std::int64_t id, std::string text) {
    if (auto r = fenster_pruefen(f); !r) return r;
    return mitarbeiter::nutzerwissen_aendern(state->datenordner, id, text);
}

mitarbeiter::Ergebnis<nlohmann::json> agent_senden(
    Zustand<AppState> state, platform::Fenster f, std::string text,
    std::optional<std::int64_t> gespraech, std::optional<nlohmann::json> kontext,
    std::optional<std::vector<mitarbeiter::ChatTextFile>> dateien,
    std::optional<std::string> fingerabdruck) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    mitarbeiter::Chatnachricht nachricht{
        .text = std::move(text),
        .gespraech = gespraech,
        .kontext = std::move(kontext),
        .dateien = std::move(dateien).value_or(std::vector<mitarbeiter::ChatTextFile>{}),
        .fingerabdruck = std::move(fingerabdruck)};
    auto& s = *state;
    auto dienste = mitarbeiter::kel_sendedienste(s);
    mitarbeiter::themenrouting_einsetzen(dienste, s);
    // An answer to a card: the page reads the conversation as soon as the send returns, so the
    // answer waits a short while for the notice of the step it queued (a file batch's under
    // load: 15–90 ms); that one read then shows the step's outcome, not a state it had before.
    std::optional<app::Meldungswarten> schritt;
    if (nachricht.fingerabdruck) schritt.emplace(*s.chatmelder, gespraech.value_or(1));
    auto r = geweckt(
        s, mitarbeiter::chatnachricht_senden(
               s, std::move(nachricht),
               [&s] { return kontext::als_ergebnis(app::ki_verbindung_holen(s)); }, dienste));
    if (r && schritt) (void)schritt->warten(kKartenschrittWarten);
    return r;
}

mitarbeiter::Ergebnis<nlohmann::json> agent_create_topic(Zustand<AppState> state,
                                                         platform::Fenster f, std::int64_t ursprung,
                                                         std::optional<nlohmann::json> quelle,
                                                         std::optional<std::string> titel) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    if (quelle && quelle->is_null()) quelle.reset();
    return mitarbeiter::thema_anlegen_befehl(*state, ursprung, quelle, titel, core::jetzt_ms());
}

mitarbeiter::Ergebnis<nlohmann::json> agent_open_card(Zustand<AppState> state, platform::Fenster f,
                                                      std::int64_t gespraech, std::string karte) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    return mitarbeiter::karte_oeffnen_befehl(*state, gespraech, karte, core::jetzt_ms());
}

mitarbeiter::Ergebnis<void> agent_complete_card(Zustand<AppState> state, platform::Fenster f,
                                                std::int64_t gespraech, std::string karte) {
    if (auto r = fenster_pruefen(f); !r) return r;
    return mitarbeiter::karte_abschliessen_befehl(state->datenordner, gespraech, karte,
                                                  core::jetzt_ms());
}

mitarbeiter::Ergebnis<nlohmann::json> agent_export(Zustand<AppState> state, platform::Fenster f,
                                                   std::optional<std::int64_t> gespraech) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    return mitarbeiter::gespraech_exportieren(*state, gespraech);
}

mitarbeiter::Ergebnis<void> agent_retry_job(Zustand<AppState> state, platform::Fenster f,
                                            std::int64_t job,
                                            std::optional<std::int64_t> gespraech) {
    if (auto r = fenster_pruefen(f); !r) return r;
    return geweckt(*state,
                   mitarbeiter::auftrag_erneut_versuchen(state->datenordner, gespraech, job));
}

mitarbeiter::Ergebnis<nlohmann::json> agent_stand(Zustand<AppState> state, platform::Fenster f,
                                                  std::optional<std::int64_t> gespraech,
                                                  std::optional<bool> lean,
                                                  std::optional<std::string> seit) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    mitarbeiter::Standanfrage anfrage{
        .betrieb = *state, .gespraech = gespraech, .lean = lean.value_or(false)};
    if (auto modell = app::ki_verbindung_holen(*state); modell && *modell)
        anfrage.modell = std::string((*modell)->modell());
    mitarbeiter::Standumgebung umgebung;
    umgebung.leistung = [](std::string_view art, std::uint64_t ms, std::string_view detail) {
        app::perf_log_entry(art, ms, detail);
    };
    umgebung.belegquellen.office_auftrag_nachschlagen =
        mitarbeiter::office_auftragssuche(state->buero);
    const auto art = std::to_string(gespraech.value_or(1)) + (anfrage.lean ? "/knapp" : "/voll");
    auto marke = mitarbeiter::standmarke_lesen(anfrage, umgebung);
    if (!marke) return std::unexpected(marke.error());
    if (auto antwort = state->standabgleich->aus_vorrat(art, *marke, seit)) return *antwort;
    anfrage.belege_abgeglichen = true;
    auto bericht = mitarbeiter::chat_stand_stuecke(anfrage, umgebung);
    if (!bericht) return std::unexpected(bericht.error());
    return state->standabgleich->stuecke_abgleichen(std::move(*bericht), art, seit,
                                                    std::move(*marke));
}

// The page hears on its channel when a step of the co-worker changed a conversation, and loads
// its state then; the poll stays the road when a message is lost.
mitarbeiter::Ergebnis<std::uint64_t> agent_stand_abonnieren(Zustand<AppState> state,
                                                            platform::Fenster f, Kanal channel) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    return state->chatmelder->abonnieren([channel](std::int64_t gespraech) {
        return channel && channel->senden(nlohmann::json{{"gespraech", gespraech}}.dump());
    });
}

mitarbeiter::Ergebnis<void> agent_stand_abbestellen(Zustand<AppState> state, platform::Fenster f,
                                                    std::uint64_t abo) {
    if (auto r = fenster_pruefen(f); !r) return r;
    state->chatmelder->abbestellen(abo);
    return {};
}

mitarbeiter::Ergebnis<mitarbeiter::DataloaderStand> agent_dataloader_stand(Zustand<AppState> state,
                                                                           platform::Fenster f) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    if (!state->microsoft || !state->microsoft->anmeldespeicher)
        return kontext::ohne_art(std::string(kKeinAnmeldespeicher));
    return mitarbeiter::dataloader_stand_lesen(*state->microsoft->anmeldespeicher,
                                               state->datenordner);
}

mitarbeiter::Ergebnis<void> agent_dataloader_einstellen(Zustand<AppState> state,
                                                        platform::Fenster f,
                                                        app::DataloaderEinstellungen einstellungen,
                                                        std::optional<std::string> schluessel,
                                                        bool loeschen) {
    if (auto r = fenster_pruefen(f); !r) return r;
    if (!state->microsoft || !state->microsoft->anmeldespeicher)
        return kontext::ohne_art(std::string(kKeinAnmeldespeicher));
    return mitarbeiter::dataloader_einstellungen_ablegen(*state->microsoft->anmeldespeicher,
                                                         state->datenordner, einstellungen,
                                                         schluessel, loeschen);
}

mitarbeiter::Ergebnis<std::int64_t> agent_dokument_importieren(Zustand<AppState> state,
                                                               platform::Fenster f,
                                                               std::int64_t gespraech,
                                                               std::string pfad) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    return mitarbeiter::arbeitsdokument_importieren(state->datenordner, gespraech, pfad);
}

mitarbeiter::Ergebnis<std::string> agent_document_preview(Zustand<AppState> state,
                                                          platform::Fenster f,
                                                          std::int64_t gespraech, std::int64_t id) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    return mitarbeiter::arbeitsdokument_vorschau(state->datenordner, gespraech, id);
}

mitarbeiter::Ergebnis<std::string> agent_dokument_speichern(Zustand<AppState> state,
                                                            platform::Fenster f,
                                                            std::int64_t gespraech, std::int64_t id,
                                                            std::string ordner, std::string name) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    return mitarbeiter::arbeitsdokument_speichern(state->datenordner, gespraech, id, ordner, name);
}

// The folder the user picked in the folder dialog, granted to the conversation.
mitarbeiter::Ergebnis<nlohmann::json> agent_files_grant_root(Zustand<AppState> state,
                                                             platform::Fenster f,
                                                             std::int64_t conversation,
                                                             std::string path) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    return mitarbeiter::arbeitsordner_freigeben(state->datenordner, conversation, path);
}

// The desktop requests are the main window's alone; the co-worker's window hears where they go.
mitarbeiter::Ergebnis<void> hauptfenster_pruefen(const platform::Fenster& f) {
    if (f.label == kHauptfenster) return {};
    if (f.label == kPersonafenster)
        return kontext::ohne_art(std::string(mitarbeiter::kNurImHauptfenster));
    return kontext::ohne_art(std::string(kNurMitarbeiterfenster));
}

mitarbeiter::Ergebnis<nlohmann::json> agent_desktop_requests(App app, platform::Fenster f) {
    if (auto r = hauptfenster_pruefen(f); !r) return std::unexpected(r.error());
    mitarbeiter::Hauptfensterzugriff fenster;
    if (app.fenster != nullptr) {
        auto* host = app.fenster;
        fenster.wiederherstellen = [host] { return host->wiederherstellen(kHauptfenster); };
        fenster.zeigen = [host] { return host->zeigen(kHauptfenster); };
        fenster.fokussieren = [host] { return host->fokussieren(kHauptfenster); };
    }
    return mitarbeiter::oberflaechenauftraege_abholen(mitarbeiter::oberflaechenauftraege(),
                                                      fenster);
}

mitarbeiter::Ergebnis<void> agent_desktop_complete(Zustand<AppState> state, platform::Fenster f,
                                                   std::uint64_t id, nlohmann::json result) {
    if (auto r = hauptfenster_pruefen(f); !r) return r;
    return mitarbeiter::oberflaechenauftrag_abschliessen(mitarbeiter::oberflaechenauftraege(),
                                                         state->datenordner, id, result);
}

// The PC-session commands answer the session bar, the co-worker's and the main window.
mitarbeiter::Ergebnis<void> pc_fenster_pruefen(const platform::Fenster& f) {
    if (f.label != kComputerSitzungsfenster && f.label != kPersonafenster &&
        f.label != kHauptfenster)
        return kontext::ohne_art("PC-Sitzung nur in Kelvo verfügbar.");
    return {};
}

// The PC-control bar polls without a conversation and sees any run.
mitarbeiter::Ergebnis<nlohmann::json> computer_status(platform::Fenster f,
                                                      std::optional<std::int64_t> gespraech) {
    if (auto r = pc_fenster_pruefen(f); !r) return std::unexpected(r.error());
    return mitarbeiter::pc_sitzung_status(gespraech.has_value(), gespraech.value_or(0));
}

// No session starts until a model can read window images: a start is refused with nothing
// recorded, since a denied program's name and a window's title are chosen by the program itself.
mitarbeiter::Ergebnis<void> computer_start(platform::Fenster f, std::int64_t conversation,
                                           std::string target_id) {
    (void)conversation;
    (void)target_id;
    if (auto r = fenster_pruefen(f); !r) return r;
    return kontext::ohne_art(std::string(mitarbeiter::kPcSitzungenRuhen));
}

mitarbeiter::Ergebnis<nlohmann::json> computer_windows(platform::Fenster f) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    return kontext::als_ergebnis(mitarbeiter::pc_fenster_auflisten());
}

// Ends the run at once and closes the bar; a bar that is gone or will not close is no failure.
mitarbeiter::Ergebnis<void> computer_stop(App app, platform::Fenster f) {
    if (auto r = pc_fenster_pruefen(f); !r) return r;
    mitarbeiter::aktive_pc_sitzung_beenden(mitarbeiter::pc_sitzung_slot());
    if (app.fenster && app.fenster->gibt_es(kComputerSitzungsfenster))
        (void)fenster_schliessen(app, {std::string(kComputerSitzungsfenster), 0});
    return {};
}

mitarbeiter::Ergebnis<mitarbeiter::MailEditorUebergabe> agent_mail_editor(Zustand<AppState> state,
                                                                          platform::Fenster f,
                                                                          std::int64_t action) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    return mitarbeiter::mail_editor_uebergabe_bauen(*state, action);
}

// Also asked by the compose window, which puts the block into a mail Kel wrote.
app::AppResult<app::HinweisEinstellung> kel_mail_disclosure(Zustand<AppState> state,
                                                            std::optional<std::string> account) {
    return app::im_leser(*state, [&](store::Store& s) {
        return app::mitarbeiter_mail_aufbereiten(
            s, account ? std::optional<std::string_view>(*account) : std::nullopt);
    });
}

mitarbeiter::Ergebnis<nlohmann::json> agent_overview(Zustand<AppState> state, platform::Fenster f) {
    if (auto r = fenster_pruefen(f); !r) return std::unexpected(r.error());
    const auto speicher = state->microsoft ? state->microsoft->anmeldespeicher : nullptr;
    return mitarbeiter::uebersicht_laden(*state, speicher, core::jetzt_ms());
}

mitarbeiter::Ergebnis<void> agent_overview_dismiss(Zustand<AppState> state, platform::Fenster f,
                                                   nlohmann::json entries) {
    if (auto r = fenster_pruefen(f); !r) return r;
    return mitarbeiter::uebersicht_eintraege_ausblenden(state->datenordner, entries,
                                                        core::jetzt_ms());
}

}  // namespace

void mitarbeiterbefehle_eintragen(Befehlstabelle& t) {
    t.aufgabe("agent_einstellen", &agent_einstellen, {"einstellungen"});
    t.aufgabe("agent_kontext_einstellen", &agent_kontext_einstellen, {"einstellungen"});
    t.aufgabe("agent_entscheiden", &agent_entscheiden, {"id", "erlauben", "fingerabdruck"});
    t.aufgabe("agent_abbrechen", &agent_abbrechen, {"gespraech"});
    t.aufgabe("agent_gespraech_neu", &agent_gespraech_neu, {"titel", "fortsetzen"});
    t.aufgabe("agent_gespraech_aendern", &agent_gespraech_aendern, {"id", "titel", "archiviert"});
    t.aufgabe("agent_stand", &agent_stand, {"gespraech", "lean", "seit"});
    t.aufgabe("agent_stand_abonnieren", &agent_stand_abonnieren, {"channel"});
    t.aufgabe("agent_stand_abbestellen", &agent_stand_abbestellen, {"abo"});
    t.aufgabe("agent_overview", &agent_overview);
    t.aufgabe("agent_overview_dismiss", &agent_overview_dismiss, {"entries"});
    t.aufgabe("agent_retry_job", &agent_retry_job, {"jobId", "gespraech"});
    t.aufgabe("agent_merken", &agent_merken, {"art", "text"});
    t.aufgabe("agent_vergessen", &agent_vergessen, {"id"});
    t.aufgabe("agent_wissen_aendern", &agent_wissen_aendern, {"id", "text"});
    t.aufgabe("agent_senden", &agent_senden,
              {"text", "gespraech", "kontext", "textFiles", "fingerabdruck"});
    t.aufgabe("agent_export", &agent_export, {"gespraech"});
    t.aufgabe("agent_create_topic", &agent_create_topic, {"originConversation", "source", "title"});
    t.aufgabe("agent_open_card", &agent_open_card, {"conversation", "cardId"});
    t.aufgabe("agent_complete_card", &agent_complete_card, {"conversation", "cardId"});
    t.aufgabe("agent_dataloader_stand", &agent_dataloader_stand);
    t.aufgabe("agent_dataloader_einstellen", &agent_dataloader_einstellen,
              {"einstellungen", "schluessel", "loeschen"});
    t.aufgabe("agent_dokument_importieren", &agent_dokument_importieren, {"gespraech", "pfad"});
    t.aufgabe("agent_document_preview", &agent_document_preview, {"conversation", "id"});
    t.aufgabe("agent_dokument_speichern", &agent_dokument_speichern,
              {"gespraech", "id", "ordner", "name"});
    t.aufgabe("agent_files_grant_root", &agent_files_grant_root, {"conversation", "path"});
    t.aufgabe("agent_ablauf_steuern", &agent_ablauf_steuern,
              {"gespraech", "id", "version", "aktion"});
    t.ui("agent_desktop_requests", &agent_desktop_requests);
    t.ui("agent_desktop_complete", &agent_desktop_complete, {"id", "result"});
    t.aufgabe("computer_start", &computer_start, {"conversation", "targetId"});
    t.aufgabe("computer_windows", &computer_windows);
    t.ui("computer_status", &computer_status, {"conversation"});
    t.ui("computer_stop", &computer_stop);
    t.aufgabe("agent_mail_editor", &agent_mail_editor, {"action"});
    t.ui("kel_mail_disclosure", &kel_mail_disclosure, {"account"});
}

mitarbeiter::Editorlage desktop_editorlage(const app::Editorpaket& editor) {
    if (const auto* grund = std::get_if<std::string>(&editor)) return *grund;
    const auto& m = std::get<app::InstalliertesPlugin>(editor).manifest;
    return mitarbeiter::Editorbereit{m.name, m.endungen};
}

mitarbeiter::Werkzeugdelegaten::Aufruf desktop_delegat(AppState& state) {
    return [&state](mitarbeiter::Verteilerkontext& k, std::string_view name,
                    const nlohmann::json& argumente) {
        mitarbeiter::Desktopumgebung u{.betrieb = k.betrieb,
                                       .auftraege = mitarbeiter::oberflaechenauftraege(),
                                       .uhr = {},
                                       .editor = desktop_editorlage(*state.editor),
                                       .bearbeitungen = state.bearbeitungen.get()};
        return mitarbeiter::desktop_aktion_ausfuehren(k.db, u, name, argumente);
    };
}

}  // namespace kelvo::shell
