#pragma once

// The records of the synchronisation pass, its live progress, the store's
// status figures, the performance-log state, the "about" facts, item counts,
// the model-usage report and settings, feedback circumstances, and the plugin
// and font states of the settings pages, in the JSON forms of
// app/mail/sichten_mail.hpp: every key, in declared order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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
    std::string ordner;
    std::uint64_t ordnerFertig = 0;
    std::uint64_t ordnerGesamt = 0;
    std::uint64_t geholt = 0;
    std::uint64_t erwartet = 0;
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

// Whether a queued outbox order has been carried out; an unknown token gives
// false, false and "".
struct AuftragStandDto {
    bool vorhanden = false;
    bool erledigt = false;
    std::string kennung;

    friend bool operator==(const AuftragStandDto&, const AuftragStandDto&) = default;
    static constexpr auto json_fields() {
        using T = AuftragStandDto;
        return json::record("AuftragStandDto", json::field("vorhanden", &T::vorhanden),
                            json::field("erledigt", &T::erledigt),
                            json::field("kennung", &T::kennung));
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

// The state of the plugin with the id "editor".
struct PluginEditorDto {
    bool da = false;
    std::string klage;
    std::string name = "Editor";
    std::string fassung;
    std::string lizenz;
    std::string quelltext;
    std::string ursprung;
    std::string einstieg;
    std::vector<std::string> endungen;
    std::vector<std::string> vorlagen;
    std::vector<std::string> kann;

    friend bool operator==(const PluginEditorDto&, const PluginEditorDto&) = default;
    static constexpr auto json_fields() {
        using T = PluginEditorDto;
        return json::record(
            "PluginEditorDto", json::field("da", &T::da), json::field("klage", &T::klage),
            json::field("name", &T::name), json::field("fassung", &T::fassung),
            json::field("lizenz", &T::lizenz), json::field("quelltext", &T::quelltext),
            json::field("ursprung", &T::ursprung), json::field("einstieg", &T::einstieg),
            json::field("endungen", &T::endungen), json::field("vorlagen", &T::vorlagen),
            json::field("kann", &T::kann));
    }
};

// The web origin of a plugin's pages: plain HTTP on "<id>.localhost".
[[nodiscard]] std::string plugin_ursprung(std::string_view kennung);

// The state of a running plugin installation.
struct PluginHolStandDto {
    bool laeuft = false;
    std::string phase;
    std::uint64_t geholt = 0;
    std::uint64_t gesamt = 0;  // 0 while unknown
    std::string text;
    std::string klage;
    std::string fassung;
    bool neustart = false;

    friend bool operator==(const PluginHolStandDto&, const PluginHolStandDto&) = default;
    static constexpr auto json_fields() {
        using T = PluginHolStandDto;
        return json::record("PluginHolStandDto", json::field("laeuft", &T::laeuft),
                            json::field("phase", &T::phase), json::field("geholt", &T::geholt),
                            json::field("gesamt", &T::gesamt), json::field("text", &T::text),
                            json::field("klage", &T::klage), json::field("fassung", &T::fassung),
                            json::field("neustart", &T::neustart));
    }
};

struct PluginNachschubDto {
    bool da = false;
    std::string fassung;
    std::string paket;
    std::string hinweise;

    friend bool operator==(const PluginNachschubDto&, const PluginNachschubDto&) = default;
    static constexpr auto json_fields() {
        using T = PluginNachschubDto;
        return json::record("PluginNachschubDto", json::field("da", &T::da),
                            json::field("fassung", &T::fassung), json::field("paket", &T::paket),
                            json::field("hinweise", &T::hinweise));
    }
};

struct PluginEntferntDto {
    std::string kennung;
    std::vector<std::string> fassungen;
    std::uint64_t bytes = 0;

    friend bool operator==(const PluginEntferntDto&, const PluginEntferntDto&) = default;
    static constexpr auto json_fields() {
        using T = PluginEntferntDto;
        return json::record("PluginEntferntDto", json::field("kennung", &T::kennung),
                            json::field("fassungen", &T::fassungen),
                            json::field("bytes", &T::bytes));
    }
};

// The font catalogue of the office editor.
struct SchriftenStandDto {
    bool da = false;
    std::uint64_t familien = 0;
    std::uint64_t dateien = 0;
    std::vector<std::string> quellen;
    std::string ordner;
    std::vector<std::string> klagen;

    friend bool operator==(const SchriftenStandDto&, const SchriftenStandDto&) = default;
    static constexpr auto json_fields() {
        using T = SchriftenStandDto;
        return json::record(
            "SchriftenStandDto", json::field("da", &T::da), json::field("familien", &T::familien),
            json::field("dateien", &T::dateien), json::field("quellen", &T::quellen),
            json::field("ordner", &T::ordner), json::field("klagen", &T::klagen));
    }
};

// Two texts written as a two-element array, e.g. a right and its description.
struct TextPaar {
    std::string erstes;
    std::string zweites;

    friend bool operator==(const TextPaar&, const TextPaar&) = default;
};

}  // namespace kelvo::app

namespace kelvo::core::json::detail {

template <>
struct Coder<kelvo::app::TextPaar> {
    static Status read(Cursor& c, kelvo::app::TextPaar& out) {
        if (c.kind() != Tok::begin_array)
            return std::unexpected(c.invalid_type("a tuple of size 2"));
        c.enter();
        for (std::string* ziel : {&out.erstes, &out.zweites}) {
            if (!c.more()) {
                return std::unexpected(c.error_after("invalid length " +
                                                     std::to_string(ziel == &out.erstes ? 0 : 1) +
                                                     ", expected a tuple of size 2"));
            }
            if (auto st = Coder<std::string>::read(c, *ziel); !st) return st;
        }
        if (c.more()) {
            if (c.text_mode()) return std::unexpected(c.error_at("trailing characters"));
            return std::unexpected(c.error_after("invalid length " +
                                                 std::to_string(2 + c.remaining()) +
                                                 ", expected a tuple of size 2"));
        }
        return {};
    }
    static void write(Writer& w, const kelvo::app::TextPaar& p) {
        w.raw('[');
        w.string(p.erstes);
        w.raw(',');
        w.string(p.zweites);
        w.raw(']');
    }
};

}  // namespace kelvo::core::json::detail
