#pragma once

// The context of a workspace tool call and the argument texts and period the tools share. The
// texts are the ones the model reads when an argument is wrong (the job's schema check has run
// before them) and the ones a direct call gets.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/laufzeit/betrieb.hpp"
#include "core/json.hpp"
#include "core/zeit/zeitzone.hpp"
#include "mitarbeiter/speicher/speicher.hpp"
#include "mitarbeiter/werkzeuge/werkzeugregister.hpp"

namespace kelvo::mitarbeiter {

inline constexpr std::int64_t kTagMs = 86'400'000;
inline constexpr std::int64_t kMinuteMs = 60'000;

// The office editor as loaded at start: its name and version, or why it is not there.
struct Editorstand {
    struct Geladen {
        std::string name;
        std::string version;
    };
    std::optional<Geladen> geladen{};
    std::string grund{};  // when not loaded
};

// One live read of a planning calendar over [start, end): the planning answer or its text.
using Kalenderlesen = std::function<Ergebnis<nlohmann::json>(
    std::string_view kalender, std::int64_t start_ms, std::int64_t ende_ms)>;

struct Werkzeugumgebung {
    // The data directory, the core behind its lock and the reader of tarvex.db.
    app::Betrieb& betrieb;
    // The registry the capability report names, the one of this build (handed in from above).
    const Werkzeugregister& werkzeuge;
    Editorstand editor{};
    // The calendar list and the live read (planungszugang_setzen: the planning subsystem's).
    std::function<Ergebnis<nlohmann::json>()> kalender_auflisten{};
    Kalenderlesen kalender_lesen{};
};

// The planning subsystem's calendar list and live read over the runtime's data directory and
// its credential store.
void planungszugang_setzen(Werkzeugumgebung& u);

struct Lokalzeitraum {
    std::int64_t start_ms = 0;  // inclusive
    std::int64_t ende_ms = 0;   // exclusive
    core::Zeitzone zone;
};

// Field options of the workspace tools' argument records: a text with something other than
// white space, kept as written; a whole JSON number (no fraction or exponent) in the signed
// 64-bit range within the bounds, whose default lies within them too.
inline constexpr auto kPflichtfeld = core::json::required("Das Feld „{}“ fehlt.");
inline constexpr auto kGanzeZahl = core::json::wrong_kind("„{}“ muss eine ganze Zahl sein.");
constexpr auto zwischen(std::int64_t minimum, std::int64_t maximum) {
    return core::json::within(minimum, maximum, "„{}“ muss zwischen {} und {} liegen.");
}

// "HH:MM" as minutes since midnight.
[[nodiscard]] std::optional<std::int32_t> uhrzeit_lesen(std::string_view text);
// `timeZone`, `fromLocal` and `toLocal`: a positive period of at most 32 days, end exclusive.
[[nodiscard]] Ergebnis<Lokalzeitraum> lokaler_zeitraum_lesen(const nlohmann::json& argumente);

// "JJJJ-MM-TTTHH:MM" or "JJJJ-MM-TT" (midnight) as a wall-clock time in milliseconds read as UTC.
[[nodiscard]] std::optional<std::int64_t> lokale_zeit_lesen(std::string_view text);
// The instant of a wall-clock time in the zone; a skipped or repeated time is refused.
[[nodiscard]] Ergebnis<std::int64_t> ortszeit_in_ms(const core::Zeitzone& zone,
                                                    std::int64_t lokal_ms);

// Days since 1970-01-01 of a wall-clock time (floor, also before 1970).
[[nodiscard]] constexpr std::int64_t tag_von(std::int64_t lokal_ms) {
    return lokal_ms >= 0 ? lokal_ms / kTagMs : -((-lokal_ms + kTagMs - 1) / kTagMs);
}

}  // namespace kelvo::mitarbeiter
