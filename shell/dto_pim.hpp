#pragma once

// View records of the personal-information side: events, contacts, tasks,
// notes, out-of-office settings, the outcome of a PIM synchronisation,
// signatures with their structured details, and the contact data found in a
// mail signature with the results of comparing and taking it over. Written
// as the records of shell/dto_mail.hpp are: every key, in declared order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

<<<<<<< HEAD
#include "app/pim/sichten_pim.hpp"
=======
#include "app/komposition/signatur_angaben.hpp"
#include "app/komposition/signaturen.hpp"
>>>>>>> main
#include "app/sichten_konto.hpp"
#include "core/json.hpp"
#include "core/model.hpp"

namespace kelvo::shell {

namespace json = core::json;

// The records that the application API fills are declared there, once.
using KontaktDto = app::KontaktDto;
using AbwesenheitDto = app::AbwesenheitDto;
using ZubehoerAbgleichDto = app::ZubehoerAbgleichDto;
using SignaturFeldDto = app::SignaturFeldDto;
using Signaturkontakt = app::Signaturkontakt;
using SignaturDto = app::SignaturDto;
using SignaturAngabenDto = app::SignaturAngabenDto;
using SignaturkontaktAbgleichDto = app::SignaturkontaktAbgleichDto;
using TerminDto = app::TerminDto;
using AufgabeDto = app::AufgabeDto;
using NotizDto = app::NotizDto;
using NotizLoeschenDto = app::NotizLoeschenDto;
using SignaturkontaktUebernahmeDto = app::SignaturkontaktUebernahmeDto;

<<<<<<< HEAD
// A mail signature; `konto` null: for all accounts. Read back with the same
// five keys, other keys skipped.
struct SignaturDto {
    std::string name;
    std::string html;
    std::optional<std::string> konto;
    bool standard = false;
    bool standardAntwort = false;

    friend bool operator==(const SignaturDto&, const SignaturDto&) = default;
    static constexpr auto json_fields() {
        using T = SignaturDto;
        return json::record("SignaturDto", json::field("name", &T::name),
                            json::field("html", &T::html), json::field("konto", &T::konto),
                            json::field("standard", &T::standard),
                            json::field("standardAntwort", &T::standardAntwort));
    }
};

// The structured signature and imprint details. Every field may be missing
// when read (object or array form) and then keeps its default.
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
    std::string farbe;
    std::string logo;
    std::uint32_t logoHoehe = 0;  // 0: the default height
    std::uint32_t logoBreiteNatur = 0;
    std::uint32_t logoHoeheNatur = 0;

    friend bool operator==(const SignaturAngabenDto&, const SignaturAngabenDto&) = default;
    static constexpr auto json_fields() {
        using T = SignaturAngabenDto;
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
=======
// The result of taking a signature over into the address book.
struct SignaturkontaktUebernahmeDto {
    bool angelegt = false;  // false: an existing contact was extended
    KontaktDto kontakt;
    std::vector<std::string> ergaenzt;
    std::vector<std::string> uebergangen;

    friend bool operator==(const SignaturkontaktUebernahmeDto&,
                           const SignaturkontaktUebernahmeDto&) = default;
    static constexpr auto json_fields() {
        using T = SignaturkontaktUebernahmeDto;
        return json::record("SignaturkontaktUebernahmeDto", json::field("angelegt", &T::angelegt),
                            json::field("kontakt", &T::kontakt),
                            json::field("ergaenzt", &T::ergaenzt),
                            json::field("uebergangen", &T::uebergangen));
>>>>>>> main
    }
};

}  // namespace kelvo::shell
