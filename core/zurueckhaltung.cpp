/*
 * Keeps one table of waiting times per account for the whole process, with an optional file behind
 * it, and does the overflow-proof arithmetic for such times. The public functions that touch the
 * table take its mutex first and then call the helpers, which rely on the lock being held. A later
 * time goes into memory and from there to the file; a query reads memory after a pending load.
 */
#include "core/zurueckhaltung.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <map>
#include <mutex>
#include <string>

#include "core/json.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/dauerhaft.hpp"
#include "platform/journaldatei.hpp"

namespace kelvo::core {

namespace {

struct Zurueckhaltungen {
    std::mutex m;
    std::optional<std::filesystem::path> datei;
    bool geladen = false;
    std::map<std::string, std::int64_t, std::less<>> bis;  // account → Unix ms
};

Zurueckhaltungen& alle() {
    static Zurueckhaltungen z;
    return z;
}

// Under the lock. An unreadable file counts as empty: at worst one request goes out early.
void laden(Zurueckhaltungen& z) {
    if (z.geladen || !z.datei) return;
    // Set before the read, so a missing or broken file is tried once and not again at the next
    // call; `zurueckhaltung_ablegen` resets it.
    z.geladen = true;
    auto text = platform::journaldatei_lesen(*z.datei);
    if (!text || !*text) return;
    auto gelesen = json::from_json<std::map<std::string, std::int64_t>>(**text);
    if (!gelesen) return;
    for (auto& [konto, ms] : *gelesen) {
        auto& wert = z.bis[konto];
        // Memory may already hold a time set before the file was named; the later one wins.
        wert = std::max(wert, ms);
    }
}

// Under the lock; only back-offs still running are kept.
void schreiben(Zurueckhaltungen& z, std::int64_t jetzt_ms) {
    if (!z.datei) return;
    std::erase_if(z.bis, [&](const auto& e) { return e.second <= jetzt_ms; });
    const std::map<std::string, std::int64_t> stand(z.bis.begin(), z.bis.end());
    if (auto r = platform::datei_ersetzen(*z.datei, json::to_json(stand)); !r)
        std::fprintf(stderr, "Zurückhaltung nicht gespeichert: %s\n", r.error().text().c_str());
}

}  // namespace

void zurueckhaltung_ablegen(const std::filesystem::path& datei) {
    auto& z = alle();
    std::lock_guard l(z.m);
    z.datei = datei;
    z.geladen = false;
    laden(z);
}

std::optional<std::int64_t> zurueckhaltung_bis(std::string_view konto, std::int64_t jetzt_ms) {
    auto& z = alle();
    std::lock_guard l(z.m);
    laden(z);
    const auto it = z.bis.find(konto);
    if (it == z.bis.end() || it->second <= jetzt_ms) return std::nullopt;
    return it->second;
}

void zurueckhalten(std::string_view konto, std::int64_t bis_ms) {
    auto& z = alle();
    std::lock_guard l(z.m);
    laden(z);
    auto it = z.bis.find(konto);
    if (it == z.bis.end())
        it = z.bis.emplace(std::string(konto), bis_ms).first;
    else if (it->second >= bis_ms)
        return;
    it->second = bis_ms;
    schreiben(z, jetzt_ms());
}

std::int64_t zurueckhaltung_ende(std::int64_t jetzt_ms, std::uint64_t sekunden) {
    constexpr auto kGrenze = std::numeric_limits<std::int64_t>::max();
    // A negative `jetzt_ms` counts as 0, since subtracting it from the maximum would overflow.
    const auto vorrat = static_cast<std::uint64_t>(kGrenze - std::max<std::int64_t>(jetzt_ms, 0));
    // Dividing the room instead of multiplying `sekunden` keeps the check itself from wrapping:
    // with 2500 ms of room, 2 seconds pass and 3 give `kGrenze`.
    if (sekunden > vorrat / 1000) return kGrenze;
    return jetzt_ms + static_cast<std::int64_t>(sekunden * 1000);
}

std::uint64_t zurueckhaltung_sekunden(std::int64_t bis_ms, std::int64_t jetzt_ms) {
    if (bis_ms <= jetzt_ms) return 1;
    const auto ms = static_cast<std::uint64_t>(bis_ms - jetzt_ms);
    // Rounds up so that the wait does not end early: 59 999 ms gives 59 + 1 = 60.
    return std::max<std::uint64_t>(1, ms / 1000 + (ms % 1000 != 0 ? 1 : 0));
}

void zurueckhaltung_vergessen() {
    auto& z = alle();
    std::lock_guard l(z.m);
    z.bis.clear();
    z.datei.reset();
    z.geladen = false;
}

}  // namespace kelvo::core
