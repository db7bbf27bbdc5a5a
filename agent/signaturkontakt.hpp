#pragma once

// The contact data the assistant reads from the signature of a received mail.
// Every field may be missing: a signature often names only a few of them,
// and the model is told to leave out what it cannot find.

#include <optional>
#include <string>

#include "core/json.hpp"

namespace kelvo::agent {

// Read leniently: each key may be missing or null (absent), an array form may
// stop early; written with absent fields left out.
struct Signaturkontakt {
    std::optional<std::string> name;
    std::optional<std::string> firma;
    std::optional<std::string> rolle;
    std::optional<std::string> telefon;
    std::optional<std::string> mobil;
    std::optional<std::string> fax;
    std::optional<std::string> email;
    std::optional<std::string> strasse;
    std::optional<std::string> plz;
    std::optional<std::string> ort;
    std::optional<std::string> land;
    std::optional<std::string> webseite;

    // No field present at all; a present blank field counts.
    [[nodiscard]] bool ist_leer() const { return *this == Signaturkontakt{}; }

    friend bool operator==(const Signaturkontakt&, const Signaturkontakt&) = default;
    static constexpr auto json_fields() {
        namespace json = core::json;
        using T = Signaturkontakt;
        constexpr auto d = json::defaulted;
        constexpr auto o = json::omit_none;
        return json::record(
            "Signaturkontakt", json::field("name", &T::name, d, o),
            json::field("firma", &T::firma, d, o), json::field("rolle", &T::rolle, d, o),
            json::field("telefon", &T::telefon, d, o), json::field("mobil", &T::mobil, d, o),
            json::field("fax", &T::fax, d, o), json::field("email", &T::email, d, o),
            json::field("strasse", &T::strasse, d, o), json::field("plz", &T::plz, d, o),
            json::field("ort", &T::ort, d, o), json::field("land", &T::land, d, o),
            json::field("webseite", &T::webseite, d, o));
    }
};

}  // namespace kelvo::agent
