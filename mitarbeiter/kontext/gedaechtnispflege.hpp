#pragma once

// The user's hand on the memory of a topic: one maintenance command (classify,
// move the topic into another circle, care settings, rename, merge, move or
// split off threads, undo the last thread change, drop the embeddings) runs in
// one immediate transaction and only while the memory revision is the one the
// user's view was built from. Thread changes are logged with a snapshot of the
// topic's threads taken before them, so the newest one can be undone.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json.hpp>

#include "core/json.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/mitarbeiterfehler.hpp"
#include "mitarbeiter/kontext/pflege.hpp"
#include "store/sqlite.hpp"

namespace kelvo::kontext {

inline constexpr std::string_view kPflegeRevisionAlt =
    "Gedächtnis wurde inzwischen geändert. Bitte neu laden.";
inline constexpr std::string_view kZweiFaeden = "Zwei verschiedene Themenfäden auswählen.";
inline constexpr std::string_view kTitelLaenge = "Thementitel braucht 1–120 Zeichen.";
inline constexpr std::string_view kTitelVorhanden =
    "Dieser Thementitel ist bereits vorhanden; bitte zuordnen oder zusammenführen.";
inline constexpr std::string_view kWeitergearbeitet =
    "Seit dieser Änderung wurde weitergearbeitet. Bitte die aktuelle Zuordnung gezielt "
    "korrigieren.";
inline constexpr std::string_view kThemaFehltKreis = "Thema fehlt.";
inline constexpr std::string_view kKreisGemeinsameBelege =
    "Es bestehen noch gemeinsame Belege mit anderen Themenarchiven. Bitte diese Gespräche vor dem "
    "Kreiswechsel wieder verknüpfen.";

inline constexpr std::string_view kKreisOffeneArbeit =
    "Bitte laufende Aufträge vor einem Wechsel des Zugriffskreises abschließen oder stoppen.";
inline constexpr std::string_view kKreisWahl =
    "Einen vorhandenen Zugriffskreis oder einen neuen Namen mit 1–80 Zeichen wählen.";
inline constexpr std::string_view kKreisFremd = "Zugriffskreis gehört nicht zum lokalen Profil.";

// One maintenance command, {"art": …, its fields}; `befehl_lesen` refuses every other member.
namespace befehl {
struct Einordnen {
    std::int64_t id = 0;
    Erinnerungsart kategorie = Erinnerungsart::fakt;
    Erinnerungszustand zustand = Erinnerungszustand::aktiv;
    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::variant_record("Befehl::Einordnen", j::field("id", &Einordnen::id),
                                 j::field("kategorie", &Einordnen::kategorie),
                                 j::field("zustand", &Einordnen::zustand));
    }
};
struct Zugriffskreis {
    std::optional<std::int64_t> kreis;
    std::optional<std::string> titel;
    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::variant_record("Befehl::Zugriffskreis", j::field("kreis", &Zugriffskreis::kreis),
                                 j::field("titel", &Zugriffskreis::titel));
    }
};
struct Einstellen {
    std::int64_t id = 0;
    PflegeEinstellung einstellung;
    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::variant_record("Befehl::Einstellen", j::field("id", &Einstellen::id),
                                 j::field("einstellung", &Einstellen::einstellung));
    }
};
struct Umbenennen {
    std::int64_t faden = 0;
    std::string titel;
    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::variant_record("Befehl::Umbenennen", j::field("faden", &Umbenennen::faden),
                                 j::field("titel", &Umbenennen::titel));
    }
};
struct Zusammenfuehren {
    std::int64_t quelle = 0;
    std::int64_t ziel = 0;
    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::variant_record("Befehl::Zusammenfuehren",
                                 j::field("quelle", &Zusammenfuehren::quelle),
                                 j::field("ziel", &Zusammenfuehren::ziel));
    }
};
struct Zuordnen {
    std::int64_t id = 0;
    std::int64_t ziel = 0;
    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::variant_record("Befehl::Zuordnen", j::field("id", &Zuordnen::id),
                                 j::field("ziel", &Zuordnen::ziel));
    }
};
struct Abtrennen {
    std::int64_t id = 0;
    std::string titel;
    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::variant_record("Befehl::Abtrennen", j::field("id", &Abtrennen::id),
                                 j::field("titel", &Abtrennen::titel));
    }
};
struct Rueckgaengig {
    std::int64_t id = 0;
    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::variant_record("Befehl::Rueckgaengig", j::field("id", &Rueckgaengig::id));
    }
};
// The page may send more beside `art`; nothing of it is used.
struct IndexLeeren {
    static constexpr auto json_fields() {
        return core::json::variant_record("Befehl::IndexLeeren");
    }
};
}  // namespace befehl

using Befehl = std::variant<befehl::Einordnen, befehl::Zugriffskreis, befehl::Einstellen,
                            befehl::Umbenennen, befehl::Zusammenfuehren, befehl::Zuordnen,
                            befehl::Abtrennen, befehl::Rueckgaengig, befehl::IndexLeeren>;

}  // namespace kelvo::kontext

template <>
struct kelvo::core::json::Union<kelvo::kontext::Befehl> {
    static constexpr std::string_view name = "Befehl";
    static constexpr Tagging tagging = Tagging::internal;
    static constexpr std::array<std::string_view, 9> tags{
        "einordnen", "zugriffskreis", "einstellen",   "umbenennen",  "zusammenfuehren",
        "zuordnen",  "abtrennen",     "rueckgaengig", "index_leeren"};
    static constexpr std::string_view tag_key = "art";
};

namespace kelvo::kontext {

// Reads a command from the page's value strictly: a member that is no field of the named
// alternative is refused (only "index_leeren" ignores what comes with it); the failure is the
// reader's text.
[[nodiscard]] Ergebnis<Befehl> befehl_lesen(const nlohmann::json& wert);

// Carries out one command for the topic of `gespraech`, when `revision` is still current.
[[nodiscard]] Ergebnis<void> gedaechtnis_pflegen(store::Verbindung& v, std::int64_t gespraech,
                                                 std::int64_t revision, const Befehl& befehl,
                                                 const std::filesystem::path& datenordner);

// Moves the whole topic archive of `gespraech` into circle `kreis` or a new circle `titel`;
// inside the caller's transaction.
[[nodiscard]] Ergebnis<void> zugriffskreis_zuordnen(store::Verbindung& v, std::int64_t gespraech,
                                                    std::optional<std::int64_t> kreis,
                                                    const std::optional<std::string>& titel);

// The newest 20 log entries of the conversation: {id, art, zeit, rueckgaengigMoeglich}.
[[nodiscard]] Ergebnis<nlohmann::json> pflegeprotokoll_lesen(store::Verbindung& v,
                                                             std::int64_t gespraech);

// The topic's threads with their assignments, memories and aliases, as stored before a change.
[[nodiscard]] Ergebnis<nlohmann::json> faeden_schnappschuss(store::Verbindung& v,
                                                            std::int64_t gespraech);

}  // namespace kelvo::kontext
