#pragma once

// The folder, account and PIM view records that operations of the application
// API return, in the same two JSON forms as the mail records
// (app/sichten_mail.hpp).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "agent/signaturkontakt.hpp"
#include "core/json.hpp"
#include "core/model.hpp"

namespace kelvo::app {

namespace json = core::json;

// A mail folder with its local and online counts.
struct OrdnerDto {
    std::string id;
    std::string name;
    std::string konto;
    std::optional<std::string> parent;  // null for a top-level folder
    std::string role;
    std::uint32_t total = 0;
    std::uint32_t unread = 0;
    std::uint32_t onlineTotal = 0;
    std::uint32_t onlineUnread = 0;
    bool favorit = false;

    friend bool operator==(const OrdnerDto&, const OrdnerDto&) = default;
    static constexpr auto json_fields() {
        using T = OrdnerDto;
        return json::record(
            "OrdnerDto", json::field("id", &T::id), json::field("name", &T::name),
            json::field("konto", &T::konto), json::field("parent", &T::parent),
            json::field("role", &T::role), json::field("total", &T::total),
            json::field("unread", &T::unread), json::field("onlineTotal", &T::onlineTotal),
            json::field("onlineUnread", &T::onlineUnread), json::field("favorit", &T::favorit));
    }
};

// A stored account; `verbunden` marks the stored main account.
struct KontoDto {
    std::string adresse;
    std::string name;
    std::uint32_t ordner = 0;
    std::uint32_t nachrichten = 0;
    bool verbunden = false;
    std::string protokoll;

    friend bool operator==(const KontoDto&, const KontoDto&) = default;
    static constexpr auto json_fields() {
        using T = KontoDto;
        return json::record(
            "KontoDto", json::field("adresse", &T::adresse), json::field("name", &T::name),
            json::field("ordner", &T::ordner), json::field("nachrichten", &T::nachrichten),
            json::field("verbunden", &T::verbunden), json::field("protokoll", &T::protokoll));
    }
};

// What disconnecting one account would lose.
struct TrennVerlustDto {
    std::string konto;
    std::uint32_t notizen = 0;
    std::uint32_t aufgaben = 0;
    bool notizenBeimAnbieter = false;
    bool aufgabenBeimAnbieter = false;

    friend bool operator==(const TrennVerlustDto&, const TrennVerlustDto&) = default;
    static constexpr auto json_fields() {
        using T = TrennVerlustDto;
        return json::record("TrennVerlustDto", json::field("konto", &T::konto),
                            json::field("notizen", &T::notizen),
                            json::field("aufgaben", &T::aufgaben),
                            json::field("notizenBeimAnbieter", &T::notizenBeimAnbieter),
                            json::field("aufgabenBeimAnbieter", &T::aufgabenBeimAnbieter));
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

// The out-of-office settings as the commands return and take them. Reading
// checks neither the words nor the period.
struct AbwesenheitDto {
    std::string stand;  // "aus", "an" or "geplant"
    std::optional<std::int64_t> vonMs;
    std::optional<std::int64_t> bisMs;
    std::string innen;
    std::string aussen;
    std::string aussenkreis;  // "niemand", "bekannte" or "alle"

    friend bool operator==(const AbwesenheitDto&, const AbwesenheitDto&) = default;
    static constexpr auto json_fields() {
        using T = AbwesenheitDto;
        return json::record("AbwesenheitDto", json::field("stand", &T::stand),
                            json::field("vonMs", &T::vonMs, json::defaulted),
                            json::field("bisMs", &T::bisMs, json::defaulted),
                            json::field("innen", &T::innen), json::field("aussen", &T::aussen),
                            json::field("aussenkreis", &T::aussenkreis));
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
