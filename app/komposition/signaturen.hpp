#pragma once

// The user's signatures: one JSON array under the meta key "signaturen",
// read and written whole. Every signature's HTML is cleaned on every read
// and every write, so no stored or handed-out signature carries scripts,
// foreign elements, unsafe addresses or unsafe styles.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "core/json.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// One signature. Key order is the written order and the array form; a
// missing `konto`, `standard` or `standardAntwort` takes null, false, false.
struct SignaturDto {
    std::string name;
    std::string html;
    std::optional<std::string> konto;  // null or blank: every account
    bool standard = false;             // default for new mail
    bool standardAntwort = false;      // default for replies and forwards

    friend bool operator==(const SignaturDto&, const SignaturDto&) = default;
    static constexpr auto json_fields() {
        using T = SignaturDto;
        namespace json = core::json;
        constexpr auto d = json::defaulted;
        return json::record("SignaturDto", json::field("name", &T::name),
                            json::field("html", &T::html), json::field("konto", &T::konto, d),
                            json::field("standard", &T::standard, d),
                            json::field("standardAntwort", &T::standardAntwort, d));
    }
};

// A signature's HTML may hold this many bytes: it goes into every mail.
inline constexpr std::size_t kSignaturGrenze = 1'000'000;

// The list in stored order, every `html` cleaned; a missing or unreadable
// value is the empty list (it stays stored until the next save).
[[nodiscard]] AppResult<std::vector<SignaturDto>> signaturen_laden(store::Store& store);
// Checks every name, then every size, then stores a cleaned copy; a failure
// stores nothing.
[[nodiscard]] AppResult<void> signaturen_speichern(store::Store& store,
                                                   const std::vector<SignaturDto>& liste);

// The HTML parsed as a fragment and written back with only the allowed
// elements, attributes, address schemes and style properties.
[[nodiscard]] std::string signatur_html_bereinigen(std::string_view html);
// The same for HTML a language model wrote into a mail: pictures only from
// inside the mail (`cid:` or a data image), so that no remote address learns
// when the mail is read.
[[nodiscard]] std::string mitarbeiter_html_bereinigen(std::string_view html);
// The last word on one attribute (its value compared in ASCII lower case);
// a value that passes is kept exactly as it came.
[[nodiscard]] bool signatur_attributfilter(std::string_view element, std::string_view attribut,
                                           std::string_view wert);

}  // namespace kelvo::app
