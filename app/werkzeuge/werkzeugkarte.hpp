#pragma once

// One card per core tool: everything the callers ask of a tool by its name, in one place. The
// families' files hold the cards (mail_lesen.hpp, mail_schreiben.hpp, …); the core table, the MCP
// catalogue and the co-worker's registry are views of them. The texts are part of the interface.

#include <array>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/werkzeugruf/werkzeugfehler.hpp"

namespace kelvo::store {
class Store;
}
namespace kelvo::app {
struct Aufrufer;
struct Betrieb;
}  // namespace kelvo::app

namespace kelvo::app::werkzeugruf {

enum class Werkzeugrecht : std::uint8_t {
    QuarantaeneLesen,
    QuarantaeneSchreiben,
    MailLesen,
    MailSchreiben,
    KalenderLesen,
    KalenderSchreiben,
    KontakteLesen,
    KontakteSchreiben,
    AufgabenLesen,
    AufgabenSchreiben,
    NotizenLesen,
    NotizenSchreiben,
    DateienLesen,
};

// Who serves a call: the synchronous core executor over the local store, the asynchronous
// executor that waits on the account's provider, or the shell.
enum class Zustaendigkeit : std::uint8_t {
    KernSynchron,
    KernAsynchron,
    Huelle,
};

// The administration tools behind the two administration entries; `Abruf` fetches from the
// provider.
enum class Verwaltung : std::uint8_t {
    Keine,
    Pflege,
    Abruf,
};

// When the co-worker asks the user before a call: `NachFolgen` as the tool's consequences say
// (`folgenreich`, or a tool the co-worker is not offered); `MitTeilnehmern` when invitations go
// out.
enum class Mitarbeiterfreigabe : std::uint8_t {
    NachFolgen,
    Immer,
    MitTeilnehmern,
};

// Whether an MCP client's call may skip the question once the user chose so in the settings;
// `NurKennzeichen` only for a flag change that leaves the read state alone.
enum class McpAutomatik : std::uint8_t {
    Nie,
    Gewaehlt,
    NurKennzeichen,
};

// The three mail writers; they take attachments and local documents.
enum class Mailschreiben : std::uint8_t {
    Keine,
    Entwurf,
    Ueberarbeitung,
    Senden,
};

// How the co-worker words its thanks once the user approved a call: `Fest` with the card's
// `zusage` (none: from the call's title), the others from the call's arguments.
enum class Zusageform : std::uint8_t {
    Fest,
    Versand,
    Entwurf,
    Verschieben,
    Ordner,
    Einladung,
};

using Rueckfragetext = std::string (*)(const nlohmann::json& argumente);
// The synchronous core executor's entry for the tools it serves over the local store: the
// caller's runtime and what it holds (for the follow-ups of a change), the store it works on.
using Kernausfuehrungsform = Werkzeugergebnis<nlohmann::json>(Betrieb& b, const Aufrufer& aufrufer,
                                                              store::Store& store,
                                                              std::string_view name,
                                                              const nlohmann::json& argumente,
                                                              std::int64_t jetzt_ms);
using Kernausfuehrung = Kernausfuehrungsform*;

struct Werkzeugkarte {
    std::size_t rang;  // the row in every tool list
    std::string_view name;
    std::string_view beschreibung;  // what the language model reads
    std::string_view schema;        // JSON Schema of the argument object, compact
    Werkzeugrecht recht;            // what a plugin or MCP client must hold
    bool folgenreich;               // a call needs the user's approval
    Zustaendigkeit zustaendigkeit = Zustaendigkeit::KernSynchron;
    Verwaltung verwaltung = Verwaltung::Keine;
    bool aendert_konto = false;  // changes data at the account's provider
    Mitarbeiterfreigabe freigabe = Mitarbeiterfreigabe::NachFolgen;
    McpAutomatik automatik = McpAutomatik::Nie;
    std::string_view automatik_text{};      // the option as the MCP settings page shows it
    Rueckfragetext rueckfrage = nullptr;    // none: the general question
    Kernausfuehrung ausfuehrung = nullptr;  // none: served by the provider or the shell
    Mailschreiben mailschreiben = Mailschreiben::Keine;
    bool quellmail_pruefen = false;  // a mail tool checked against the mail a job is about
    // The co-worker's answer to the user's approval (see `Zusageform`) and to a refusal (empty:
    // the general one).
    std::string_view zusage{};
    Zusageform zusageform = Zusageform::Fest;
    std::string_view absage{};
    // The co-worker's words: the action journal's label, the stage's line once a call went
    // through and once it was only queued (empty: the general ones).
    std::string_view journal{};
    std::string_view erledigt{};
    std::string_view vorgemerkt{};
    // The provider operations whose receipt confirms the call; none: no receipt confirms it.
    std::array<std::string_view, 2> belegvorgaenge{};
};

// The co-worker's approval by the card alone; none when the tool's consequences decide.
[[nodiscard]] std::optional<bool> mitarbeiterfreigabe(const Werkzeugkarte& karte,
                                                      const nlohmann::json& argumente);

// Whether an MCP call runs without the question, the user having chosen the tool as automatic.
[[nodiscard]] bool mcp_automatik_greift(const Werkzeugkarte& karte,
                                        const nlohmann::json& argumente);

}  // namespace kelvo::app::werkzeugruf
