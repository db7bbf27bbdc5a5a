#pragma once

// The view records of events, tasks, notes, task and note folders, address
// books and of a signature taken into the address book, in the web interface's JSON form:
// every key, in declared order.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/laufzeit/sichten_kontakt.hpp"
#include "app/laufzeit/sichten_konto.hpp"
#include "core/json.hpp"

namespace kelvo::app {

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

// A folder of tasks or of notes with the number of its entries.
struct PimOrdnerDto {
    std::string id;
    std::string konto;
    std::string name;
    bool standard = false;
    std::uint64_t anzahl = 0;

    friend bool operator==(const PimOrdnerDto&, const PimOrdnerDto&) = default;
    static constexpr auto json_fields() {
        using T = PimOrdnerDto;
        return json::record("PimOrdnerDto", json::field("id", &T::id),
                            json::field("konto", &T::konto), json::field("name", &T::name),
                            json::field("standard", &T::standard),
                            json::field("anzahl", &T::anzahl));
    }
};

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

// The outcome of renaming a note folder: always applied; `warning` asks the
// user to bring the mailbox's local view up to date.
struct NotizordnerUmbenennungDto {
    bool applied = true;
    std::optional<std::string> warning;

    friend bool operator==(const NotizordnerUmbenennungDto&,
                           const NotizordnerUmbenennungDto&) = default;
    static constexpr auto json_fields() {
        using T = NotizordnerUmbenennungDto;
        return json::record("NotizordnerUmbenennungDto", json::field("applied", &T::applied),
                            json::field("warning", &T::warning));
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

}  // namespace kelvo::app
