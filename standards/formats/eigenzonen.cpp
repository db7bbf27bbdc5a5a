/*
 * Builds libical zones from a calendar's own VTIMEZONE components and converts times between them
 * and UTC. The constructor writes each accepted component back to text, has libical parse it and
 * stores the result under its unescaped TZID. Later lookups go by that name alone. Milliseconds
 * are split off before libical sees a time, since it counts whole seconds, and are added again
 * afterwards.
 */
#include "standards/formats/eigenzonen.hpp"

#include <libical/ical.h>

#include <string>

#include "standards/formats/ical_lesen.hpp"
#include "standards/formats/inhaltszeilen.hpp"
#include "standards/formats/kalenderzone.hpp"
#include "standards/formats/werte.hpp"

namespace kelvo::formats {
namespace {

// The 1 makes libical free the zone struct itself along with its contents, the component included.
struct ZonenLoescher {
    void operator()(icaltimezone* z) const { icaltimezone_free(z, 1); }
};

// Rounds towards minus infinity, so that the rest is 0 to 999 before 1970 too: -1 gives -1 with a
// rest of 999, where plain division would give 0.
std::int64_t sekunden_abwaerts(std::int64_t ms) { return ms >= 0 ? ms / 1000 : (ms - 999) / 1000; }

// libical expands a zone's rules up to 2037 when first asked: only yearly rules and a bounded
// number of parts, so that a hostile zone cannot keep it walking.
constexpr std::size_t kTeileJeZone = 200;

// Exactly 200 parts still pass. An RRULE without a value counts as empty text and therefore rules
// the zone out.
bool handhabbar(const Kalenderkomponente& tz) {
    if (tz.transitions.size() > kTeileJeZone) return false;
    for (const auto& u : tz.transitions) {
        for (const auto& p : u.properties) {
            if (basisname(p.name) != "RRULE") continue;
            const auto regel = gross_ascii(p.value.value_or(""));
            if (regel.find("FREQ=YEARLY") == std::string::npos) return false;
        }
    }
    return true;
}

// The VTIMEZONE as text again, for libical's parser.
std::optional<std::string> als_text(const Kalenderkomponente& tz) {
    Komponente k{"VTIMEZONE", tz.properties, {}};
    for (const auto& u : tz.transitions) k.kinder.push_back(Komponente{u.art, u.properties, {}});
    std::string text;
    if (!komponente_schreiben(text, k)) return std::nullopt;
    return text;
}

}  // namespace

struct Eigenzonen::Zone {
    std::string tzid;
    std::unique_ptr<icaltimezone, ZonenLoescher> zone;
};

Eigenzonen::Eigenzonen(const std::vector<Kalenderkomponente>& timezones) {
    for (const auto& tz : timezones) {
        const Property* tzid = eigenschaft_finden(tz.properties, "TZID");
        if (tzid == nullptr || !tzid->value) continue;
        // TZID is TEXT (RFC 5545 3.8.3.1): a server may store "Amsterdam\, Berlin" escaped,
        // while the events name the zone by its plain text in a parameter.
        const std::string name = textwert_entmaskieren(*tzid->value);
        // kennt looks at the zones stored so far, so the first usable definition of a TZID wins.
        if (kalenderzone(name) || kennt(name)) continue;
        if (!handhabbar(tz)) continue;
        const auto text = als_text(tz);
        if (!text) continue;
        icalcomponent* k = icalcomponent_new_from_string(text->c_str());
        if (k == nullptr) continue;
        if (icalcomponent_isa(k) != ICAL_VTIMEZONE_COMPONENT) {
            icalcomponent_free(k);
            continue;
        }
        std::unique_ptr<icaltimezone, ZonenLoescher> zone(icaltimezone_new());
        // The zone owns the component from here on.
        if (!zone || icaltimezone_set_component(zone.get(), k) == 0) {
            // Here k was not taken over and has to be freed by hand; the unique_ptr frees the
            // zone.
            icalcomponent_free(k);
            continue;
        }
        zonen_.push_back(Zone{name, std::move(zone)});
    }
}

// Defaulted here because Zone is complete only in this file, which destroying or moving the
// vector's elements requires.
Eigenzonen::~Eigenzonen() = default;
Eigenzonen::Eigenzonen(Eigenzonen&&) noexcept = default;
Eigenzonen& Eigenzonen::operator=(Eigenzonen&&) noexcept = default;

const Eigenzonen::Zone* Eigenzonen::finden(std::string_view tzid) const {
    for (const auto& z : zonen_)
        if (z.tzid == tzid) return &z;
    return nullptr;
}

bool Eigenzonen::kennt(std::string_view tzid) const { return finden(tzid) != nullptr; }

std::optional<std::int64_t> Eigenzonen::utc_aus_lokal(std::string_view tzid,
                                                      std::int64_t lokal_ms) const {
    const Zone* z = finden(tzid);
    if (z == nullptr) return std::nullopt;
    const auto s = sekunden_abwaerts(lokal_ms);
    // Read without a zone, the local value is just split into date and clock fields, which are
    // then interpreted in the zone: at +0100, 1'705'312'800 s (10:00) becomes 1'705'309'200 s
    // (09:00 UTC).
    icaltimetype t = icaltime_from_timet_with_zone(static_cast<time_t>(s), 0, nullptr);
    t.zone = nullptr;
    const auto utc = static_cast<std::int64_t>(icaltime_as_timet_with_zone(t, z->zone.get()));
    return utc * 1000 + (lokal_ms - s * 1000);
}

std::optional<std::int64_t> Eigenzonen::lokal_aus_utc(std::string_view tzid,
                                                      std::int64_t utc_ms) const {
    const Zone* z = finden(tzid);
    if (z == nullptr) return std::nullopt;
    const auto s = sekunden_abwaerts(utc_ms);
    icaltimetype t = icaltime_from_timet_with_zone(static_cast<time_t>(s), 0, z->zone.get());
    // Without a zone the local fields are counted as if they were UTC, which is the wall-clock
    // form utc_aus_lokal takes.
    t.zone = nullptr;
    return static_cast<std::int64_t>(icaltime_as_timet(t)) * 1000 + (utc_ms - s * 1000);
}

}  // namespace kelvo::formats
