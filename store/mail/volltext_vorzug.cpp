// Rows whose documents go ahead of the full-text index's backlog, kept per store in this process:
// the writer that stored them marks them after its commit, the next connection that applies
// notes takes them (`store_volltext_anwenden`).

#include <algorithm>
#include <cstddef>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "core/versuch.hpp"
#include "store/mail/volltext.hpp"

namespace kelvo::store {

namespace {

// Rows kept for a store at most. Where no index thread takes them (none runs, or its steps fail),
// the oldest are let go: each is still applied in its turn with its note.
constexpr std::size_t kHoechstens = 1'000;

struct Vorzug {
    std::mutex m;
    std::map<std::string, std::vector<std::int64_t>, std::less<>> zeilen;

    // `vorne`: ahead of the rows kept (given back after a batch that failed).
    void anfuegen(std::string_view ablage, std::span<const std::int64_t> neu, bool vorne) {
        std::lock_guard l(m);
        auto it = zeilen.find(ablage);
        if (it == zeilen.end())
            it = zeilen.emplace(std::string(ablage), std::vector<std::int64_t>{}).first;
        auto& z = it->second;
        z.insert(vorne ? z.begin() : z.end(), neu.begin(), neu.end());
        if (z.size() > kHoechstens)
            z.erase(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(z.size() - kHoechstens));
    }
};

Vorzug& vorzug() {
    static Vorzug v;
    return v;
}

}  // namespace

void store_volltext_vorziehen(Store& store, std::string_view account,
                              std::span<const std::string> ids) {
    auto& v = store.db();
    const std::string ablage = v.dateiname();
    if (ids.empty() || ablage.empty() || v.dateiname("volltext").empty()) return;
    std::vector<std::int64_t> zeilen;
    // What cannot be read here goes with the backlog, as every row did before.
    auto a = v.vorbereiten("SELECT rowid FROM main.messages WHERE account = ?1 AND id = ?2");
    if (!a) return;
    for (const auto& id : ids) {
        auto z = a->binden(account, id).erste([](const Zeile& r) { return r.i64(0); });
        if (z && *z) zeilen.push_back(**z);
    }
    if (!zeilen.empty()) vorzug().anfuegen(ablage, zeilen, false);
}

namespace detail {

std::vector<std::int64_t> volltext_vorgezogene_nehmen(std::string_view ablage) {
    auto& v = vorzug();
    std::lock_guard l(v.m);
    const auto it = v.zeilen.find(ablage);
    if (it == v.zeilen.end()) return {};
    auto zeilen = std::move(it->second);
    v.zeilen.erase(it);
    return zeilen;
}

void volltext_vorgezogene_zurueckgeben(std::string_view ablage, std::vector<std::int64_t> zeilen) {
    if (!zeilen.empty()) vorzug().anfuegen(ablage, zeilen, true);
}

}  // namespace detail

}  // namespace kelvo::store
