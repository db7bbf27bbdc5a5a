// Rows whose documents go ahead of the full-text index's backlog, kept per store in this process:
// the writer that stored them marks them after its commit, the next connection that applies
// notes takes them (`store_volltext_anwenden`). A batch of the backlog under way stops taking rows
// once a mark comes, so that the marked rows wait for what it took so far, not for all of it.

#include <algorithm>
#include <atomic>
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

    // Whether rows are marked for a store: asked for every row of a batch, so without the lock
    // while no store has any.
    std::atomic<std::size_t> markiert{0};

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
        markiert = zeilen.size();
    }

    bool wartet(std::string_view ablage) {
        if (markiert.load(std::memory_order_relaxed) == 0) return false;
        std::lock_guard l(m);
        return zeilen.contains(ablage);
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
    v.markiert = v.zeilen.size();
    return zeilen;
}

void volltext_vorgezogene_zurueckgeben(std::string_view ablage, std::vector<std::int64_t> zeilen) {
    if (!zeilen.empty()) vorzug().anfuegen(ablage, zeilen, true);
}

namespace {

// The backlog's batch this thread applies now (its insert asks `kelvo_volltext_weiter` for each
// row); none outside it.
thread_local VolltextSchnitt* laufender = nullptr;

std::function<void()>& bei_jeder_zeile() {
    static std::function<void()> tun;
    return tun;
}

}  // namespace

VolltextSchnitt::VolltextSchnitt(std::string_view ablage) : ablage_(ablage) { laufender = this; }

VolltextSchnitt::~VolltextSchnitt() { laufender = nullptr; }

std::int64_t volltext_weiter(std::int64_t zeile, std::int64_t war_da) {
    auto* s = laufender;
    if (s == nullptr) return 1;
    if (const auto& tun = bei_jeder_zeile()) tun();
    if (war_da != 0) return 1;
    if (!s->geschnitten_ && vorzug().wartet(s->ablage_)) s->geschnitten_ = true;
    // Refused: every new row above the highest taken, in whatever order they are asked about.
    if (s->geschnitten_) return zeile < s->zuletzt_ ? 1 : 0;
    s->zuletzt_ = std::max(s->zuletzt_, zeile);
    return 1;
}

void volltext_bei_jeder_zeile(std::function<void()> tun) { bei_jeder_zeile() = std::move(tun); }

}  // namespace detail

}  // namespace kelvo::store
