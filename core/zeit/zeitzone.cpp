#include "core/zeit/zeitzone.hpp"

#include <date/tz.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>

namespace kelvo::core {
namespace {

using Ms = std::chrono::milliseconds;

// Database instants lie in years -32767..32767; clamp so that conversions cannot overflow.
constexpr std::int64_t kGrenzeMs = 1'000'000'000'000'000;

std::int64_t begrenzt(std::int64_t ms) { return std::clamp(ms, -kGrenzeMs, kGrenzeMs); }

// The database marks open ends with the largest seconds value, which overflows as milliseconds.
std::int64_t zahl(date::sys_seconds t) {
    const std::int64_t s = t.time_since_epoch().count();
    if (s > kGrenzeMs / 1000) return kGrenzeMs;
    if (s < -kGrenzeMs / 1000) return -kGrenzeMs;
    return s * 1000;
}

}  // namespace

void zeitzonen_vorladen() {
    try {
        (void)date::get_tzdb();
    } catch (...) {
        // the first zone asked for reports it
    }
}

std::optional<Zeitzone> Zeitzone::nach_name(std::string_view name) {
    if (name.empty()) return std::nullopt;
    try {
        const auto* zone = date::locate_zone(name);
        return Zeitzone(zone, std::string(name));
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<Zeitzone> Zeitzone::des_rechners() {
    // date 3.0.1's current_zone() looks only at /etc/localtime, so TZ is read here.
    if (const char* tz = std::getenv("TZ"); tz != nullptr) {
        std::string_view name = tz;
        if (name.starts_with(':')) name.remove_prefix(1);
        if (auto zone = nach_name(name)) return zone;
    }
    try {
        const auto* zone = date::current_zone();
        return Zeitzone(zone, std::string(zone->name()));
    } catch (...) {
        return std::nullopt;
    }
}

bool Zeitzone::ist_utc() const {
    static constexpr std::array<std::string_view, 10> namen{
        "UTC",           "Etc/UTC", "UCT",      "Etc/UCT", "Universal",
        "Etc/Universal", "Zulu",    "Etc/Zulu", "Etc/GMT", "GMT"};
    const auto eigen = zone_->name();
    return std::ranges::find(namen, name_) != namen.end() ||
           std::ranges::find(namen, eigen) != namen.end();
}

std::int64_t Zeitzone::versatz_ms(std::int64_t utc_ms) const {
    const date::sys_time<Ms> t{Ms(begrenzt(utc_ms))};
    const auto info = zone_->get_info(date::floor<std::chrono::seconds>(t));
    return std::chrono::duration_cast<Ms>(info.offset).count();
}

std::int64_t Zeitzone::lokal_aus_utc(std::int64_t utc_ms) const {
    return begrenzt(utc_ms) + versatz_ms(utc_ms);
}

Zeitzone::Aufloesung Zeitzone::aufloesen(std::int64_t lokal_ms) const {
    const auto ms = begrenzt(lokal_ms);
    const date::local_time<Ms> lokal{Ms(ms)};
    const auto info = zone_->get_info(date::floor<std::chrono::seconds>(lokal));
    auto instant = [ms](const date::sys_info& i) {
        return ms - std::chrono::duration_cast<Ms>(i.offset).count();
    };
    switch (info.result) {
        case date::local_info::unique:
            return {Aufloesung::Art::Eindeutig, instant(info.first), instant(info.first)};
        case date::local_info::ambiguous:
            // `first` is the stretch before the change, so its instant is the earlier one.
            return {Aufloesung::Art::Doppelt, instant(info.first), instant(info.second)};
        case date::local_info::nonexistent:
            break;
    }
    return {Aufloesung::Art::Luecke, 0, 0};
}

std::optional<std::int64_t> Zeitzone::utc_aus_lokal(std::int64_t lokal_ms) const {
    const auto a = aufloesen(lokal_ms);
    if (a.art == Aufloesung::Art::Luecke) return std::nullopt;
    return a.erster_ms;
}

std::int64_t Zeitzone::utc_aus_kalenderzeit(std::int64_t lokal_ms) const {
    const auto ms = begrenzt(lokal_ms);
    const auto info =
        zone_->get_info(date::floor<std::chrono::seconds>(date::local_time<Ms>{Ms(ms)}));
    // For the gap as for the fold, `first` is the stretch before the change.
    return ms - std::chrono::duration_cast<Ms>(info.first.offset).count();
}

std::vector<Zonenabschnitt> Zeitzone::abschnitte(std::int64_t von_ms, std::int64_t bis_ms) const {
    std::vector<Zonenabschnitt> aus;
    std::int64_t t = begrenzt(von_ms);
    const std::int64_t ende = begrenzt(bis_ms);
    do {
        const auto info =
            zone_->get_info(date::floor<std::chrono::seconds>(date::sys_time<Ms>{Ms(t)}));
        Zonenabschnitt a;
        a.beginn_ms = zahl(info.begin);
        a.ende_ms = zahl(info.end);
        a.versatz_ms = std::chrono::duration_cast<Ms>(info.offset).count();
        a.sommerzeit = info.save != std::chrono::minutes(0);
        a.kuerzel = info.abbrev;
        // date splits a stretch where only the rules change; one offset is one stretch here.
        if (!aus.empty() && aus.back().versatz_ms == a.versatz_ms &&
            aus.back().sommerzeit == a.sommerzeit && aus.back().kuerzel == a.kuerzel) {
            aus.back().ende_ms = a.ende_ms;
        } else {
            aus.push_back(std::move(a));
        }
        if (aus.back().ende_ms <= t) break;
        t = aus.back().ende_ms;
    } while (t < ende);
    return aus;
}

}  // namespace kelvo::core
