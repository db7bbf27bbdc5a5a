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

#include "app/komposition/signatur_angaben.hpp"
#include "app/komposition/signaturen.hpp"
#include "app/sichten_konto.hpp"
#include "core/json.hpp"
#include "core/model.hpp"

namespace kelvo::shell {

namespace json = core::json;

// A calendar event.
struct TerminDto {
    std::string id;
    std::string konto;
    std::string titel;
    std::int64_t beginnMs = 0;
    std::int64_t endeMs = 0;
    bool ganztaegig = false;
    std::optional<std::string> ort;
    std::optional<std::string> nachricht;
    std::optional<std::string> organisator;
    std::vector<std::string> teilnehmer;
    bool serie = false;
    std::optional<std::string> serienMaster;  // set on an occurrence of a series
    std::optional<std::string> wiederholung;  // set on a series master

    friend bool operator==(const TerminDto&, const TerminDto&) = default;
    static constexpr auto json_fields() {
        using T = TerminDto;
        return json::record(
            "TerminDto", json::field("id", &T::id), json::field("konto", &T::konto),
            json::field("titel", &T::titel), json::field("beginnMs", &T::beginnMs),
            json::field("endeMs", &T::endeMs), json::field("ganztaegig", &T::ganztaegig),
            json::field("ort", &T::ort), json::field("nachricht", &T::nachricht),
            json::field("organisator", &T::organisator), json::field("teilnehmer", &T::teilnehmer),
            json::field("serie", &T::serie), json::field("serienMaster", &T::serienMaster),
            json::field("wiederholung", &T::wiederholung));
    }
};

// The records that the application API fills are declared there, once.
using KontaktDto = app::KontaktDto;
using AbwesenheitDto = app::AbwesenheitDto;
using ZubehoerAbgleichDto = app::ZubehoerAbgleichDto;
using SignaturFeldDto = app::SignaturFeldDto;
using Signaturkontakt = app::Signaturkontakt;
using SignaturDto = app::SignaturDto;
using SignaturAngabenDto = app::SignaturAngabenDto;
using SignaturkontaktAbgleichDto = app::SignaturkontaktAbgleichDto;

// A task.
struct AufgabeDto {
    std::string id;
    std::string titel;
    std::optional<std::int64_t> faelligMs;
    bool erledigt = false;
    std::optional<std::string> quelle;  // the message the task was made from
    std::string ordner;
    bool nurHier = false;  // kept only on this computer

    friend bool operator==(const AufgabeDto&, const AufgabeDto&) = default;
    static constexpr auto json_fields() {
        using T = AufgabeDto;
        return json::record(
            "AufgabeDto", json::field("id", &T::id), json::field("titel", &T::titel),
            json::field("faelligMs", &T::faelligMs), json::field("erledigt", &T::erledigt),
            json::field("quelle", &T::quelle), json::field("ordner", &T::ordner),
            json::field("nurHier", &T::nurHier));
    }
};

// A note.
struct NotizDto {
    std::string id;
    std::string titel;
    std::string text;
    std::string html;
    std::int64_t erstelltMs = 0;
    std::int64_t geaendertMs = 0;
    std::string ordner;
    bool nurHier = false;

    friend bool operator==(const NotizDto&, const NotizDto&) = default;
    static constexpr auto json_fields() {
        using T = NotizDto;
        return json::record("NotizDto", json::field("id", &T::id), json::field("titel", &T::titel),
                            json::field("text", &T::text), json::field("html", &T::html),
                            json::field("erstelltMs", &T::erstelltMs),
                            json::field("geaendertMs", &T::geaendertMs),
                            json::field("ordner", &T::ordner), json::field("nurHier", &T::nurHier));
    }
};

// The outcome of deleting a note; `weg` false: it was already gone.
struct NotizLoeschenDto {
    bool weg = false;
    std::optional<std::string> hinweis;

    friend bool operator==(const NotizLoeschenDto&, const NotizLoeschenDto&) = default;
    static constexpr auto json_fields() {
        using T = NotizLoeschenDto;
        return json::record("NotizLoeschenDto", json::field("weg", &T::weg),
                            json::field("hinweis", &T::hinweis));
    }
};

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
    }
};

}  // namespace kelvo::shell
