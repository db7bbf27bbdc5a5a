#pragma once

// What the passes over the chat's report read of its entries, kept by the entry's address: a
// kept entry is never changed, and the entries seen in the last few polls are held here, so an
// address names one entry for as long as what was read of it is kept. A poll after a change reads
// only the entries built since; every other entry costs one look-up, not a read of its fields per
// pass.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "mitarbeiter/speicher/zeilenvorrat.hpp"

namespace kelvo::mitarbeiter {

template <class T>
class Eintragsblick {
  public:
    // `lies(entry)` of each entry not seen in the last polls, the kept value of the others; in
    // the list's order.
    template <class Lies>
    [[nodiscard]] std::vector<T> lesen(const Eintragsliste& liste, Lies&& lies) {
        std::vector<T> werte;
        werte.reserve(liste.size());
        std::lock_guard sperre(m_);
        ++runde_;
        for (const auto& e : liste) {
            auto [g, neu] = gelesen_.try_emplace(e.get());
            if (neu) {
                g->second.eintrag = e;
                g->second.wert = lies(*e);
            }
            g->second.runde = runde_;
            werte.push_back(g->second.wert);
        }
        // Entries not seen for a few polls go, once they could be as many as the list itself.
        if (gelesen_.size() > 2 * liste.size() + 16)
            std::erase_if(gelesen_, [&](const auto& x) { return x.second.runde + 4 <= runde_; });
        return werte;
    }

  private:
    struct Gelesen {
        Eintrag eintrag;  // held: its address names it while kept
        T wert{};
        std::uint64_t runde = 0;
    };
    std::mutex m_;
    std::uint64_t runde_ = 0;
    std::unordered_map<const nlohmann::json*, Gelesen> gelesen_;
};

// The fields of a shown message the passes over the messages read; the texts point into the
// message, which the caller holds.
struct Nachrichtenblick {
    const std::string* rolle = nullptr;
    const std::string* text = nullptr;
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> arbeit;  // its job (`jobId`)
    [[nodiscard]] bool ist(std::string_view r) const { return rolle && *rolle == r; }
    // An answer of Kel with its job: the one whose journal it shows.
    [[nodiscard]] bool auftragsantwort() const { return ist("assistent") && arbeit && *arbeit > 0; }
};
[[nodiscard]] Nachrichtenblick nachricht_ansehen(const nlohmann::json& nachricht);
// Each message of a JSON array (none when it is no array).
[[nodiscard]] std::vector<Nachrichtenblick> nachrichten_ansehen(const nlohmann::json& nachrichten);

}  // namespace kelvo::mitarbeiter
