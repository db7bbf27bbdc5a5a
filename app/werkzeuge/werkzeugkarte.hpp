#pragma once

// One card per core tool: everything the callers ask of a tool by its name, in one place. The
// families' files hold the cards (mail_lesen.hpp, mail_schreiben.hpp, …); the core table, the MCP
// catalogue and the co-worker's registry are views of them. The texts are part of the interface.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "app/laufzeit/appfehler.hpp"
#include "app/werkzeuge/erledigtworte.hpp"
#include "app/werkzeugruf/werkzeugfehler.hpp"

namespace kelvo::store {
class Store;
}
namespace kelvo::app {
struct Aufrufer;
struct Betrieb;
struct Kern;
struct McpUmgebung;
struct Planungsumgebung;
enum class Quarantaeneaktion : std::uint8_t;
enum class Dateiwerkzeug : std::uint8_t;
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

// The preview the co-worker builds before it asks the user to approve a call: of the mail a call
// acts on, of a setting, of a folder or a rule, of an outbox order or a draft, or of the state
// at the provider.
enum class Vorschau : std::uint8_t {
    Keine,
    Mailnachricht,
    Postausgang,
    Postfacheinstellungen,
    Signaturen,
    Mailordnerfolge,
    Bueroordnerfolge,
    Antwortkennzeichen,
    Absenderprofil,
    Anzeigefarbe,
    Regel,
    OrdnerVerschieben,
    OrdnerUmbenennen,
    OrdnerLoeschen,
    OrdnerLeeren,
    OrdnerFavorit,
    AuftragWiederholen,
    AuftragVerwerfen,
    EntwurfVerwerfen,
    RegelLoeschen,
    Abwesenheit,
};

// The calendar, note, task or contact entry a call writes or removes.
enum class Pimeintrag : std::uint8_t {
    Keiner,
    TerminAnlegen,
    NotizSpeichern,
    AufgabeSpeichern,
    KontaktSpeichern,
    NotizEntfernen,
    AufgabeEntfernen,
    KontaktEntfernen,
};

// What the target account must offer before a change reaches it, beyond changes at all and
// the family's own access (mail, contacts, calendar).
enum class Kontofaehigkeit : std::uint8_t {
    Keine,
    Ordnerverwaltung,   // moving, renaming and deleting folders
    Regeln,             // inbox rules
    Abwesenheit,        // the out-of-office reply
    Mailordner,         // creating mail folders
    PimOrdner,          // creating task and note folders
    Einladungsantwort,  // answering invitations
    Einladungsversand,  // sending invitations to the attendees named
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

// What a provider-bound call runs on: the core whose lock the caller holds and, where the call
// came through a runtime, that runtime and what the caller holds (the PIM writes go through its
// entries; the administration tools need the core alone and are also run without one).
struct Anbieterruf {
    Kern& kern;
    Betrieb* b = nullptr;
    const Aufrufer* aufrufer = nullptr;
};
// The provider-bound executor's entry: the call's `konto` argument when it is a string,
// unchanged.
using Anbieterform = Werkzeugergebnis<nlohmann::json>(Anbieterruf& ruf,
                                                      std::optional<std::string_view> konto,
                                                      const nlohmann::json& argumente,
                                                      std::int64_t jetzt_ms);
using Anbieterausfuehrung = Anbieterform*;
// The body of an administration tool over the caller's store connection alone.
using Lokalform = Werkzeugergebnis<nlohmann::json>(store::Store& store,
                                                   const nlohmann::json& argumente,
                                                   std::int64_t jetzt_ms);
using Lokalausfuehrung = Lokalform*;
// The planning executor's entry: a JSON answer or one German sentence.
using Planungsausfuehrung = std::expected<nlohmann::json, std::string> (*)(
    const nlohmann::json& argumente, const Planungsumgebung& umgebung);
// The MCP server's entry for a tool only it offers: the call after its first admission, with
// the grant stamp it was admitted under; it answers through `fertig` and may register what
// runs when the server gives up on the call.
using Mcpausfuehrung = void (*)(const std::shared_ptr<const McpUmgebung>& umgebung,
                                nlohmann::json argumente, std::uint64_t stempel,
                                std::function<void(AppResult<nlohmann::json>)> fertig,
                                const std::function<void(std::function<void()>)>& ende);

struct Werkzeugkarte {
    std::size_t rang;  // the row in every tool list
    std::string_view name;
    // Its name as the user reads it, e.g. where a source names its result (empty: the journal's
    // label).
    std::string_view titel{};
    std::string_view beschreibung;  // what the language model reads
    std::string_view schema;        // JSON Schema of the argument object, compact
    Werkzeugrecht recht;            // what a plugin or MCP client must hold
    bool folgenreich;               // a call needs the user's approval
    // The question put to the user before a call, one German sentence; `rueckfrage`, where set,
    // words it from the call's arguments instead.
    std::string_view frage{};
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
    // The sentence of the co-worker's final answer once the call went through, and once several
    // did (`{}` stands for their count; empty: the one sentence); both empty: the general one.
    std::string_view abschluss{};
    std::string_view abschluss_mehrere{};
    // The words by which a final answer names a call of it as done (none: the general ones).
    const Erledigtworte* worte = nullptr;
    // The provider operations whose receipt confirms the call; none: no receipt confirms it.
    std::array<std::string_view, 2> belegvorgaenge{};
    // What the co-worker's catalogue merges into the schema (a JSON merge patch, compact; empty:
    // nothing), and whether the co-worker's catalogue leaves the tool out.
    std::string_view mitarbeiter_schema{};
    bool mitarbeiter_verborgen = false;
    // Where the relay points is the user's own step in the settings: plugin pages and MCP
    // clients are refused whatever right they hold.
    bool nur_einstellungen = false;
    // For the co-worker: a background job may not call it (it needs a direct request); a read
    // that counts as the internal search before the internet may be asked; a read whose repeat
    // of the same item within one job is caught.
    bool mitarbeiter_nur_im_chat = false;
    bool mitarbeiter_interne_suche = false;
    bool mitarbeiter_lesewiederholung = false;
    Vorschau vorschau = Vorschau::Keine;
    Pimeintrag pimeintrag = Pimeintrag::Keiner;
    // For the co-worker: a calendar read whose mailbox a background job must name; a read whose
    // local range (`fromLocal`, `toLocal`) it turns into milliseconds.
    bool mitarbeiter_kalenderpostfach = false;
    bool mitarbeiter_ortszeit = false;
    // For the co-worker: a background call must name a mailbox with full AI access (besides the
    // mail and PIM families, which always must); the model reads the result without its HTML.
    bool mitarbeiter_postfachregel = false;
    bool mitarbeiter_ohne_html = false;
    Anbieterausfuehrung anbieter = nullptr;  // none: not the provider-bound executor's own
    Kontofaehigkeit faehigkeit = Kontofaehigkeit::Keine;  // checked before a change
    Planungsausfuehrung planung = nullptr;                // the planning tools' executor
    // The place in the planning contract's list of tools, from 1; 0: not in it.
    std::uint8_t planungsvertrag = 0;
    Lokalausfuehrung lokal = nullptr;  // the administration tools over the local store
    Mcpausfuehrung mcp = nullptr;      // the MCP server's own tools, outside the core table
    Quarantaeneaktion quarantaene{};   // what a quarantine tool asks of the relay
    bool ordner_als_folder = false;    // an `ordner` argument names the `folder`
    Dateiwerkzeug datei{};             // what a file tool reads on this computer
};

// The card's name as the user reads it.
[[nodiscard]] constexpr std::string_view kartentitel(const Werkzeugkarte& karte) {
    return karte.titel.empty() ? karte.journal : karte.titel;
}

// The co-worker's approval by the card alone; none when the tool's consequences decide.
[[nodiscard]] std::optional<bool> mitarbeiterfreigabe(const Werkzeugkarte& karte,
                                                      const nlohmann::json& argumente);

// Whether an MCP call runs without the question, the user having chosen the tool as automatic.
[[nodiscard]] bool mcp_automatik_greift(const Werkzeugkarte& karte,
                                        const nlohmann::json& argumente);

}  // namespace kelvo::app::werkzeugruf
