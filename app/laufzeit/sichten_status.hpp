#pragma once

// The records of the synchronisation pass, its live progress, the store's
// status figures, the performance-log state, the "about" facts, item counts,
// the model-usage report, settings and comparison, feedback circumstances,
// and the dictation state of the settings pages, in the JSON forms of
// app/mail/sichten_mail.hpp: every key, in declared order.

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
    std::optional<std::string> teilFehler;  // the first shared mailbox that failed

    friend bool operator==(const SyncErgebnisDto&, const SyncErgebnisDto&) = default;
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
    std::string ordner{};
    std::uint64_t ordnerFertig = 0;
    std::uint64_t ordnerGesamt = 0;
    std::uint64_t geholt = 0;
    std::uint64_t erwartet = 0;
    std::int64_t dauerMs = 0;
    std::optional<std::int64_t> restMs{};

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

// How the program's last sync pass that ran to its end came out, whoever started it (the page,
// a follow-up, a try after a pass left the store short): the page clears its failure notice
// once a pass after the one it saw fail went through.
struct AbgleichAusgangDto {
    std::uint64_t nr = 0;                   // passes ended since the start; 0: none yet
    std::optional<std::string> fehler;      // why it failed; null: it went through
    std::optional<std::string> teilFehler;  // as the pass's own answer names it

    friend bool operator==(const AbgleichAusgangDto&, const AbgleichAusgangDto&) = default;
    static constexpr auto json_fields() {
        using T = AbgleichAusgangDto;
        return json::record("AbgleichAusgangDto", json::field("nr", &T::nr),
                            json::field("fehler", &T::fehler),
                            json::field("teilFehler", &T::teilFehler));
    }
};

// The status figures of the store and the search indexes.
struct StatusDto {
    std::string account;
    std::uint64_t messageCount = 0;
    std::uint64_t embedBacklog = 0;
    std::uint64_t volltextOffen = 0;
    std::uint64_t indexedDocuments = 0;
    std::uint64_t indexedVectors = 0;
    bool semanticReady = false;
    std::string storage;      // "Platte" or "Arbeitsspeicher"
    std::string vectorStart;  // "neu", "geladen", "verworfen" or "unbekannt"
    bool encrypted = false;
    AbgleichAusgangDto abgleich{};

    friend bool operator==(const StatusDto&, const StatusDto&) = default;
    static constexpr auto json_fields() {
        using T = StatusDto;
        return json::record(
            "StatusDto", json::field("account", &T::account),
            json::field("messageCount", &T::messageCount),
            json::field("embedBacklog", &T::embedBacklog),
            json::field("volltextOffen", &T::volltextOffen),
            json::field("indexedDocuments", &T::indexedDocuments),
            json::field("indexedVectors", &T::indexedVectors),
            json::field("semanticReady", &T::semanticReady), json::field("storage", &T::storage),
            json::field("vectorStart", &T::vectorStart), json::field("encrypted", &T::encrypted),
            json::field("abgleich", &T::abgleich));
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
    std::uint64_t eingabeToken = 0;
    std::uint64_t ausgabeToken = 0;
    std::uint64_t aufrufe = 0;
    std::vector<VerbrauchZeileDto> zeilen;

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
    std::uint32_t eingabeToken = 0;
    std::uint32_t ausgabeToken = 0;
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

// The meaning search is ready exactly when nothing waits for embedding and
// there are vectors.
[[nodiscard]] constexpr bool semantik_bereit(std::uint64_t embed_backlog,
                                             std::uint64_t indexed_vectors) {
    return embed_backlog == 0 && indexed_vectors > 0;
}

struct ProtokollStandDto {
    std::string pfad;  // empty without a performance log
    std::uint64_t zeilen = 0;
    std::int64_t laengsteBlockadeMs = 0;

    friend bool operator==(const ProtokollStandDto&, const ProtokollStandDto&) = default;
    static constexpr auto json_fields() {
        using T = ProtokollStandDto;
        return json::record("ProtokollStandDto", json::field("pfad", &T::pfad),
                            json::field("zeilen", &T::zeilen),
                            json::field("laengsteBlockadeMs", &T::laengsteBlockadeMs));
    }
};

struct UeberDto {
    std::string fassung;
    std::string herausgeber;
    std::string pluginordner;

    friend bool operator==(const UeberDto&, const UeberDto&) = default;
    static constexpr auto json_fields() {
        using T = UeberDto;
        return json::record("UeberDto", json::field("fassung", &T::fassung),
                            json::field("herausgeber", &T::herausgeber),
                            json::field("pluginordner", &T::pluginordner));
    }
};

struct BestandDto {
    std::uint64_t kontakte = 0;
    std::uint64_t termine = 0;
    std::uint64_t aufgabenOffen = 0;
    std::uint64_t aufgabenUeberfaellig = 0;
    std::uint64_t notizen = 0;

    friend bool operator==(const BestandDto&, const BestandDto&) = default;
    static constexpr auto json_fields() {
        using T = BestandDto;
        return json::record("BestandDto", json::field("kontakte", &T::kontakte),
                            json::field("termine", &T::termine),
                            json::field("aufgabenOffen", &T::aufgabenOffen),
                            json::field("aufgabenUeberfaellig", &T::aufgabenUeberfaellig),
                            json::field("notizen", &T::notizen));
    }
};

struct DiktatLageDto {
    bool hier = false;
    std::string name;

    friend bool operator==(const DiktatLageDto&, const DiktatLageDto&) = default;
    static constexpr auto json_fields() {
        using T = DiktatLageDto;
        return json::record("DiktatLageDto", json::field("hier", &T::hier),
                            json::field("name", &T::name));
    }
};

struct ModellStandDto {
    std::string url;
    std::string modell;
    bool hatSchluessel = false;
    bool bereit = false;
    bool denken = false;
    std::string einbettModell;  // empty without an embedding client
    std::uint64_t einbettBreite = 0;
    std::uint64_t einbettRueckstand = 0;

    friend bool operator==(const ModellStandDto&, const ModellStandDto&) = default;
    static constexpr auto json_fields() {
        using T = ModellStandDto;
        return json::record(
            "ModellStandDto", json::field("url", &T::url), json::field("modell", &T::modell),
            json::field("hatSchluessel", &T::hatSchluessel), json::field("bereit", &T::bereit),
            json::field("denken", &T::denken), json::field("einbettModell", &T::einbettModell),
            json::field("einbettBreite", &T::einbettBreite),
            json::field("einbettRueckstand", &T::einbettRueckstand));
    }
};

}  // namespace kelvo::app
