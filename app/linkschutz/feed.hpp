#pragma once

// The background refresh of the local PhishTank list: a run every 300 s
// downloads only when the stored next update time has come, asks
// conditionally, honours refusals and rate limits, backs off after failures,
// reads the gzip-compressed CSV strictly and replaces the list in one
// transaction. A list that looks broken or implausibly small is never taken.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "app/linkschutz/datenbank.hpp"
#include "core/sha256.hpp"
#include "core/url.hpp"

namespace kelvo::app {

// Where the list comes from: the download host and the CDN host it may
// redirect to, both on port 443.
struct FeedQuelle {
    std::string host = "data.phishtank.com";
    std::string cdn_host = "cdn.phishtank.com";
};

// TARVEX_PHISHTANK_HOST and TARVEX_PHISHTANK_CDN_HOST, else the defaults.
[[nodiscard]] FeedQuelle feed_quelle_aus_umgebung();

inline constexpr std::int64_t kFeedIntervallMs = 21'600'000;
inline constexpr std::int64_t kRatenlimitHoechstensMs = 86'400'000;
inline constexpr std::size_t kFeedHoechstDownload = 20'971'520;
inline constexpr std::size_t kFeedHoechstEntpackt = 104'857'601;  // this size is too large
inline constexpr std::size_t kFeedHoechstEintraege = 500'000;

struct FeedEntry {
    core::Sha256 hash{};
    std::int64_t phish_id = 0;
};

enum class Laufergebnis { uebersprungen, aktuell };

// A failed run: its German text and, for a refusal with a rate limit, the
// earliest time the feed may be asked again.
struct Lauffehler {
    std::string text;
    std::optional<std::int64_t> fruehestens;
};

// One run with `jetzt` as the time of all its values.
[[nodiscard]] std::expected<Laufergebnis, std::string> phishtank_aktualisieren(
    Linkschutz& linkschutz, const FeedQuelle& quelle, std::int64_t jetzt);

// The thread body: a run at once, then one every 300 s until `stop`.
void linkschutz_schleife(Linkschutz& linkschutz, const FeedQuelle& quelle, std::stop_token stop);

// Follows a redirect only to https on port 443 of one of the two hosts,
// without user data, and at most three times (`besucht` holds the first URL).
[[nodiscard]] std::expected<void, std::string> feed_umleitung_pruefen(
    const core::Url& naechste, std::span<const core::Url> besucht, const FeedQuelle& quelle);

// The entries of a downloaded .csv.gz file, or why it is refused.
[[nodiscard]] std::expected<std::vector<FeedEntry>, std::string> phishtank_liste_lesen(
    std::string_view body);

// Replaces the stored list in one transaction, unless it is empty or below a fifth of a
// stored list of 1,000 or more; the old list stays on every failure.
[[nodiscard]] std::expected<void, std::string> phishtank_liste_einspielen(
    const Linkschutz& linkschutz, const std::vector<FeedEntry>& eintraege, std::int64_t jetzt,
    std::int64_t listenzeit, const std::optional<std::string>& etag,
    const std::optional<std::string>& last_modified);

// The earliest next time after a refusal (403, 429, 509) from its headers.
[[nodiscard]] std::int64_t ratenlimit_zeit(std::optional<std::string_view> intervall,
                                           std::optional<std::string_view> retry_after,
                                           std::int64_t jetzt);

// The next time after a failed run, `failures` counted before it.
[[nodiscard]] std::int64_t naechster_versuch(std::uint32_t failures, std::int64_t jetzt,
                                             std::optional<std::int64_t> fruehestens);

}  // namespace kelvo::app
