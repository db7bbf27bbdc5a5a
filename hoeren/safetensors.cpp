/*
 * Reads a weights file from the outside in: the length, the JSON header, then each tensor's entry,
 * stopping at the first failure. No tensor data is copied; each result is a view into the caller's
 * bytes.
 */
#include "hoeren/safetensors.hpp"

#include <fmt/format.h>

#include <utility>

#include <nlohmann/json.hpp>

#include "core/json.hpp"

namespace kelvo::hoeren {

namespace {

// One tensor's entry in the header. json_fields ties the members to their JSON keys for
// from_value.
struct Eintrag {
    std::string dtype;
    std::vector<std::uint64_t> shape;
    std::pair<std::uint64_t, std::uint64_t> data_offsets;

    static constexpr auto json_fields() {
        using T = Eintrag;
        namespace json = core::json;
        return json::record("Tensor", json::field("dtype", &T::dtype),
                            json::field("shape", &T::shape),
                            json::field("data_offsets", &T::data_offsets));
    }
};

}  // namespace

std::expected<std::map<std::string, Tensor, std::less<>>, std::string> safetensors_lesen(
    std::span<const std::uint8_t> datei) {
    if (datei.size() < 8) return std::unexpected("Die Datei ist kürzer als ihr Kopf.");
    std::uint64_t n = 0;
    // Starts with the highest byte, so the first byte of the file ends up lowest.
    for (int i = 7; i >= 0; --i) n = n << 8 | datei[std::size_t(i)];
    if (n > kKopfHoechstens)
        return std::unexpected(fmt::format("Der Kopf ist mit {} Bytes zu groß.", n));
    // The subtraction cannot wrap, because files under 8 bytes are already refused.
    if (n > datei.size() - 8) return std::unexpected("Der Kopf reicht über das Dateiende hinaus.");
    const auto daten = datei.subspan(8 + std::size_t(n));
    const std::string_view kopf(reinterpret_cast<const char*>(datei.data() + 8), std::size_t(n));

    auto baum = core::json::parse_ohne_doppelte(kopf);
    if (!baum) return std::unexpected("Der Kopf ist unlesbar: " + baum.error().text());
    if (!baum->is_object()) return std::unexpected("Der Kopf ist kein JSON-Objekt.");

    std::map<std::string, Tensor, std::less<>> tensoren;
    for (const auto& [name, wert] : baum->items()) {
        if (name == "__metadata__") continue;
        auto e = core::json::from_value<Eintrag>(wert);
        if (!e)
            return std::unexpected(
                fmt::format("Tensor {} ist unlesbar: {}", name, e.error().text()));
        if (e->dtype != "F32")
            return std::unexpected(
                fmt::format("Tensor {} hat den Typ {}; gelesen wird nur F32.", name, e->dtype));
        // The element count without overflow, then the byte range inside the data.
        std::uint64_t anzahl = 1;
        // Dividing the limit by 4 leaves room for the byte count anzahl * 4 as well. For
        // [4294967296, 4294967296] the second step compares 2^32 with 2^30 - 1 and refuses. An
        // empty shape keeps the count at 1, a single value.
        for (const auto d : e->shape) {
            if (d != 0 && anzahl > (UINT64_MAX / 4) / d)
                return std::unexpected(fmt::format("Tensor {} ist zu groß.", name));
            anzahl *= d;
        }
        const auto [von, bis] = e->data_offsets;
        // With von no greater than bis and bis inside the data, the difference below cannot wrap
        // and the view stays in range.
        if (von > bis || bis > daten.size())
            return std::unexpected(fmt::format("Tensor {} liegt außerhalb der Datei.", name));
        if (bis - von != anzahl * 4)
            return std::unexpected(fmt::format("Tensor {} hat {} Bytes, seine Form verlangt {}.",
                                               name, bis - von, anzahl * 4));
        tensoren.emplace(name, Tensor{std::move(e->shape),
                                      daten.subspan(std::size_t(von), std::size_t(bis - von))});
    }
    return tensoren;
}

}  // namespace kelvo::hoeren
