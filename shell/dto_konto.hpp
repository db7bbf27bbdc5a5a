#pragma once

// View records of the mailbox structure and the accounts: mail folders,
// accounts, what disconnecting would lose, task, note and contact folders,
// the assistant's scope per account, the form of address per correspondent,
// and the error value of the account-connection commands. Written as the
// records of shell/dto_mail.hpp are: every key, in declared order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/pim/sichten_pim.hpp"
#include "app/konten/sichten_konto.hpp"
#include "core/json.hpp"
#include "store/pim/anreden.hpp"

namespace kelvo::shell {

namespace json = core::json;

// The records that the application API fills are declared there, once.
using OrdnerDto = app::OrdnerDto;
using KontoDto = app::KontoDto;
using TrennVerlustDto = app::TrennVerlustDto;
using PimOrdnerDto = app::PimOrdnerDto;

// An address book of an account (no count).
struct KontaktordnerDto {
    std::string id;
    std::string konto;
    std::string name;
    bool standard = false;

    friend bool operator==(const KontaktordnerDto&, const KontaktordnerDto&) = default;
    static constexpr auto json_fields() {
        using T = KontaktordnerDto;
        return json::record("KontaktordnerDto", json::field("id", &T::id),
                            json::field("konto", &T::konto), json::field("name", &T::name),
                            json::field("standard", &T::standard));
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

// The form of address used with one correspondent.
struct AnredeDto {
    std::string adresse;
    std::string anrede;    // "du" or "sie"
    bool gesetzt = false;  // false: inferred from the correspondence

    friend bool operator==(const AnredeDto&, const AnredeDto&) = default;
    static constexpr auto json_fields() {
        using T = AnredeDto;
        return json::record("AnredeDto", json::field("adresse", &T::adresse),
                            json::field("anrede", &T::anrede), json::field("gesetzt", &T::gesetzt));
    }
};

// One stored address form as a row; the address stays as stored.
[[nodiscard]] AnredeDto anrede_dto(const store::AnredeEintrag& eintrag);
// The rows of `anreden`, in the order the store gave them.
[[nodiscard]] std::vector<AnredeDto> anreden_dtos(
    const std::vector<store::AnredeEintrag>& eintraege);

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

}  // namespace kelvo::shell
