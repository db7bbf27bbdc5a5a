#pragma once

// Steps the calendar and contact operations share (internal to the adapter).

#include <string>
#include <string_view>

#include "core/backend.hpp"
#include "core/url.hpp"
#include "platform/zufall.hpp"
#include "standards/dav/eintrag.hpp"
#include "standards/dav/erkennung.hpp"
#include "standards/dav/kennung.hpp"

namespace kelvo::mail::dav_schritte {

inline core::BackendError geaendert() {
    return core::BackendError::other(
        "Dieser Eintrag wurde inzwischen an anderer Stelle geändert. Bitte neu synchronisieren und "
        "die Änderung erneut prüfen.");
}

// A new resource inside a collection: a random UUID and the type's file ending.
inline core::BackendResult<core::Url> neue_adresse(const core::Url& sammlung, std::string_view endung) {
    auto uuid = platform::uuid_v4();
    if (!uuid) return std::unexpected(core::BackendError::other(uuid.error().text()));
    auto url = core::Url::lesen(*uuid + std::string(endung), sammlung);
    if (!url) return std::unexpected(core::BackendError::other("Ungültige DAV-Adresse."));
    return std::move(*url);
}

// The stored text, when the server still holds the version the id was made from.
inline core::BackendResult<std::string> unveraendert_holen(const dav::DavZugang& zugang,
                                                          const core::Url& adresse,
                                                          const dav::Kennung& kennung) {
    auto antwort = dav::dav_ressource_holen(zugang, adresse);
    if (!antwort) return std::unexpected(antwort.error());
    if (!antwort->etag || *antwort->etag != kennung.etag) return std::unexpected(geaendert());
    return std::move(antwort->text);
}

struct Eintrag {
    dav::Kennung kennung;
    core::Url adresse;  // checked: inside one of the access's collections
};

inline core::BackendResult<Eintrag> eintrag_pruefen(const dav::DavZugang& zugang, std::string_view id) {
    auto kennung = dav::dav_kennung_lesen(id);
    if (!kennung) return std::unexpected(kennung.error());
    auto adresse = dav::dav_eintrag_adresse_pruefen(zugang, kennung->href);
    if (!adresse) return std::unexpected(adresse.error());
    return Eintrag{std::move(*kennung), std::move(*adresse)};
}

// A new entry in the collection the selector names (the first for an empty one), written only
// where nothing exists yet. `text` gives the body.
inline core::BackendResult<std::string> anlegen(const dav::DavZugang& zugang, std::string_view sammlung,
                                                std::string_view endung, std::string_view typ,
                                                auto&& text) {
    auto ziel = dav::dav_sammlungen_laden(zugang, sammlung);
    if (!ziel) return std::unexpected(ziel.error());
    auto adresse = neue_adresse(ziel->url, endung);
    if (!adresse) return std::unexpected(adresse.error());
    core::BackendResult<std::string> inhalt = text();
    if (!inhalt) return std::unexpected(inhalt.error());
    auto neu = dav::dav_eintrag_schreiben(*adresse, zugang, std::move(*inhalt), std::string(typ), nullptr);
    if (!neu) return std::unexpected(neu.error());
    return dav::dav_kennung_als_text(*neu);
}

// The entry rewritten over its stored text, only while it is the version the id names.
// `text(gespeichert, kennung)` gives the new body.
inline core::BackendResult<std::string> aendern(const dav::DavZugang& zugang, const Eintrag& e,
                                                std::string_view typ, auto&& text) {
    auto gespeichert = unveraendert_holen(zugang, e.adresse, e.kennung);
    if (!gespeichert) return std::unexpected(gespeichert.error());
    core::BackendResult<std::string> inhalt = text(*gespeichert, e.kennung);
    if (!inhalt) return std::unexpected(inhalt.error());
    auto neu = dav::dav_eintrag_schreiben(e.adresse, zugang, std::move(*inhalt), std::string(typ), &e.kennung);
    if (!neu) return std::unexpected(neu.error());
    return dav::dav_kennung_als_text(*neu);
}

// The same from the id text.
inline core::BackendResult<std::string> aendern(const dav::DavZugang& zugang, std::string_view id,
                                                std::string_view typ, auto&& text) {
    auto e = eintrag_pruefen(zugang, id);
    if (!e) return std::unexpected(e.error());
    return aendern(zugang, *e, typ, text);
}

}  // namespace kelvo::mail::dav_schritte
