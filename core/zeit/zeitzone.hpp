// Time zones of the IANA database (through date/tz and the system's tz files): zones by name,
// the computer's zone, and the conversions between UTC instants and wall-clock times that
// calendar entries need. Times are Unix milliseconds; a wall-clock time ("lokal") is given as
// the milliseconds that time would have if it were UTC.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace date {
class time_zone;
}

namespace kelvo::core {

// Reads the database's list of zones now (a walk of the system's zoneinfo folder, some 600
// files), so that the first zone asked for later does not pay for it. Never fails.
void zeitzonen_vorladen();

// One stretch of a zone's history with a single offset.
struct Zonenabschnitt {
    std::int64_t beginn_ms = 0;   // UTC, inclusive
    std::int64_t ende_ms = 0;     // UTC, exclusive
    std::int64_t versatz_ms = 0;  // wall clock minus UTC
    bool sommerzeit = false;
    std::string kuerzel;  // "CET", "CEST", "+03"
    friend bool operator==(const Zonenabschnitt&, const Zonenabschnitt&) = default;
};

class Zeitzone {
  public:
    // The zone of that exact IANA name ("Europe/Berlin", links such as "US/Eastern" too); none
    // for an unknown name or when the database cannot be read.
    [[nodiscard]] static std::optional<Zeitzone> nach_name(std::string_view name);

    // The computer's zone: the one `TZ` names when it names one (a leading ":" dropped), else
    // the system's setting; none when neither can be found.
    [[nodiscard]] static std::optional<Zeitzone> des_rechners();

    // The name as the database spells it (for a link, the name asked for).
    [[nodiscard]] const std::string& name() const { return name_; }

    // True for the zones that are UTC under another name (UTC, Etc/UTC, Zulu, ...).
    [[nodiscard]] bool ist_utc() const;

    [[nodiscard]] std::int64_t versatz_ms(std::int64_t utc_ms) const;
    [[nodiscard]] std::int64_t lokal_aus_utc(std::int64_t utc_ms) const;

    // What a wall-clock time is in the zone: one instant, none (the gap of a change forward) or
    // two (the hour repeated when the clocks go back; `erster_ms` the earlier).
    struct Aufloesung {
        enum class Art : std::uint8_t { Eindeutig, Luecke, Doppelt };
        Art art = Art::Eindeutig;
        std::int64_t erster_ms = 0;
        std::int64_t zweiter_ms = 0;
        friend bool operator==(const Aufloesung&, const Aufloesung&) = default;
    };
    [[nodiscard]] Aufloesung aufloesen(std::int64_t lokal_ms) const;

    // The instant of a wall-clock time: the earlier one when the clocks go back and the time
    // occurs twice; none when it falls into the gap of a change forward.
    [[nodiscard]] std::optional<std::int64_t> utc_aus_lokal(std::int64_t lokal_ms) const;

    // The instant of a wall-clock time as RFC 5545 (3.3.5) reads a calendar's local time: the
    // earlier one when it occurs twice, and in the gap the offset before the change (02:30 on
    // the day Berlin springs forward is 03:30 summer time).
    [[nodiscard]] std::int64_t utc_aus_kalenderzeit(std::int64_t lokal_ms) const;

    // The stretches that overlap [von_ms, bis_ms), in order; the first may begin before von_ms
    // and the last end after bis_ms.
    [[nodiscard]] std::vector<Zonenabschnitt> abschnitte(std::int64_t von_ms,
                                                         std::int64_t bis_ms) const;

    // For code that works with date/tz itself.
    [[nodiscard]] const date::time_zone* roh() const { return zone_; }

  private:
    Zeitzone(const date::time_zone* zone, std::string name) : zone_(zone), name_(std::move(name)) {}
    const date::time_zone* zone_;
    std::string name_;
};

}  // namespace kelvo::core
