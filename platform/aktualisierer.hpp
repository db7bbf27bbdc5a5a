#pragma once

// The update installer: set up from the build's release feed and signing
// key, it asks the feed for a newer version, installs one and restarts the
// program. Set-up happens anew for every use, so a caller always sees what
// the feed offers at that moment.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::platform {

// A newer version the feed offers, with its release notes when it gives any.
struct Aktualisierung {
    std::string fassung;
    std::optional<std::string> hinweise;

    friend bool operator==(const Aktualisierung&, const Aktualisierung&) = default;
};

class Aktualisierer {
  public:
    virtual ~Aktualisierer() = default;
    // None when the feed lists nothing newer than the running version.
    [[nodiscard]] virtual std::expected<std::optional<Aktualisierung>, std::string> pruefen() = 0;
    // Downloads, verifies and installs; the running program goes on until restarted.
    [[nodiscard]] virtual std::expected<void, std::string> einspielen(
        const Aktualisierung& aktualisierung) = 0;
    virtual void neu_starten() = 0;
};

// Builds the installer from the build's configuration, or says why there is none.
using AktualisiererEinrichten = std::expected<std::unique_ptr<Aktualisierer>, std::string> (*)();

// The reason of a build that names no release feed and no signing key.
inline constexpr std::string_view kKeinAktualisierungsweg =
    "Diese Fassung wird aus dem Quelltext gebaut; für sie gibt es keinen Aktualisierungsweg.";

// This build's installer: it names no feed and no key, so set-up always
// fails with `kKeinAktualisierungsweg`; nothing is downloaded or run.
[[nodiscard]] std::expected<std::unique_ptr<Aktualisierer>, std::string> aktualisierer_einrichten();

}  // namespace kelvo::platform
