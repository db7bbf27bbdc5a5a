/*
 * Checks a JMAP account's settings field by field and returns at the first failure, so a caller
 * learns of one problem at a time. Address errors are passed on unchanged from
 * jmap_adresse_pruefen.
 */
#include "standards/jmap/einstellungen.hpp"

#include "core/docs.hpp"
#include "standards/jmap/anfrage.hpp"

namespace kelvo::jmap {

namespace {

// An empty text counts as blank too: the search finds no character and yields npos.
bool leer_oder_weiss(std::string_view text) {
    return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

}  // namespace

core::BackendResult<void> jmap_einstellungen_pruefen(const JmapEinstellungen& e) {
    if (auto u = jmap_adresse_pruefen(e.url); !u) return std::unexpected(u.error());
    // With token sign-in a blank user name passes.
    if (e.anmeldung == JmapAnmeldung::kennwort && leer_oder_weiss(e.benutzer)) {
        return std::unexpected(core::BackendError::other("JMAP-Benutzername fehlt."));
    }
    for (const auto& o : e.erlaubte_origins) {
        const auto u = jmap_adresse_pruefen(o);
        if (!u) return std::unexpected(u.error());
        if (u->pfad() != "/" || u->query()) {
            return std::unexpected(
                core::BackendError::other("Zusätzliche JMAP-Dienste als HTTPS-Ursprung ohne Pfad "
                                          "oder Suchparameter eintragen."));
        }
    }
    // An unset DAV server is skipped; a set one needs a user name whatever `anmeldung` says.
    for (const auto* dav : {&e.carddav, &e.caldav}) {
        if (!*dav) continue;
        if (auto u = jmap_adresse_pruefen((*dav)->url); !u) return std::unexpected(u.error());
        if (leer_oder_weiss((*dav)->benutzer))
            return std::unexpected(core::BackendError::other("DAV-Benutzername fehlt."));
    }
    if (!core::absendername_gueltig(e.name))
        return std::unexpected(
            core::BackendError::other(std::string(core::kAbsendernameUngueltig)));
    return {};
}

}  // namespace kelvo::jmap
