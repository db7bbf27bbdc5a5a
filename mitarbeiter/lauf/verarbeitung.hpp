#pragma once

// Job processing: one run carries one job one step further. It asks the
// configured model for the next step with the job's context, the working
// rules and the tool catalogue, books the call against the daily limit,
// checks the answer with counted corrections, runs reading tools at once,
// records writes, holds actions that need approval for the user, executes
// approved ones, and stores the final answer with the job's final status.
// Nothing is kept in memory between runs: the payload and mitarbeiter.db
// hold everything the next run needs.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "agent/ki_verbindung.hpp"
#include "app/bearbeitung/buero.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "core/gesperrt.hpp"
#include "mitarbeiter/arbeit/schleife.hpp"
#include "mitarbeiter/entscheidung/entscheidung.hpp"
#include "mitarbeiter/folgefragen/folgefragen.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/werkzeuge/verteilerkontext.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"
#include "platform/schluesselbund.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kKeineKi = "Bitte zuerst eine KI in den Einstellungen verbinden.";
inline constexpr std::string_view kFormatGrund =
    "Die Antwort enthält fehlende Felder, einen unbekannten Werkzeugnamen oder ungültige "
    "Werkzeugargumente.";
inline constexpr std::string_view kFormatGrundStandard =
    "Die Antwort enthält keinen gültigen nächsten Arbeitsschritt.";
inline constexpr std::string_view kWachenHinweis =
    "Die Prüfung hat den Aufruf vor jeder Ausführung abgewiesen. Angaben anhand der vorhandenen "
    "Daten korrigieren, keine Kennungen erfinden.";
inline constexpr std::string_view kFreigabeVerfallen =
    "Die Freigabe ist abgelaufen; nichts ausgeführt.";
inline constexpr std::string_view kFreigabeVeraendert =
    "Die Aktion wurde nach ihrer Vorschau verändert; nichts ausgeführt. Bitte im Chat neu "
    "vorbereiten lassen.";
inline constexpr std::string_view kKontoabgleichWartet =
    "Aktion wartet auf den laufenden Kontoabgleich …";
inline constexpr std::string_view kBereit = "Bereit";

// What a run needs beyond the database handle.
struct Arbeitsumgebung {
    const Werkzeugregister* register_ = nullptr;  // none: this build's registry
    std::function<std::int64_t()> uhr;            // Unix ms; none: the system clock
    // The configured model connection (a null handle: none configured).
    std::function<Ergebnis<std::shared_ptr<const agent::KiVerbindung>>()> modell;
    // The running application, always set: the data folder, tarvex.db through
    // its reader, and its core (none: core-side calls cannot run, the
    // co-worker's own mail is not prepared and the workplace is unknown).
    app::Betrieb* betrieb = nullptr;
    // What the tool router needs besides for the families it carries; without
    // them those tools are not available.
    const Werkzeugdelegaten* delegaten = nullptr;
    const Schalendienste* schale = nullptr;
    // The office state whose requests a job waits for; none: every awaited one has vanished.
    std::shared_ptr<app::Bueroablage> buero;
    core::Laufzeit* laufzeit = nullptr;
    // Opens the topic of an event's mail for its follow-up question; none: only mails whose
    // topic exists get one.
    Themenanlage thema_anlegen;
    // Starts the delivery of a mail a stored result reports as queued; none: nothing starts.
    std::function<void(const nlohmann::json& ergebnis)> eingereihte_mail_anstossen;
    std::stop_token stopp;

    [[nodiscard]] const Werkzeugregister& werkzeuge() const;
    [[nodiscard]] std::int64_t jetzt() const;
    [[nodiscard]] const std::filesystem::path& datenordner() const { return betrieb->datenordner; }
    [[nodiscard]] core::Gesperrt<app::Kernzustand>* kern() const { return betrieb->kern.get(); }
    // The sign-in context's credential store, as the commands hand it to the memory's search and
    // source check; none without a sign-in context.
    [[nodiscard]] std::shared_ptr<platform::Schluesselbund> schluesselbund() const {
        return betrieb->microsoft ? betrieb->microsoft->anmeldespeicher : nullptr;
    }
};

// The job a tool call runs in, as the bodies of the tool families see it.
struct Werkzeugkontext {
    MitarbeiterDb& db;
    const Arbeitsumgebung& umgebung;
    std::int64_t arbeit = 0;
    std::string art;
    nlohmann::json& inhalt;
    std::int64_t jetzt = 0;
    app::Kernzustand* kern = nullptr;  // held while a core-side call runs
    // Set by a body: the call could not run now and is tried again later.
    bool nicht_jetzt = false;
    // Set by a body with its error: an argument error that ends the run.
    bool lauf_beenden = false;
};

// Nothing when the outcome is recorded (status set or back in `wartet`),
// else the error the cycle records as the job's failure.
[[nodiscard]] Ergebnis<void> arbeit_verarbeiten(const Arbeitsumgebung& umgebung, MitarbeiterDb& db,
                                                std::int64_t arbeit, std::string_view art,
                                                nlohmann::json& inhalt);

// Writes the dialog, `bereitMs` 0, drops `ausstehend`, back to `wartet`.
[[nodiscard]] Ergebnis<void> naechsten_schritt_einreihen(MitarbeiterDb& db, std::int64_t arbeit,
                                                         nlohmann::json& inhalt,
                                                         nlohmann::json dialog);
[[nodiscard]] std::string argumentfehler_text(std::string_view fehler);

// The answer limit of a step: doubled per format retry, within a third of
// the window and 16,384.
[[nodiscard]] std::uint32_t antworttoken(std::uint32_t antwort, std::uint32_t fenster,
                                         std::uint64_t formatversuche);

// The cycle's work with a picked job.
[[nodiscard]] Arbeitsgang arbeitsgang(std::shared_ptr<const Arbeitsumgebung> umgebung);

}  // namespace kelvo::mitarbeiter
