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

#include "app/konten/sichten_konto.hpp"
#include "app/pim/sichten_pim.hpp"
#include "core/json.hpp"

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

}  // namespace kelvo::shell
