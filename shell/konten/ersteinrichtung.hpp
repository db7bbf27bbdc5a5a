#pragma once

// The first-run setup's read of the signed-in user (`windows_identitaet`).

#include <expected>
#include <string>

#include "app/konten/ersteinrichtung.hpp"

namespace kelvo::shell {

[[nodiscard]] std::expected<app::Identitaet, std::string> windows_identitaet();

}  // namespace kelvo::shell
