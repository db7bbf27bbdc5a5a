#pragma once

// The co-worker's link to a Kel-Server: the stored link record `Connection` (the meta row
// "kelServer" of mitarbeiter.db) and the access built for it, kept in a process-wide cache so
// that one OAuth access token serves many requests. Failures are texts, ready to be shown.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "auth/kel_server.hpp"
#include "core/json.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::string_view kKelVerbindungUnlesbar =
    "Die gespeicherte Kel-Server-Verbindung ist unlesbar. Bitte in den Einstellungen neu "
    "verbinden.";

// The stored link; `method` "oauth" signs in with OAuth, anything else uses the access key.
struct Connection {
    std::string server{};
    bool connected = false;
    std::string userId{};
    std::string name{};
    std::string role{};
    std::string version{};
    std::string method{};

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("Connection", j::field("server", &Connection::server),
                         j::field("connected", &Connection::connected),
                         j::field("userId", &Connection::userId, j::defaulted),
                         j::field("name", &Connection::name, j::defaulted),
                         j::field("role", &Connection::role, j::defaulted),
                         j::field("version", &Connection::version, j::defaulted),
                         j::field("method", &Connection::method, j::defaulted))
            .objects_only();
    }
    friend bool operator==(const Connection&, const Connection&) = default;
};

// Writes the whole record (all seven keys, compact) as the meta row "kelServer".
[[nodiscard]] Ergebnis<void> kel_server_verbindung_speichern(MitarbeiterDb& db,
                                                             const Connection& link);
// None while no link is stored.
[[nodiscard]] Ergebnis<std::optional<Connection>> kel_server_verbindung_lesen(MitarbeiterDb& db);

// The last opened batch of mail questions (meta row "kelServerMailQuestions").
struct Opened {
    std::string server;
    std::string owner;
    std::string conversation;
    std::vector<std::string> codes;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("Opened", j::field("server", &Opened::server),
                         j::field("owner", &Opened::owner),
                         j::field("conversation", &Opened::conversation),
                         j::field("codes", &Opened::codes))
            .objects_only();
    }
    friend bool operator==(const Opened&, const Opened&) = default;
};

inline constexpr std::string_view kKennungFehlt =
    "Für den Auftrag konnte keine Kennung erzeugt werden.";

// Whether the server's version text means 0.6 or later (conversations, documents, knowledge).
[[nodiscard]] bool version_text_lesen(std::string_view version);
// "operator" and "admin" decide approvals, exactly so written.
[[nodiscard]] bool kel_rolle_darf_entscheiden(std::string_view rolle);
// Whether the secret the link's method needs is stored; the secret itself is dropped.
[[nodiscard]] Ergebnis<bool> kel_zugang_gespeichert(const Connection& link,
                                                    auth::Anmeldespeicher& speicher);
// 16 random bytes as 32 lowercase hexadecimal digits.
[[nodiscard]] Ergebnis<std::string> kel_auftragskennung_erzeugen();

// The answer text for a mail question: "Fall M7 später", "Fall M7 Kontakt 3" or
// "Fall M7 keinen zuordnen"; the code is "M" and 1 to 16 digits without a leading zero, a
// suggestion 1 to 20.
[[nodiscard]] Ergebnis<std::string> mailfrage_wahl_pruefen(std::string_view code,
                                                           std::optional<std::uint32_t> wahl,
                                                           bool spaeter);
// Whether the server's answer refuses the question for good.
[[nodiscard]] bool mailfrage_endgueltiger_fehler(std::string_view text);

// Remembers the batch (replacing any earlier one) and records the conversation as our own
// (keeping the time of its first record). Two statements, no transaction, as the reader of the
// row passes over what it cannot use.
[[nodiscard]] Ergebnis<void> kel_mailfragen_merken(MitarbeiterDb& db, std::string_view server,
                                                   std::string_view owner,
                                                   std::string_view gespraech,
                                                   const std::vector<std::string>& codes,
                                                   std::int64_t zeit);
[[nodiscard]] Ergebnis<void> kel_mailfragen_vergessen(MitarbeiterDb& db);
// The conversation remembered for the code, when the stored batch belongs to this link and
// holds the code; an unreadable row counts as none and stays.
[[nodiscard]] Ergebnis<std::optional<std::string>> kel_mailfragen_lesen(MitarbeiterDb& db,
                                                                        std::string_view server,
                                                                        std::string_view owner,
                                                                        std::string_view code);

// The text for a link whose secret is not stored.
[[nodiscard]] std::string kel_server_zugang_fehlt_text(const Connection& link);

// The access for the stored link: the cached one when it names the same server byte for
// byte, else one built from the login store (and cached); none when nothing is stored for the
// link's method. The `connected` flag is the caller's business.
[[nodiscard]] Ergebnis<std::optional<auth::KelServerZugang>> kel_server_zugang_laden(
    const Connection& link, const std::shared_ptr<auth::Anmeldespeicher>& speicher);

// Empties the cached access (disconnecting, a link that is gone).
void kel_server_zugang_vergessen();

}  // namespace kelvo::mitarbeiter
