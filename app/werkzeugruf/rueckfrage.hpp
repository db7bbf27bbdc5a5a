#pragma once

// What the callers of the core tools for someone else (plugin pages, the MCP
// server) share around the table: the German question shown before a call
// runs, and the check of a tool's right against the granted ones.

#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/werkzeugruf/werkzeugtabelle.hpp"
#include "store/store.hpp"

namespace kelvo::app::werkzeugruf {

// " aus dem Postfach <konto>" when the call names a mailbox; else empty.
[[nodiscard]] std::string postfach_zusatz(const nlohmann::json& argumente);
// A string unchanged; an array's strings joined with ", "; else empty.
[[nodiscard]] std::string argument_text_oder_liste(const nlohmann::json& argumente,
                                                   std::string_view schluessel);
[[nodiscard]] std::string titel_argument(const nlohmann::json& argumente);
[[nodiscard]] std::string kalenderkennung_text(const nlohmann::json& argumente);

// The German name of an argument key as questions and refusals show it.
[[nodiscard]] std::string feldname(std::string_view schluessel);

// The question before one call: the card's, else the general one; no I/O, never fails.
[[nodiscard]] std::string werkzeug_rueckfrage_text(std::string_view name,
                                                   const nlohmann::json& argumente);

// What the store knows of the things a call names, for its question; what cannot be found
// stays empty.
struct Fragefakten {
    std::optional<std::string> betreff;              // of the mail `kennung` names
    std::optional<std::string> zielordner;           // the name of the folder `ordner` names
    std::map<std::string, std::string> ordnernamen;  // of the mail folders the call names, by id
    std::vector<std::pair<std::string, std::uint64_t>> anhaenge;  // name and size, in order
    std::size_t anhaenge_gefragt = 0;                             // entries of `anhaenge`
};
// Reads them under the caller's reader; never fails.
[[nodiscard]] Fragefakten fragefakten_laden(store::Store& store, std::string_view name,
                                            const nlohmann::json& argumente);
// The whole question: the card's text as its first line, then one line for each thing that
// will happen: a mail's every recipient (An, Cc, Bcc), subject, attachments by name and size
// and first lines of text; a move's mail and target folder; every other call's given values
// under their German names, a stored mail by its subject and a mail folder by its name.
[[nodiscard]] std::string werkzeug_rueckfrage_volltext(std::string_view name,
                                                       const nlohmann::json& argumente,
                                                       const Fragefakten& fakten);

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
