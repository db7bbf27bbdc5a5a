/*
 * Carries figures and texts as plain values: other code fills the members, and `json_fields` pairs
 * each JSON name with the member it stands for. Numbers start at zero, flags at false and texts
 * empty, so a partly filled record is still well defined. An unset optional marks a value as
 * absent, which a zero or an empty text could not tell apart. A new member joins the defaulted
 * comparison by itself, but reaches the JSON only once it is listed in `json_fields` too.
 */
#pragma once

// The records of the synchronisation pass, its live progress, the store's
// status figures, the model-usage report and the model comparison, in the JSON forms of
// app/sichten_mail.hpp.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/json.hpp"

namespace kelvo::app {

namespace json = core::json;

// The result of a mail synchronisation pass.
struct SyncErgebnisDto {
    std::uint64_t upserted = 0;
    std::uint64_t deleted = 0;
    std::uint64_t embedded = 0;
    std::uint64_t embedBacklog = 0;
    std::uint64_t restored = 0;
    std::uint64_t versandt = 0;
    std::uint64_t haengtImPostausgang = 0;
    // Room for one text only, so it cannot tell how many mailboxes failed.
    std::optional<std::string> teilFehler;  // the first shared mailbox that failed

    friend bool operator==(const SyncErgebnisDto&, const SyncErgebnisDto&) = default;
    // Static, since it describes the type and not one object: the member pointers meet a value
    // only when a record is converted. The quoted names are what the other side sees, so renaming
    // a member alone leaves the JSON as it was.
    static constexpr auto json_fields() {
        using T = SyncErgebnisDto;
        return json::record(
            "SyncErgebnisDto", json::field("upserted", &T::upserted),
            json::field("deleted", &T::deleted), json::field("embedded", &T::embedded),
            json::field("embedBacklog", &T::embedBacklog), json::field("restored", &T::restored),
            json::field("versandt", &T::versandt),
            json::field("haengtImPostausgang", &T::haengtImPostausgang),
            json::field("teilFehler", &T::teilFehler));
    }
};

// The live progress of a pass; `restMs` null while there is no estimate.
struct SyncFortschrittDto {
    bool laeuft = false;
    std::string ordner;
    std::uint64_t ordnerFertig = 0;
    std::uint64_t ordnerGesamt = 0;
    std::uint64_t geholt = 0;
    // Starts at 0, as `ordnerGesamt` does, so a share such as `geholt / erwartet` needs a check
    // for zero first.
    std::uint64_t erwartet = 0;
    // Signed, as is `restMs`, unlike the counters: in an expression mixed with one of those it
    // turns unsigned, and a negative time becomes huge.
    std::int64_t dauerMs = 0;
    std::optional<std::int64_t> restMs;

    friend bool operator==(const SyncFortschrittDto&, const SyncFortschrittDto&) = default;
    static constexpr auto json_fields() {
        using T = SyncFortschrittDto;
        return json::record(
            "SyncFortschrittDto", json::field("laeuft", &T::laeuft),
            json::field("ordner", &T::ordner), json::field("ordnerFertig", &T::ordnerFertig),
            json::field("ordnerGesamt", &T::ordnerGesamt), json::field("geholt", &T::geholt),
            json::field("erwartet", &T::erwartet), json::field("dauerMs", &T::dauerMs),
            json::field("restMs", &T::restMs));
    }
};

// The status figures of the store and the search indexes.
struct StatusDto {
    // The main account alone, while `messageCount` covers the mail of all accounts.
    std::string account;
    std::uint64_t messageCount = 0;
    // With the core at hand, rows whose vectors wait only for their save are left out; a count
    // through the reader takes the queue as stored.
    std::uint64_t embedBacklog = 0;
    std::uint64_t volltextOffen = 0;
    // Comes from the search index, as does `indexedVectors`. `speicher_status_laden` has no index
    // at hand and leaves both at 0, so a zero need not mean an empty index.
    std::uint64_t indexedDocuments = 0;
    std::uint64_t indexedVectors = 0;
    // Needs vectors and an empty queue: one vector with nothing waiting gives true, one vector
    // with one row waiting gives false.
    bool semanticReady = false;
    std::string storage;      // "Platte" or "Arbeitsspeicher"
    std::string vectorStart;  // "neu", "geladen", "verworfen" or "unbekannt"
    // False also stands for a state that could not be read, so it does not prove that the file
    // lies in plain form.
    bool encrypted = false;

    friend bool operator==(const StatusDto&, const StatusDto&) = default;
    static constexpr auto json_fields() {
        using T = StatusDto;
        // The order of these calls is the order in the JSON text, which a test compares as a whole
        // string.
        return json::record(
            "StatusDto", json::field("account", &T::account),
            json::field("messageCount", &T::messageCount),
            json::field("embedBacklog", &T::embedBacklog),
            json::field("volltextOffen", &T::volltextOffen),
            json::field("indexedDocuments", &T::indexedDocuments),
            json::field("indexedVectors", &T::indexedVectors),
            json::field("semanticReady", &T::semanticReady), json::field("storage", &T::storage),
            json::field("vectorStart", &T::vectorStart), json::field("encrypted", &T::encrypted));
    }
};

// One row of the token-usage report: one account and occasion.
struct VerbrauchZeileDto {
    std::string konto;
    std::string anlass;
    std::uint64_t eingabeToken = 0;
    std::uint64_t ausgabeToken = 0;
    std::uint64_t aufrufe = 0;

    friend bool operator==(const VerbrauchZeileDto&, const VerbrauchZeileDto&) = default;
    static constexpr auto json_fields() {
        using T = VerbrauchZeileDto;
        return json::record(
            "VerbrauchZeileDto", json::field("konto", &T::konto), json::field("anlass", &T::anlass),
            json::field("eingabeToken", &T::eingabeToken),
            json::field("ausgabeToken", &T::ausgabeToken), json::field("aufrufe", &T::aufrufe));
    }
};

// The token-usage report since a time.
struct VerbrauchDto {
    // The three totals are members of their own, not computed from `zeilen`: whoever fills the
    // record sets both, and nothing here checks that they agree.
    std::uint64_t eingabeToken = 0;
    std::uint64_t ausgabeToken = 0;
    std::uint64_t aufrufe = 0;
    std::vector<VerbrauchZeileDto> zeilen;

    // Compares the rows in sequence, so the same rows in another order count as different.
    friend bool operator==(const VerbrauchDto&, const VerbrauchDto&) = default;
    static constexpr auto json_fields() {
        using T = VerbrauchDto;
        return json::record("VerbrauchDto", json::field("eingabeToken", &T::eingabeToken),
                            json::field("ausgabeToken", &T::ausgabeToken),
                            json::field("aufrufe", &T::aufrufe), json::field("zeilen", &T::zeilen));
    }
};

// One run of the model comparison.
struct ModellVergleichDto {
    std::string name;
    bool denken = false;
    std::uint64_t dauerMs = 0;
    // 32 bits wide, where the usage report has 64: widen before adding up many runs.
    std::uint32_t eingabeToken = 0;
    std::uint32_t ausgabeToken = 0;
    // Independent of `fehler`: the type allows both, one or neither to be set, so a reader checks
    // each by itself.
    std::optional<std::string> probe;
    std::optional<std::string> fehler;

    friend bool operator==(const ModellVergleichDto&, const ModellVergleichDto&) = default;
    static constexpr auto json_fields() {
        using T = ModellVergleichDto;
        return json::record("ModellVergleichDto", json::field("name", &T::name),
                            json::field("denken", &T::denken), json::field("dauerMs", &T::dauerMs),
                            json::field("eingabeToken", &T::eingabeToken),
                            json::field("ausgabeToken", &T::ausgabeToken),
                            json::field("probe", &T::probe), json::field("fehler", &T::fehler));
    }
};

// The facts attached to a feedback mail.
struct RueckmeldungUmstaendeDto {
    std::string fassung;
    std::string system;
    // One text rather than a list, so the filler decides how several mailboxes are joined.
    std::string postfaecher;
    std::string protokoll;  // protokoll_ende of the performance log
    std::string sender;
    std::string recipient;

    friend bool operator==(const RueckmeldungUmstaendeDto&,
                           const RueckmeldungUmstaendeDto&) = default;
    static constexpr auto json_fields() {
        using T = RueckmeldungUmstaendeDto;
        return json::record(
            "RueckmeldungUmstaendeDto", json::field("fassung", &T::fassung),
            json::field("system", &T::system), json::field("postfaecher", &T::postfaecher),
            json::field("protokoll", &T::protokoll), json::field("sender", &T::sender),
            json::field("recipient", &T::recipient));
    }
};

}  // namespace kelvo::app
