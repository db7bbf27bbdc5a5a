#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "mitarbeiter/dateien/dateiplaene.hpp"

// A stored plan read back: a text that reads as a plan gives a status whose counts add up to
// its entries, and writing it again reads back as the same plan (the digest's input is stable).
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto kurz = kelvo::mitarbeiter::dateiplan_kurzstand(text);
    if (!kurz) return 0;
    const auto& c = (*kurz)["counts"];
    const auto summe = c["completed"].get<std::uint64_t>() + c["pending"].get<std::uint64_t>() +
                       c["failed"].get<std::uint64_t>() + c["uncertain"].get<std::uint64_t>() +
                       c["undone"].get<std::uint64_t>() + c["cancelled"].get<std::uint64_t>();
    if (summe > c["total"].get<std::uint64_t>() || kurz->contains("changes")) __builtin_trap();
    auto plan = kelvo::core::json::from_json<kelvo::mitarbeiter::Plan>(text);
    if (!plan) __builtin_trap();
    const auto wieder =
        kelvo::core::json::from_json<kelvo::mitarbeiter::Plan>(kelvo::core::json::to_json(*plan));
    auto zeilen = [](const kelvo::mitarbeiter::Plan& p) {
        std::vector<kelvo::mitarbeiter::Dateiplaneintrag> z;
        for (std::size_t i = 0; i < p.changes.size(); ++i)
            z.push_back({static_cast<std::int64_t>(i), p.changes[i], std::nullopt});
        return z;
    };
    if (!wieder || !(*wieder == *plan) ||
        kelvo::mitarbeiter::dateiplan_pruefsumme(*wieder, zeilen(*wieder)) !=
            kelvo::mitarbeiter::dateiplan_pruefsumme(*plan, zeilen(*plan)))
        __builtin_trap();
    return 0;
}
