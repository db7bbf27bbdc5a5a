#pragma once

// What a run hands the bodies of the tool families: the job's environment
// (the registry, the clock, the model, the running application and what the
// router needs besides) and the job a tool call runs in.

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
#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "core/gesperrt.hpp"
#include "core/laufzeit.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/werkzeuge/verteilerkontext.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"
#include "platform/schluesselbund.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kKeineKi = "Bitte zuerst eine KI in den Einstellungen verbinden.";
// The key under which the run hands a call that changes Kel's own orders the source its
// preparation saw; the approved call stores it as the entry's source.
inline constexpr std::string_view kVorgabequelleschluessel = "_kelvoQuelle";

// Opens or finds the topic of a mail ({source {account, messageId}, summary, initialRequest});
// answers an object whose `conversationId` is the topic's conversation.
using Themenanlage = std::function<Ergebnis<nlohmann::json>(
    MitarbeiterDb&, store::Store&, const nlohmann::json& anfrage, std::int64_t jetzt)>;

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
    // The run's compaction of the job's conversation, which the memory tool hands on; none: that
    // tool is not available.
    std::function<Ergebnis<nlohmann::json>(Werkzeugkontext&)> verdichten{};
};

}  // namespace kelvo::mitarbeiter
