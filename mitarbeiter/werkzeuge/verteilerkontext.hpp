#pragma once

// The job a co-worker tool call runs in, and the tool modules of later
// subsystems the router hands calls to. Each module is one function with the
// definition list of its tools; an empty function answers that the tool is
// not available yet, and an empty definition list matches no name.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stop_token>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/laufzeit/betrieb.hpp"
#include "core/laufzeit.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/werkzeuge/schalendienste.hpp"
#include "mitarbeiter/werkzeuge/werkzeugausgang.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kNochNichtVerfuegbar =
    "Dieses Werkzeug ist für den Desktop-Agenten noch nicht verfügbar.";

struct Verteilerkontext;

struct Werkzeugdelegaten {
    using Aufruf = std::function<Ergebnis<nlohmann::json>(Verteilerkontext&, std::string_view name,
                                                          const nlohmann::json& argumente)>;
    using Definitionen = std::function<std::vector<nlohmann::json>()>;

    Definitionen desktop_definitionen;
    Definitionen computer_definitionen;

    Aufruf office;             // office editor tools
    Aufruf arbeitsbereich;     // workspace.*
    Aufruf desktop;            // desktop.*
    Aufruf quarantaene;        // quarantaene.*
    Aufruf anbindung;          // anbindung.<connection>.<tool>
    Aufruf anbindungen_liste;  // anbindungen.liste
    // agent.create_topic, on a store connection of the call's own.
    std::function<Ergebnis<nlohmann::json>(Verteilerkontext&, store::Store&,
                                           const nlohmann::json& argumente, std::int64_t jetzt)>
        thema_anlegen;
    // The tool definitions of every active external connection.
    std::function<Ergebnis<std::vector<nlohmann::json>>(const std::filesystem::path& datenordner)>
        anbindungen_definitionen;
    // The co-worker's own mail tools (mail.senden, mail.entwurf, mail.revise_draft).
    std::function<Werkzeugausgang(Verteilerkontext&, std::string_view name,
                                  const nlohmann::json& argumente)>
        mailwerkzeug;
};

struct Verteilerkontext {
    MitarbeiterDb& db;  // the job's conversation
    app::Betrieb& betrieb;
    const Werkzeugdelegaten& delegaten;
    const Schalendienste& schale;
    // For reading web pages (none: not read) and the follow-up flushes of
    // queued mail (none: on this thread).
    core::Laufzeit* laufzeit = nullptr;
    std::stop_token stopp{};  // the co-worker thread's, for the web search
};

}  // namespace kelvo::mitarbeiter
