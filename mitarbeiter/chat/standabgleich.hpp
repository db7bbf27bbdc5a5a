#pragma once

// The chat polls its state report often; it names the report it holds (`stand`) and is answered
// what changed since: the top-level fields that differ, whole, and for each list of entries
// with an `id` the entries added or changed and the ids gone (`listen`). What the page already
// holds costs nothing, so a poll after a hundred cards costs what it costs after one. A report
// the page names that is no longer kept (another start, too many pollers) is answered whole.
// Kept are fingerprints (a hash a field, a hash an entry) of the last reports, and the newest
// report of the last few requests, whose unchanged fields and entries lend the next report
// their fingerprints.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/zeilenvorrat.hpp"

namespace kelvo::mitarbeiter {

// A report in pieces: its fields, and lists whose entries are shared with the stock they were
// kept in (a name is in one of the two). An entry the last report pointed to as well is the same
// entry, found without reading it.
struct Standstuecke {
    nlohmann::json felder = nlohmann::json::object();
    std::map<std::string, Eintragsliste> listen;
};
[[nodiscard]] nlohmann::json als_json(const Standstuecke& bericht);

class Standabgleich {
  public:
    // `beginn` sets the marker's prefix (a start's own, so a page of an earlier start is never
    // answered against a report of this one); tests give a fixed one.
    explicit Standabgleich(std::string beginn, std::size_t behalten = 16);
    Standabgleich();

    // `bericht` is a whole report for the request `anfrage` (conversation and form). It becomes
    // the newest kept one with a new `stand`; when `seit` names a kept report of the same
    // request, the answer is the changes since that one (`seit` set), else the whole report.
    // With `marke`, what the report was built from (see `standmarke_lesen`): the newest report
    // of each request is kept with it, so that a poll under the same mark needs no report, and
    // the next report's fingerprints are taken from it where a field or entry is the same.
    [[nodiscard]] nlohmann::json abgleichen(nlohmann::json bericht, std::string_view anfrage,
                                            const std::optional<std::string>& seit,
                                            std::optional<std::string> marke = std::nullopt);
    // The same for a report in pieces.
    [[nodiscard]] nlohmann::json stuecke_abgleichen(
        Standstuecke bericht, std::string_view anfrage, const std::optional<std::string>& seit,
        std::optional<std::string> marke = std::nullopt);
    // The answer `abgleichen` gives for the kept report of `anfrage` when it was built under
    // `marke`; none otherwise (then the report is built).
    [[nodiscard]] std::optional<nlohmann::json> aus_vorrat(std::string_view anfrage,
                                                           const std::string& marke,
                                                           const std::optional<std::string>& seit);

    // A list's entries' ids and fingerprints in its order, with the ids sorted for lookups: a
    // poll builds a few of these, so they are flat, not maps of a node an entry.
    struct Liste {
        std::vector<std::int64_t> ids;
        std::vector<std::uint64_t> abdruecke;
        std::vector<std::pair<std::int64_t, std::uint32_t>> sortiert;  // (id, position)
        [[nodiscard]] std::optional<std::size_t> stelle(std::int64_t id) const;
    };

  private:
    struct Abdrucke {
        std::unordered_map<std::string, std::uint64_t> felder;
        std::unordered_map<std::string, Liste> listen;
    };
    // Reports built under one mark are one report: their markers share its fingerprints.
    struct Abdruck {
        std::string stand;
        std::string anfrage;
        std::shared_ptr<const Abdrucke> daten;
    };
    // The newest few requests' reports (a page polls one conversation, another page perhaps a
    // second): each may be a hundred kilobytes.
    static constexpr std::size_t kVorratHoechstens = 4;
    struct Vorrat {
        std::string anfrage;
        std::string marke;
        std::shared_ptr<const Standstuecke> bericht;
        std::shared_ptr<const Abdrucke> daten;
    };

    static Abdrucke abdrucke_bilden(const Standstuecke& bericht, const Standstuecke* vorher,
                                    const Abdrucke* vorher_daten);
    nlohmann::json antworten(const Standstuecke& bericht, std::shared_ptr<const Abdrucke> daten,
                             std::string_view anfrage, const std::optional<std::string>& seit);

    std::mutex m_;
    std::string beginn_;
    std::size_t behalten_;
    std::uint64_t zaehler_ = 0;
    std::deque<Abdruck> zuletzt_;
    std::deque<Vorrat> vorrat_;  // newest first
};

}  // namespace kelvo::mitarbeiter
