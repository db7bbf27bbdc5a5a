#pragma once

// The kinds of stored accounts this build can connect: per `protokoll`, how
// the provider is built from the stored entry and the sign-in, and whether
// the kind gets a new-mail watcher. Each provider adds its own entry.

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/kontoregister.hpp"
#include "core/backend.hpp"
#include "shell/hinweis.hpp"
#include "shell/kern.hpp"
#include "shell/ms_anmeldung.hpp"

namespace kelvo::shell {

using Anbieterbau = std::function<std::expected<std::unique_ptr<core::Backend>, std::string>(
    const MsAnmeldung& ms, const std::filesystem::path& datenordner,
    const app::GemerktesPostfach& konto)>;

struct Kontoart {
    Anbieterbau bauen;
    bool waechter = false;
};

// By the `protokoll` value ("graph" for accounts without one).
using Kontoarten = std::map<std::string, Kontoart, std::less<>>;

// The kinds of this build.
[[nodiscard]] Kontoarten kontoarten_dieser_fassung();

// The provider of a stored account; a kind without entry cannot be built.
[[nodiscard]] std::expected<std::unique_ptr<core::Backend>, std::string> anbieter_bauen(
    const Kontoarten& arten, const MsAnmeldung& ms, const std::filesystem::path& datenordner,
    const app::GemerktesPostfach& konto);

// The core of the stored main account; none when no main account is stored.
[[nodiscard]] std::optional<std::expected<Kern, std::string>> hauptkonto_oeffnen(
    const Kontoarten& arten, const MsAnmeldung& ms, const std::filesystem::path& datenordner);

}  // namespace kelvo::shell
