#pragma once

// The account-wide pass over contacts, events, tasks and notes with their
// folders. It goes on when parts fail: each failure becomes one German
// complaint line. Only two failures end it: the provider cannot be resolved,
// or the local contact ids of an address book cannot be read. Deletions run
// only on answers that are complete; of events, those of a resource or
// calendar the provider could not read stay.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/laufzeit/appfehler.hpp"
#include "app/laufzeit/kern.hpp"
#include "app/laufzeit/sichten_konto.hpp"
#include "core/backend.hpp"

namespace kelvo::app {

// The event window around `jetzt`: 31 days back, 366 days ahead.
inline constexpr std::int64_t termine_zurueck_ms = 2'678'400'000;
inline constexpr std::int64_t termine_voraus_ms = 31'622'400'000;

[[nodiscard]] AppResult<ZubehoerAbgleichDto> zubehoer_abgleichen(
    Kern& kern, std::optional<std::string_view> konto, std::int64_t jetzt);

// One complaint of the pass: its line, and the provider's failure when the
// provider did not answer at all.
struct Klage {
    std::string text;
    std::optional<core::BackendError> unerreichbar;
};

// The failures of unreachable providers once each (by service and status), as
// their own sentence, first; the other lines after them unchanged.
[[nodiscard]] std::vector<std::string> klagen_verdichten(const std::vector<Klage>& klagen);

}  // namespace kelvo::app
