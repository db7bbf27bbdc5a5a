#pragma once

// View records of the mail side as the web interface and the co-worker get
// them: message rows and the full message, occasions, attachments, search
// hits, answer lookups, outbox rows, forwarding attachments, draft notes,
// assessments, categories and mailbox notification switches, and the records
// that wrap pages and search results.
//
// Every record is written with every key present, in the order declared
// here (command form, `core::json::to_json`), or as a generic value whose
// keys are in byte order (value form, `core::json::to_value`). An absent
// optional value is `null`, an empty list `[]`.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/mail/sichten_mail.hpp"
#include "core/json.hpp"
#include "core/model.hpp"

namespace kelvo::shell {

namespace json = core::json;

// The records that the application API fills are declared there, once.
using AnlassDto = app::AnlassDto;
using MailZeileDto = app::MailZeileDto;
using SuchtrefferDto = app::SuchtrefferDto;
using SuchergebnisDto = app::SuchergebnisDto;
using AntwortFundDto = app::AntwortFundDto;
using PostausgangDto = app::PostausgangDto;
using MeldungPostfachDto = app::MeldungPostfachDto;
using MailSeiteDto = app::MailSeiteDto;
using AntwortSucheDto = app::AntwortSucheDto;
using AnhangDto = app::AnhangDto;
using AdresseDto = app::AdresseDto;
using MailDto = app::MailDto;
using KategorieFarbeDto = app::KategorieFarbeDto;
using WeiterleitungAnhangDto = app::WeiterleitungAnhangDto;
using WeiterleitungStandDto = app::WeiterleitungStandDto;
using app::weiterleitung_stand_bauen;

// The assistant's assessment of one message; stored as this object and read
// back, where the last two keys may be missing.
struct AssistDto {
    std::string priority;
    std::vector<std::string> bullets;
    bool needsReply = false;
    std::string model;
    std::optional<std::string> uebergangen;
    bool ausAblage = false;

    friend bool operator==(const AssistDto&, const AssistDto&) = default;
    static constexpr auto json_fields() {
        using T = AssistDto;
        return json::record(
            "AssistDto", json::field("priority", &T::priority), json::field("bullets", &T::bullets),
            json::field("needsReply", &T::needsReply), json::field("model", &T::model),
            json::field("uebergangen", &T::uebergangen, json::defaulted),
            json::field("ausAblage", &T::ausAblage, json::defaulted));
    }
};

// Adds the hits of the meaning search behind the word hits. A hit whose
// (account, message) pair is among the word hits is dropped; the others keep
// their order, also when they repeat each other. Sets `gesamt` and `bedeutung`.
void bedeutungstreffer_einfuegen(SuchergebnisDto& ergebnis,
                                 std::vector<SuchtrefferDto> bedeutungstreffer);

// A local file read so that it can be attached.
struct AnhangVonPlatteDto {
    std::string name;
    std::string art;
    std::uint64_t groesse = 0;
    std::string daten;  // standard Base64

    friend bool operator==(const AnhangVonPlatteDto&, const AnhangVonPlatteDto&) = default;
    static constexpr auto json_fields() {
        using T = AnhangVonPlatteDto;
        return json::record("AnhangVonPlatteDto", json::field("name", &T::name),
                            json::field("art", &T::art), json::field("groesse", &T::groesse),
                            json::field("daten", &T::daten));
    }
};

}  // namespace kelvo::shell
