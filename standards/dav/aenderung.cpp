/*
 * Creates and rewrites DAV entries as a chain of steps in which the first error ends the work and
 * is passed on. Callers supply the body through a callback, which runs only once the target is
 * settled, and receive the id of the written version as text. That id replaces the one they held,
 * since a later change is compared with its etag.
 */
#include "standards/dav/aenderung.hpp"

#include "platform/zufall.hpp"
#include "standards/dav/eintrag.hpp"
#include "standards/dav/erkennung.hpp"

namespace kelvo::dav {

using core::BackendError;
using core::BackendResult;

BackendResult<core::Url> dav_neue_adresse(const core::Url& sammlung, std::string_view endung) {
    auto uuid = platform::uuid_v4();
    if (!uuid) return std::unexpected(BackendError::other(uuid.error().text()));
    // The name is resolved relative to the collection, so the collection's path needs its trailing
    // "/": under /cal/ the result is /cal/ plus UUID and ending, while under /cal the segment
    // "cal" would be replaced.
    auto url = core::Url::lesen(*uuid + std::string(endung), sammlung);
    if (!url) return std::unexpected(BackendError::other("Ungültige DAV-Adresse."));
    return std::move(*url);
}

BackendResult<std::string> dav_unveraendert_holen(const DavZugang& zugang, const core::Url& adresse,
                                                  const Kennung& kennung,
                                                  std::optional<std::string> annehmen) {
    auto antwort = dav_ressource_holen(zugang, adresse, std::move(annehmen));
    if (!antwort) return std::unexpected(antwort.error());
    // A reply without an etag counts as changed too, because nothing then proves that the text is
    // the version the id names.
    if (!antwort->etag || *antwort->etag != kennung.etag) return std::unexpected(dav_geaendert());
    return std::move(antwort->text);
}

BackendResult<DavEintrag> dav_eintrag_pruefen(const DavZugang& zugang, std::string_view id) {
    auto kennung = dav_kennung_lesen(id);
    if (!kennung) return std::unexpected(kennung.error());
    // The address inside the id is checked before use, as the id reaches this function as plain
    // text. `kennung` is moved from only after its `href` has been read.
    auto adresse = dav_eintrag_adresse_pruefen(zugang, kennung->href);
    if (!adresse) return std::unexpected(adresse.error());
    return DavEintrag{std::move(*kennung), std::move(*adresse)};
}

BackendResult<std::string> dav_eintrag_anlegen(const DavZugang& zugang, std::string_view sammlung,
                                               std::string_view endung, std::string_view inhaltstyp,
                                               const DavNeuerText& text) {
    auto ziel = dav_sammlungen_laden(zugang, sammlung);
    if (!ziel) return std::unexpected(ziel.error());
    auto adresse = dav_neue_adresse(ziel->url, endung);
    if (!adresse) return std::unexpected(adresse.error());
    // The body is requested only now, so the callback does not run when the collection or the
    // address fails, and its own error leaves nothing written.
    auto inhalt = text();
    if (!inhalt) return std::unexpected(inhalt.error());
    // The null pointer says that there is no earlier version; a change passes its id in the same
    // place.
    auto neu = dav_eintrag_schreiben(*adresse, zugang, std::move(*inhalt), std::string(inhaltstyp),
                                     nullptr);
    if (!neu) return std::unexpected(neu.error());
    return dav_kennung_als_text(*neu);
}

BackendResult<std::string> dav_eintrag_aendern(const DavZugang& zugang, const DavEintrag& e,
                                               std::string_view inhaltstyp,
                                               const DavGeaenderterText& text) {
    // Reading first gives the callback the stored text to build on and stops early if the entry
    // has moved on.
    auto gespeichert = dav_unveraendert_holen(zugang, e.adresse, e.kennung);
    if (!gespeichert) return std::unexpected(gespeichert.error());
    auto inhalt = text(*gespeichert, e.kennung);
    if (!inhalt) return std::unexpected(inhalt.error());
    // The id goes along again because the entry may change on the server between the read above
    // and this write.
    auto neu = dav_eintrag_schreiben(e.adresse, zugang, std::move(*inhalt), std::string(inhaltstyp),
                                     &e.kennung);
    if (!neu) return std::unexpected(neu.error());
    return dav_kennung_als_text(*neu);
}

BackendResult<std::string> dav_eintrag_aendern(const DavZugang& zugang, std::string_view id,
                                               std::string_view inhaltstyp,
                                               const DavGeaenderterText& text) {
    // Turns the id text into a checked entry, which the other overload takes for granted.
    auto e = dav_eintrag_pruefen(zugang, id);
    if (!e) return std::unexpected(e.error());
    return dav_eintrag_aendern(zugang, *e, inhaltstyp, text);
}

}  // namespace kelvo::dav
