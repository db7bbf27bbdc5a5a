/*
 * Ties a new editor session to its conversation and document by a database row. Under the lock,
 * topic membership and then the archive mark are checked before anything is created, so a refusal
 * there leaves nothing to undo. After that the session comes first, because the row records the
 * key it was given.
 */
#include "mitarbeiter/dokumente/arbeitskopien.hpp"

#include <algorithm>
#include <utility>

#include "core/zeit/zeit.hpp"
#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/speicher/dokumente/editorsitzungen.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/speicher.hpp"

namespace kelvo::mitarbeiter {

Ergebnis<app::BearbeitungStand> arbeitskopie_oeffnen(store::Verbindung& v, std::int64_t gespraech,
                                                     app::Bearbeitungsablage& ablage,
                                                     std::int64_t dokument, std::string name,
                                                     std::string bytes) {
    // Held until the function returns, so closing a topic's copies under the same lock cannot fall
    // between the archive check and the new row.
    auto sperre = arbeitskopien_sperren();
    if (!sperre) return std::unexpected(sperre.error());
    if (auto r = arbeitsdokument_im_thema(v, gespraech, dokument); !r)
        return std::unexpected(r.error());
    auto archiviert = gespraech_archiviert(v, gespraech);
    if (!archiviert) return std::unexpected(archiviert.error());
    if (*archiviert) return kontext::ohne_art(std::string(kArbeitskopieArchiviert));

    const std::string art(app::dokument_mime_typ(name));
    // A clock before 1970 counts as 0: -5 cast directly to unsigned would become a huge time.
    const auto jetzt = static_cast<std::uint64_t>(std::max<std::int64_t>(core::jetzt_ms(), 0));
    // `name` is moved away here, which is why the type was taken from it above.
    auto schluessel = app::bearbeitung_anlegen(ablage, std::move(name), art, std::move(bytes),
                                               std::nullopt, std::nullopt, jetzt);
    if (!schluessel) return kontext::ohne_art(schluessel.error().text());
    if (auto r = editorsitzung_eintragen(v, *schluessel, gespraech, dokument,
                                         static_cast<std::int64_t>(jetzt));
        !r) {
        // No session may stay that no row ties to its topic: retention could not close it.
        app::bearbeitung_entfernen(ablage, *schluessel);
        return std::unexpected(r.error());
    }
    auto stand = app::bearbeitung_holen(ablage, *schluessel);
    if (!stand) return kontext::ohne_art(stand.error().text());
    return std::move(*stand);
}

}  // namespace kelvo::mitarbeiter
