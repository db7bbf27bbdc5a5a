/*
 * Each record declared here pairs its members with a static json_fields list of key names and
 * member pointers, and the JSON layer works from that list, not from the member declarations. A
 * new member therefore stays out of the JSON until it is listed, while the defaulted equality
 * compares it at once. Default member values make a fresh record a complete one that can be
 * written as it is. The aliases only give application records a name in this namespace.
 */
#pragma once

// Records of synchronisation, status and the settings and information pages:
// the result and live progress of a sync pass, the store's status figures,
// the performance-log state, the "about" facts, feedback circumstances, item
// counts, model usage and settings, and the plugin and font states. Written
// as the records of shell/dto_mail.hpp are: every key, in declared order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/modell_einstellung.hpp"
#include "app/sichten_status.hpp"
#include "core/json.hpp"

namespace kelvo::shell {

namespace json = core::json;

// The records that the application API fills are declared there, once.
using SyncErgebnisDto = app::SyncErgebnisDto;
using SyncFortschrittDto = app::SyncFortschrittDto;
using StatusDto = app::StatusDto;
using VerbrauchDto = app::VerbrauchDto;

// The meaning search is ready exactly when nothing waits for embedding and
// there are vectors.
[[nodiscard]] constexpr bool semantik_bereit(std::uint64_t embed_backlog,
                                             std::uint64_t indexed_vectors) {
    // Both tests are needed: an empty store has no backlog either, so (0, 0) must still give
    // false. (0, 3) gives true, and (1, 3000) gives false however many vectors exist.
    return embed_backlog == 0 && indexed_vectors > 0;
}

struct ProtokollStandDto {
    std::string pfad;  // empty without a performance log
    // The empty path, not a line count of 0, tells that there is no performance log, since a log
    // could also have no lines yet.
    std::uint64_t zeilen = 0;
    // Signed, unlike the line count; a compile-time check in shell/dto_test.cpp holds this type.
    std::int64_t laengsteBlockadeMs = 0;

    friend bool operator==(const ProtokollStandDto&, const ProtokollStandDto&) = default;
    // Needs no object: it yields member pointers, so one list serves for any instance. The order
    // of the field calls decides the order of the written keys, here pfad, zeilen,
    // laengsteBlockadeMs.
    static constexpr auto json_fields() {
        using T = ProtokollStandDto;
        return json::record("ProtokollStandDto", json::field("pfad", &T::pfad),
                            json::field("zeilen", &T::zeilen),
                            json::field("laengsteBlockadeMs", &T::laengsteBlockadeMs));
    }
};

// All three members are strings, so a positional initialiser with two of them swapped still
// compiles; keep to the declared order when building one.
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

// Independent totals of one type. With braces they are filled by position, so {3, 0, 2, 1} means 3
// kontakte, 0 termine, 2 aufgabenOffen, 1 aufgabenUeberfaellig and 0 notizen.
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

// Both keys are written in either case; a default value becomes {"hier":false,"name":""}.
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
    // Separates an unknown order from a waiting one: both have erledigt false, but only the
    // unknown one has vorhanden false too.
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

// The stored language-model endpoint setting.
using ModellEinstellung = app::ModellEinstellung;

struct ModellStandDto {
    std::string url;
    std::string modell;
    // Only tells whether a key is there; the record has no field for the key itself, so its text
    // is not written to the JSON.
    bool hatSchluessel = false;
    bool bereit = false;
    bool denken = false;
    std::string einbettModell;  // empty without an embedding client
    // 0 by default, like the backlog below. A backlog of 0 alone does not tell whether an
    // embedding client exists; the empty einbettModell does.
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
    // The one string here that does not start empty, so a default record with da false is still
    // written with the name Editor.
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
    // Counted towards gesamt. As gesamt can be 0, test it before dividing: 50 of 200 is a quarter,
    // 50 of 0 has no share yet.
    std::uint64_t geholt = 0;
    std::uint64_t gesamt = 0;  // 0 while unknown
    std::string text;
    std::string klage;
    std::string fassung;
    bool neustart = false;

    friend bool operator==(const PluginHolStandDto&, const PluginHolStandDto&) = default;
    static constexpr auto json_fields() {
        using T = PluginHolStandDto;
        // The default value, nothing running and empty texts, is written in full, with all eight
        // keys.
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
    // A list, as one kennung can carry several entries; bytes is a single figure for the whole
    // record, not one per entry.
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
    // A list here, where the plugin records carry a single klage string, so several messages can
    // stand side by side.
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

}  // namespace kelvo::shell
