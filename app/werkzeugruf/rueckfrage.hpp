#pragma once

// What the callers of the core tools for someone else (plugin pages, the MCP
// server) share around the table: the German question shown before a call
// runs, and the check of a tool's right against the granted ones.

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/werkzeugruf/werkzeugtabelle.hpp"

namespace kelvo::app::werkzeugruf {

// The string of that key as it stands (not trimmed); else empty.
[[nodiscard]] std::string argument_wortlaut(const nlohmann::json& argumente,
                                            std::string_view schluessel);
// " aus dem Postfach <konto>" when the call names a mailbox; else empty.
[[nodiscard]] std::string postfach_zusatz(const nlohmann::json& argumente);
// A string unchanged; an array's strings joined with ", "; else empty.
[[nodiscard]] std::string argument_text_oder_liste(const nlohmann::json& argumente,
                                                   std::string_view schluessel);
[[nodiscard]] std::string titel_argument(const nlohmann::json& argumente);
[[nodiscard]] std::string kalenderkennung_text(const nlohmann::json& argumente);

// The question before one call: the card's, else the general one; no I/O, never fails.
[[nodiscard]] std::string werkzeug_rueckfrage_text(std::string_view name,
                                                   const nlohmann::json& argumente);

struct Rechtfehler {
    std::string name;
    // The right the row needs; none when there is no such tool.
    std::optional<Werkzeugrecht> recht;
};

// The row of exactly this name when its right is granted.
[[nodiscard]] std::expected<const KernWerkzeug*, Rechtfehler> werkzeug_recht_pruefen(
    std::string_view name, std::span<const Werkzeugrecht> rechte);
[[nodiscard]] std::string werkzeug_recht_fehler_text(const Rechtfehler& f);

}  // namespace kelvo::app::werkzeugruf
