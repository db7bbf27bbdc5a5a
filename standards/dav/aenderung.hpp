// Creating and changing entries under an id: a new entry gets a fresh random address and is
// written only where nothing exists yet; a change reads the stored text first and goes ahead
// only while the server still holds the version the id was made from.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/backend.hpp"
#include "core/url.hpp"
#include "standards/dav/kennung.hpp"
#include "standards/dav/zugang.hpp"

namespace kelvo::dav {

// A new resource inside a collection: a random UUID and the type's file ending (".ics", ".vcf").
[[nodiscard]] core::BackendResult<core::Url> dav_neue_adresse(const core::Url& sammlung,
                                                              std::string_view endung);

// The stored text, when the server still holds the version the id was made from; otherwise
// `dav_geaendert`.
[[nodiscard]] core::BackendResult<std::string> dav_unveraendert_holen(
    const DavZugang& zugang, const core::Url& adresse, const Kennung& kennung,
    std::optional<std::string> annehmen = std::nullopt);

struct DavEintrag {
    Kennung kennung;
    core::Url adresse;  // checked: inside one of the access's collections
};

// The id read and its address checked against the collections that discovery finds.
[[nodiscard]] core::BackendResult<DavEintrag> dav_eintrag_pruefen(const DavZugang& zugang,
                                                                  std::string_view id);

// The body of a new entry.
using DavNeuerText = std::function<core::BackendResult<std::string>()>;
// The new body from the stored text and the id it was checked against.
using DavGeaenderterText = std::function<core::BackendResult<std::string>(
    const std::string& gespeichert, const Kennung& kennung)>;

// A new entry in the collection the selector names (the first for an empty one); answers the
// new id's text.
[[nodiscard]] core::BackendResult<std::string> dav_eintrag_anlegen(const DavZugang& zugang,
                                                                   std::string_view sammlung,
                                                                   std::string_view endung,
                                                                   std::string_view inhaltstyp,
                                                                   const DavNeuerText& text);

// The entry rewritten over its stored text, only while it is the version the id names; answers
// the new id's text (the same rid).
[[nodiscard]] core::BackendResult<std::string> dav_eintrag_aendern(const DavZugang& zugang,
                                                                   const DavEintrag& eintrag,
                                                                   std::string_view inhaltstyp,
                                                                   const DavGeaenderterText& text);

// The same from the id text.
[[nodiscard]] core::BackendResult<std::string> dav_eintrag_aendern(const DavZugang& zugang,
                                                                   std::string_view id,
                                                                   std::string_view inhaltstyp,
                                                                   const DavGeaenderterText& text);

}  // namespace kelvo::dav
