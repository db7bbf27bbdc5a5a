#pragma once

// The contact records of the application API and the comparison of a mail
// signature with the stored contact, in the same two JSON forms as the mail
// records (app/mail/sichten_mail.hpp).

#include <optional>
#include <string>
#include <vector>

#include "agent/signaturkontakt.hpp"
#include "core/json.hpp"
#include "core/model.hpp"

namespace kelvo::app {

namespace json = core::json;

// A contact with its form of address and own-address mark.
struct KontaktDto {
    std::string id;
    std::string konto;
    std::string ordner;
    std::string name;
    std::vector<std::string> adressen;
    std::vector<std::string> telefone;
    std::optional<std::string> firma;
    std::optional<core::Anschrift> anschrift;
    std::string anrede;  // "du" or "sie"
    bool anredeGesetzt = false;
    bool binIch = false;

    friend bool operator==(const KontaktDto&, const KontaktDto&) = default;
    static constexpr auto json_fields() {
        using T = KontaktDto;
        return json::record(
            "KontaktDto", json::field("id", &T::id), json::field("konto", &T::konto),
            json::field("ordner", &T::ordner), json::field("name", &T::name),
            json::field("adressen", &T::adressen), json::field("telefone", &T::telefone),
            json::field("firma", &T::firma), json::field("anschrift", &T::anschrift),
            json::field("anrede", &T::anrede), json::field("anredeGesetzt", &T::anredeGesetzt),
            json::field("binIch", &T::binIch));
    }
};

// One row of the comparison between a stored contact and a signature.
struct SignaturFeldDto {
    std::string schluessel;
    std::string wert;
    std::string vorhanden;
    std::string lage;  // "neu", "vorhanden" or "kein"

    friend bool operator==(const SignaturFeldDto&, const SignaturFeldDto&) = default;
    static constexpr auto json_fields() {
        using T = SignaturFeldDto;
        return json::record("SignaturFeldDto", json::field("schluessel", &T::schluessel),
                            json::field("wert", &T::wert), json::field("vorhanden", &T::vorhanden),
                            json::field("lage", &T::lage));
    }
};

// Contact details read from a mail signature (defined with the assistant).
using Signaturkontakt = agent::Signaturkontakt;

// The result of comparing a signature with the stored contact.
struct SignaturkontaktAbgleichDto {
    std::optional<KontaktDto> kontakt;  // null: no stored contact matches
    std::vector<SignaturFeldDto> felder;

    friend bool operator==(const SignaturkontaktAbgleichDto&,
                           const SignaturkontaktAbgleichDto&) = default;
    static constexpr auto json_fields() {
        using T = SignaturkontaktAbgleichDto;
        return json::record("SignaturkontaktAbgleichDto", json::field("kontakt", &T::kontakt),
                            json::field("felder", &T::felder));
    }
};

}  // namespace kelvo::app
