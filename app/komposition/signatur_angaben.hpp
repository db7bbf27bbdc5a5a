#pragma once

// The user's signature details (name, function, contact data, postal
// address, the legally required company information, house colour, logo):
// one record per installation under the meta key "signatur_angaben". The
// core stores, hands out and checks them; the signature builder of the web
// interface renders them.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/laufzeit/appfehler.hpp"
#include "core/json.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// Every field may be missing on input (object or array form) and then keeps
// its default; the key order is the written order and the array form.
struct SignaturAngabenDto {
    std::string department;
    std::string meetingUrl;
    std::string privacyInfo;
    std::string name;
    std::string rolle;
    std::string firma;
    std::string email;
    std::string telefon;
    std::string mobil;
    std::string webseite;
    std::string strasse;
    std::string plz;
    std::string ort;
    bool pflicht = false;
    std::string sitz;
    std::string gericht;
    std::string hrnummer;
    std::string geschaeftsfuehrer;
    std::string aufsichtsrat;
    std::string ustid;
    std::string farbe;            // "" or "#rrggbb"
    std::string logo;             // "" or an embedded image data: address
    std::uint32_t logoHoehe = 0;  // 0: the default height
    std::uint32_t logoBreiteNatur = 0;
    std::uint32_t logoHoeheNatur = 0;

    friend bool operator==(const SignaturAngabenDto&, const SignaturAngabenDto&) = default;
    static constexpr auto json_fields() {
        using T = SignaturAngabenDto;
        namespace json = core::json;
        constexpr auto d = json::defaulted;
        return json::record(
            "SignaturAngabenDto", json::field("department", &T::department, d),
            json::field("meetingUrl", &T::meetingUrl, d),
            json::field("privacyInfo", &T::privacyInfo, d), json::field("name", &T::name, d),
            json::field("rolle", &T::rolle, d), json::field("firma", &T::firma, d),
            json::field("email", &T::email, d), json::field("telefon", &T::telefon, d),
            json::field("mobil", &T::mobil, d), json::field("webseite", &T::webseite, d),
            json::field("strasse", &T::strasse, d), json::field("plz", &T::plz, d),
            json::field("ort", &T::ort, d), json::field("pflicht", &T::pflicht, d),
            json::field("sitz", &T::sitz, d), json::field("gericht", &T::gericht, d),
            json::field("hrnummer", &T::hrnummer, d),
            json::field("geschaeftsfuehrer", &T::geschaeftsfuehrer, d),
            json::field("aufsichtsrat", &T::aufsichtsrat, d), json::field("ustid", &T::ustid, d),
            json::field("farbe", &T::farbe, d), json::field("logo", &T::logo, d),
            json::field("logoHoehe", &T::logoHoehe, d),
            json::field("logoBreiteNatur", &T::logoBreiteNatur, d),
            json::field("logoHoeheNatur", &T::logoHoeheNatur, d));
    }
};

// "#" and six hexadecimal digits (either case).
[[nodiscard]] bool ist_hex_farbe(std::string_view text);

// The stored record; absent or unreadable: every field at its default.
[[nodiscard]] AppResult<SignaturAngabenDto> signatur_angaben_laden(store::Store& store);
// Checks lengths, colour and logo (in this order), then stores the record;
// a failure stores nothing.
[[nodiscard]] AppResult<void> signatur_angaben_speichern(store::Store& store,
                                                         const SignaturAngabenDto& angaben);

}  // namespace kelvo::app
