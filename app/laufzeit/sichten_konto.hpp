#pragma once

// The account and connection records that operations of the application API
// return, in the same two JSON forms as the mail records
// (app/mail/sichten_mail.hpp). Folders, contacts and out-of-office have
// records of their own (sichten_ordner, sichten_kontakt, sichten_abwesenheit).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace kelvo::app {

namespace json = core::json;

// A stored account; `verbunden` marks the stored main account.
struct KontoDto {
    std::string adresse;
    std::string name;
    std::uint32_t ordner = 0;
    std::uint32_t nachrichten = 0;
    bool verbunden = false;
    std::string protokoll;
    std::string kalender;    // the names of its calendars at the last sync; "" while unknown
    std::string hauptkonto;  // a shared mailbox: the account whose access it uses; else ""

    friend bool operator==(const KontoDto&, const KontoDto&) = default;
    static constexpr auto json_fields() {
        using T = KontoDto;
        return json::record(
            "KontoDto", json::field("adresse", &T::adresse), json::field("name", &T::name),
            json::field("ordner", &T::ordner), json::field("nachrichten", &T::nachrichten),
            json::field("verbunden", &T::verbunden), json::field("protokoll", &T::protokoll),
            json::field("kalender", &T::kalender, json::defaulted),
            json::field("hauptkonto", &T::hauptkonto, json::defaulted));
    }
};

// A mail or draft still in an account's outbox, named before it is dropped.
struct UnversandtDto {
    std::string marke;  // client token
    std::string betreff;
    std::string an;
    bool unklar = false;  // it may have reached the provider already

    friend bool operator==(const UnversandtDto&, const UnversandtDto&) = default;
    static constexpr auto json_fields() {
        using T = UnversandtDto;
        return json::record("UnversandtDto", json::field("marke", &T::marke),
                            json::field("betreff", &T::betreff), json::field("an", &T::an),
                            json::field("unklar", &T::unklar));
    }
};

// What disconnecting one account would lose.
struct TrennVerlustDto {
    std::string konto;
    std::uint32_t notizen = 0;
    std::uint32_t aufgaben = 0;
    bool notizenBeimAnbieter = false;
    bool aufgabenBeimAnbieter = false;
    std::vector<UnversandtDto> postausgang;

    friend bool operator==(const TrennVerlustDto&, const TrennVerlustDto&) = default;
    static constexpr auto json_fields() {
        using T = TrennVerlustDto;
        return json::record("TrennVerlustDto", json::field("konto", &T::konto),
                            json::field("notizen", &T::notizen),
                            json::field("aufgaben", &T::aufgaben),
                            json::field("notizenBeimAnbieter", &T::notizenBeimAnbieter),
                            json::field("aufgabenBeimAnbieter", &T::aufgabenBeimAnbieter),
                            json::field("postausgang", &T::postausgang));
    }
};

// How far the assistant may work on an account's mail: "aus", "knopf" or "voll".
struct KiUmfangDto {
    std::string konto;
    std::string wirksam;
    bool eigen = false;  // false: the account follows the general setting

    friend bool operator==(const KiUmfangDto&, const KiUmfangDto&) = default;
    static constexpr auto json_fields() {
        using T = KiUmfangDto;
        return json::record("KiUmfangDto", json::field("konto", &T::konto),
                            json::field("wirksam", &T::wirksam), json::field("eigen", &T::eigen));
    }
};

// The outcome of an account's PIM synchronisation pass.
struct ZubehoerAbgleichDto {
    std::uint64_t kontakte = 0;
    std::uint64_t termine = 0;
    std::uint64_t aufgaben = 0;
    std::uint64_t notizen = 0;
    std::uint64_t adressenVerworfen = 0;
    std::vector<std::string> klagen;

    friend bool operator==(const ZubehoerAbgleichDto&, const ZubehoerAbgleichDto&) = default;
    static constexpr auto json_fields() {
        using T = ZubehoerAbgleichDto;
        return json::record("ZubehoerAbgleichDto", json::field("kontakte", &T::kontakte),
                            json::field("termine", &T::termine),
                            json::field("aufgaben", &T::aufgaben),
                            json::field("notizen", &T::notizen),
                            json::field("adressenVerworfen", &T::adressenVerworfen),
                            json::field("klagen", &T::klagen));
    }
};

// The error value of the account-connection commands: the German sentence
// and, when the Microsoft tenant has not consented yet, the consent address.
struct VerbindungsfehlerDto {
    std::string text;
    std::optional<std::string> freigabe;

    friend bool operator==(const VerbindungsfehlerDto&, const VerbindungsfehlerDto&) = default;
    static constexpr auto json_fields() {
        using T = VerbindungsfehlerDto;
        return json::record("VerbindungsfehlerDto", json::field("text", &T::text),
                            json::field("freigabe", &T::freigabe));
    }
};

// The answer of `account_inventory`: the contacts and events stored for an
// account, and whether its provider serves them (none while the core is busy).
struct KontoInventarDto {
    std::int64_t contacts = 0;
    std::int64_t calendar = 0;
    std::optional<bool> contactsConnected;
    std::optional<bool> calendarConnected;

    friend bool operator==(const KontoInventarDto&, const KontoInventarDto&) = default;
    static constexpr auto json_fields() {
        using T = KontoInventarDto;
        return json::record("KontoInventarDto", json::field("contacts", &T::contacts),
                            json::field("calendar", &T::calendar),
                            json::field("contactsConnected", &T::contactsConnected),
                            json::field("calendarConnected", &T::calendarConnected));
    }
};

}  // namespace kelvo::app
