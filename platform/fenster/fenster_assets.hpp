#pragma once

// The embedded web interface as both transports serve it: a path is looked
// up as given, then with ".html", then with "/index.html", and every other
// path yields the entry page, since the interface routes on its own query
// parameter. HTML pages carry the content-security policy.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/fenster/fenster.hpp"

namespace kelvo::platform {

// Path at which the host serves the bridge script to pages that load it.
inline constexpr std::string_view kBrueckenPfad = "/kelvo-bruecke.js";

class Assetsatz {
  public:
    Assetsatz(std::span<const Asset> assets, std::string csp);

    // The file for a request path (without query and fragment); null only
    // when the set has no entry page either.
    [[nodiscard]] const Asset* finden(std::string_view pfad) const;

    // The response for a request path: the decompressed file with its type,
    // 404 when nothing is found, 500 when a file cannot be decompressed.
    [[nodiscard]] SchemaAntwort ausliefern(std::string_view pfad) const;

    [[nodiscard]] const std::string& csp() const { return csp_; }

  private:
    [[nodiscard]] const Asset* genau(std::string_view pfad) const;
    std::unordered_map<std::string_view, const Asset*> karte_;
    std::string csp_;
};

// The content type served for a file name, by its extension.
[[nodiscard]] std::string_view inhaltstyp_fuer(std::string_view pfad);

// The file's bytes; none when its stream is damaged or of another size.
[[nodiscard]] std::optional<std::string> asset_entpacken(const Asset& asset);

}  // namespace kelvo::platform
