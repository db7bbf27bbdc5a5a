#pragma once

// Edit sessions: the working copies of the documents open in editor windows,
// kept in memory under a random key, bounded by count, size and age, with the
// reasons why recently dropped sessions ended. Every failure is an `Ablage`
// error whose text the editor window shows.

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "app/laufzeit/appfehler.hpp"
#include "core/gesperrt.hpp"
#include "core/json.hpp"

namespace kelvo::app {

namespace json = core::json;

inline constexpr std::uint64_t kBearbeitungHoechstBytes = 62'914'560;     // 60 MiB
inline constexpr std::uint64_t kBearbeitungenHoechstBytes = 419'430'400;  // 400 MiB
inline constexpr std::size_t kBearbeitungenHoechstens = 64;
inline constexpr std::size_t kSitzungsendenHoechstens = 64;
inline constexpr std::uint64_t kBearbeitungHoechstalterMs = 43'200'000;  // 12 h

struct Bearbeitung {
    std::string name;
    std::string art;
    std::string inhalt;  // as the session began; never changed
    std::optional<std::string> nachricht;
    std::optional<std::string> konto;
    std::optional<std::string> ergebnis;  // the editor's last save
    std::uint64_t angelegt_ms = 0;
};

enum class Sitzungsende { abgelaufen, verdraengt };

// The registry of `AppState`. The recent-ends lock is taken inside the
// sessions lock or alone, never the other way round.
struct Bearbeitungsablage {
    core::Gesperrt<std::unordered_map<std::string, Bearbeitung>> sitzungen;
    core::Gesperrt<std::deque<std::pair<std::string, Sitzungsende>>> enden;
};

struct BearbeitungStand {
    std::string schluessel;
    std::string name;
    std::string art;
    bool gespeichert = false;
    std::uint64_t groesse = 0;
    std::optional<std::string> nachricht;
    std::optional<std::string> konto;

    friend bool operator==(const BearbeitungStand&, const BearbeitungStand&) = default;
    static constexpr auto json_fields() {
        using T = BearbeitungStand;
        return json::record(
            "BearbeitungStand", json::field("schluessel", &T::schluessel),
            json::field("name", &T::name), json::field("art", &T::art),
            json::field("gespeichert", &T::gespeichert), json::field("groesse", &T::groesse),
            json::field("nachricht", &T::nachricht), json::field("konto", &T::konto));
    }
};

struct Arbeitskopie {
    std::string name;
    std::string art;
    std::string inhalt;
};

// The extension of a file name: after the last ".", 1 to 8 ASCII letters or
// digits, not at the name's start (the name trimmed first); lower case.
[[nodiscard]] std::optional<std::string> dateiendung(std::string_view name);
// The document types the editor opens, by that extension; else octet-stream.
[[nodiscard]] std::string_view dokument_mime_typ(std::string_view name);
[[nodiscard]] bool dateiendung_unterstuetzt(std::span<const std::string> endungen,
                                            std::string_view name);

// The key's answer is 64 lower-case hex digits of 32 random bytes: whoever
// reaches loopback can ask the scheme, so a key must not be guessable.
[[nodiscard]] AppResult<std::string> bearbeitung_anlegen(Bearbeitungsablage& ablage,
                                                         std::string name, std::string art,
                                                         std::string inhalt,
                                                         std::optional<std::string> nachricht,
                                                         std::optional<std::string> konto,
                                                         std::uint64_t angelegt_ms);
[[nodiscard]] AppResult<BearbeitungStand> bearbeitung_holen(Bearbeitungsablage& ablage,
                                                            std::string_view schluessel);
[[nodiscard]] AppResult<Arbeitskopie> bearbeitung_dokument(Bearbeitungsablage& ablage,
                                                           std::string_view schluessel);
[[nodiscard]] AppResult<void> bearbeitung_ergebnis_setzen(Bearbeitungsablage& ablage,
                                                          std::string_view schluessel,
                                                          std::string bytes);
// The saved session, taken out for attaching; an unsaved one stays.
[[nodiscard]] AppResult<Bearbeitung> bearbeitung_entnehmen(Bearbeitungsablage& ablage,
                                                           std::string_view schluessel);
// Puts a taken session back under its key (a hand-over that failed).
void bearbeitung_zuruecklegen(Bearbeitungsablage& ablage, std::string schluessel, Bearbeitung b);
// (name, a copy of the saved result); the session stays.
[[nodiscard]] AppResult<std::pair<std::string, std::string>> bearbeitung_ergebnis_kopieren(
    Bearbeitungsablage& ablage, std::string_view schluessel);
// Never fails; leaves no recent end.
void bearbeitung_entfernen(Bearbeitungsablage& ablage, std::string_view schluessel);

[[nodiscard]] std::optional<Sitzungsende> editor_sitzung_ende_suchen(Bearbeitungsablage& ablage,
                                                                     std::string_view schluessel);
[[nodiscard]] AppError editor_sitzung_fehler(std::string_view schluessel,
                                             std::optional<Sitzungsende> ende);

}  // namespace kelvo::app
