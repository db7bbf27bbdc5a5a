// The time zones a calendar resource defines itself (its VTIMEZONE components), read by libical:
// the last resort for a TZID that neither the IANA database nor the Windows table knows.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kelvo::formats {

struct Kalenderkomponente;

class Eigenzonen {
  public:
    // Only the zones whose TZID `kalenderzone` does not know are read; one libical refuses is
    // left out.
    explicit Eigenzonen(const std::vector<Kalenderkomponente>& timezones);
    ~Eigenzonen();
    Eigenzonen(Eigenzonen&&) noexcept;
    Eigenzonen& operator=(Eigenzonen&&) noexcept;
    Eigenzonen(const Eigenzonen&) = delete;
    Eigenzonen& operator=(const Eigenzonen&) = delete;

    [[nodiscard]] bool kennt(std::string_view tzid) const;
    // Wall-clock times are the milliseconds they would have in UTC; none for an unknown zone.
    [[nodiscard]] std::optional<std::int64_t> utc_aus_lokal(std::string_view tzid,
                                                            std::int64_t lokal_ms) const;
    [[nodiscard]] std::optional<std::int64_t> lokal_aus_utc(std::string_view tzid,
                                                            std::int64_t utc_ms) const;

  private:
    struct Zone;
    std::vector<Zone> zonen_;
    [[nodiscard]] const Zone* finden(std::string_view tzid) const;
};

}  // namespace kelvo::formats
