#pragma once

// Mail that came while a folder's listing is handed out: the UIDs above the highest one the
// state holds, asked, read and put ahead of the listing's waiting changes. Internal to this
// folder.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/backend.hpp"
#include "standards/mail/imap/befehl.hpp"
#include "standards/mail/imap/verbindung.hpp"
#include "standards/mail/mailkennung.hpp"
#include "standards/mail/vorrat.hpp"

namespace kelvo::mail {

// The UIDs one folder may have. Each costs some tens of bytes while its first
// pass is handed out (its UID and set number in the kept state, its waiting
// change as its UID, a few bytes in each copy of the token), so a pass at
// the cap stays some tens of megabytes.
inline constexpr std::size_t uids_je_ordner = 500'000;
inline constexpr const char* uids_text = "500.000";

// Whether a message arrived before the request's lower bound on the arrival date (none: never);
// its INTERNALDATE is needed then.
[[nodiscard]] core::BackendResult<bool> vor_der_grenze(const imap::FetchDaten& d,
                                                       const core::SyncAnfrage& anfrage);
// "Der Ordner … hat mehr als 500.000 Nachrichten".
[[nodiscard]] core::BackendError zu_gross(std::string_view folder_id);

// Mail that came while a folder's listing is still handed out, as UIDs above
// the highest one the state holds (the listing took every UID the folder
// had): their flags, and where a lower bound on the arrival date applies,
// only those at or after it.
struct Neuankunft {
    std::vector<std::pair<std::uint32_t, std::vector<std::string>>> uids;
    // The answer told only of new mail (its flags, EXISTS, RECENT): anything
    // else, such as an expunge, is for the full way to see.
    bool nur_neue = true;
};

[[nodiscard]] std::uint32_t hoechste_uid(const Stand& stand);
// The request for the UIDs above the highest; none when no UID can be above it.
[[nodiscard]] std::optional<imap::Befehl> neue_anfrage(const Stand& stand,
                                                       const core::SyncAnfrage& anfrage);
// What an answer (to that request, or a NOOP) told of mail above the highest UID.
[[nodiscard]] core::BackendResult<Neuankunft> neue_lesen(imap::Ausfuehrung& antwort,
                                                         const Stand& stand,
                                                         const core::SyncAnfrage& anfrage);
// New mail goes out ahead of the listing's waiting changes: its UIDs join the state (so the next
// look asks above them, and the listing still completes without them twice), the token is
// written again.
[[nodiscard]] core::BackendResult<void> voranstellen(Zwischenstand& z, Neuankunft neu);

}  // namespace kelvo::mail
