#pragma once

// Opening a signed-in IMAP session, and the one rule that turns the IMAP
// client's errors into `BackendError`.

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "core/backend.hpp"
#include "standards/mail/imap/verbindung.hpp"
#include "standards/mail/mailserver.hpp"

namespace kelvo::mail {

using Sitzung = std::unique_ptr<imap::Verbindung>;

// Connect (implicit TLS or STARTTLS on the same socket), read the greeting,
// LOGIN. The whole opening runs before `ende`, a limit of `ms`; the greeting
// must have come within `gruss` from now, else the opening ends with
// `ohne_imap_gruss`.
[[nodiscard]] core::BackendResult<Sitzung> imap_sitzung_oeffnen(
    const Mailserver& server, const std::string& kennwort, imap::Verbindung::Uhr::time_point ende,
    std::uint64_t ms, std::chrono::milliseconds gruss);

// The same under a limit counted from now.
[[nodiscard]] core::BackendResult<Sitzung> imap_sitzung_mit_frist(const Mailserver& server,
                                                                  const std::string& kennwort,
                                                                  std::chrono::milliseconds limit,
                                                                  std::chrono::milliseconds gruss);

// What an opening says when the server took the connection but sent no greeting in time.
inline constexpr std::string_view ohne_imap_gruss =
    "IMAP antwortet nicht rechtzeitig: Vom Server kam kein IMAP-Gruß.";

// "IMAP: " and the client's text: `Network` for I/O and a lost connection,
// `Protocol` for the rest; a passed limit is `Timeout`, a refused handshake
// "IMAP TLS: …", a BODY[] above the fetch limit the fixed 50 MiB text.
[[nodiscard]] core::BackendError imap_fehler_umsetzen(const imap::Fehler& fehler);

// LOGOUT, its answer not looked at.
void imap_abmelden(imap::Verbindung& sitzung);

}  // namespace kelvo::mail
