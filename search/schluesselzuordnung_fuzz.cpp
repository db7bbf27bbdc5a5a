// The key map's file from disk, perhaps damaged: the one-pass reader accepts
// exactly what a JSON parser reads as an array of [unsigned integer, string]
// pairs with no id or key twice, and with the same pairs; read from a mapped
// file (keys left in the file) it gives the same answer, and so do the same
// pairs taken one at a time with their keys left in the file.

#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "search/schluesselzuordnung.hpp"

using kelvo::search::Schluesselzuordnung;

namespace {

using Paare = std::vector<std::pair<std::uint64_t, std::string>>;

Paare alle(const Schluesselzuordnung& z) {
    Paare p;
    z.durchgehen([&](std::uint64_t id, std::string_view key) { p.emplace_back(id, key); });
    return p;
}

// The same bytes through the mapped file; aborts where the two readers differ.
void wie_aus_der_datei(
    std::string_view text,
    const std::expected<Schluesselzuordnung, Schluesselzuordnung::Lesefehler>& z) {
    // One file for the run, gone at its end.
    static const struct Datei {
        std::filesystem::path pfad = std::filesystem::temp_directory_path() /
                                     ("kelvo-fuzz-zuordnung-" + std::to_string(::getpid()));
        ~Datei() {
            std::error_code ec;
            std::filesystem::remove(pfad, ec);
        }
    } tmp;
    const auto& datei = tmp.pfad;
    {
        std::ofstream aus(datei, std::ios::binary | std::ios::trunc);
        aus.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    auto abbild = kelvo::platform::Dateiabbild::oeffnen(datei);
    if (!abbild) std::abort();
    const auto gemappt = Schluesselzuordnung::aus_abbild(std::move(*abbild));
    if (gemappt.has_value() != z.has_value()) std::abort();
    if (!z) {
        if (gemappt.error().doppelt != z.error().doppelt) std::abort();
        return;
    }
    if (alle(*gemappt) != alle(*z)) std::abort();

    // The same pairs taken one at a time into a map over the same file, each key in place
    // where the file holds its bytes as they are (the layer's key map): the same answers.
    auto eigenes = kelvo::platform::Dateiabbild::oeffnen(datei);
    if (!eigenes) std::abort();
    auto einzeln = Schluesselzuordnung::mit_abbild(std::move(*eigenes));
    for (const auto& [id, key] : alle(*z)) {
        const auto stelle = text.find(key);
        if (!einzeln.einfuegen(
                key, id, stelle == std::string_view::npos ? std::nullopt : std::optional(stelle)))
            std::abort();
    }
    if (alle(einzeln) != alle(*z)) std::abort();
    for (const auto& [id, key] : alle(*z))
        if (einzeln.id(key) != id || einzeln.schluessel(id) != std::string_view(key)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto gelesen = Schluesselzuordnung::aus_json(text);
    wie_aus_der_datei(text, gelesen);

    const auto json = nlohmann::json::parse(text, nullptr, false);
    // nlohmann's lexer ends its input at a NUL byte; JSON allows none outside a string's
    // escapes, so such a text is no form at all.
    bool form =
        !json.is_discarded() && json.is_array() && text.find('\0') == std::string_view::npos;
    std::set<std::uint64_t> ids;
    std::set<std::string> keys;
    bool doppelt = false;
    if (form)
        for (const auto& e : json) {
            if (!e.is_array() || e.size() != 2 || !e[0].is_number_unsigned() || !e[1].is_string()) {
                form = false;
                break;
            }
            const auto id = e[0].get<std::uint64_t>();
            // The largest id leaves no room for the next one.
            if (id == UINT64_MAX) form = false;
            doppelt =
                doppelt || !ids.insert(id).second || !keys.insert(e[1].get<std::string>()).second;
        }
    if (!form) {
        if (gelesen) std::abort();
        return 0;
    }
    if (doppelt) {
        if (gelesen || !gelesen.error().doppelt) std::abort();
        return 0;
    }
    if (!gelesen || gelesen->size() != json.size()) std::abort();
    for (const auto& e : json) {
        const auto id = e[0].get<std::uint64_t>();
        const auto key = e[1].get<std::string>();
        if (gelesen->id(key) != id || gelesen->schluessel(id) != std::string_view(key))
            std::abort();
    }
    return 0;
}
