#pragma once

// What the passes over the chat's report read of its entries, kept by the entry's address: a
// kept entry is never changed, and the entries seen in the last few polls are held here, so an
// address names one entry for as long as what was read of it is kept. A poll after a change reads
// only the entries built since; every other entry costs one look-up, not a read of its fields per
// pass.

#include <algorithm>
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

// The last pass's entries of one list in its order, each with what was made of it (`T`), and the
// state `unter` that all of them were made under.
template <class T>
struct Adressblock {
    std::string unter;
    std::vector<Eintrag> eintraege;
    std::vector<T> werte;
};

// Finds the entries of a list in the last pass's block by address, mostly at the distance the one
// before was found at. The caller moves a place found over to its new block, so an entry listed
// twice is found once.
template <class T>
class Adresssuche {
  public:
    explicit Adresssuche(Adressblock<T>& alt) : alt_(alt) {}
    // The place of `e`, the list's `i`-th entry, in the last block; none when it has none.
    [[nodiscard]] std::optional<std::size_t> finden(std::size_t i, const nlohmann::json* e) {
        const auto n = static_cast<std::ptrdiff_t>(alt_.eintraege.size());
        if (!e || n == 0) return std::nullopt;
        const auto j = static_cast<std::ptrdiff_t>(i) + abstand_;
        if (j >= 0 && j < n && alt_.eintraege[static_cast<std::size_t>(j)].get() == e)
            return static_cast<std::size_t>(j);
        // Entries came or went before this one: the block is looked through, and once that
        // happened a few times in a pass (a list that changed throughout), looked up by address.
        std::optional<std::size_t> k;
        if (++suchen_ <= kSuchenHoechstens) {
            for (std::size_t x = 0; x < alt_.eintraege.size() && !k; ++x)
                if (alt_.eintraege[x].get() == e) k = x;
        } else {
            if (index_.empty()) {
                index_.reserve(alt_.eintraege.size());
                for (std::size_t x = 0; x < alt_.eintraege.size(); ++x)
                    index_.emplace_back(alt_.eintraege[x].get(), x);
                std::ranges::sort(index_);
            }
            const auto p = std::ranges::lower_bound(index_, std::pair{e, std::size_t{0}});
            // A place handed over already holds none.
            if (p != index_.end() && p->first == e && alt_.eintraege[p->second].get() == e)
                k = p->second;
        }
        if (k) abstand_ = static_cast<std::ptrdiff_t>(*k) - static_cast<std::ptrdiff_t>(i);
        return k;
    }

  private:
    static constexpr int kSuchenHoechstens = 8;
    Adressblock<T>& alt_;
    std::ptrdiff_t abstand_ = 0;
    int suchen_ = 0;
    std::vector<std::pair<const nlohmann::json*, std::size_t>> index_;  // by address
};

// The last pass's block of each of a few data folders and conversations.
template <class T>
using Adressvorrat = Entnahmevorrat<Adressblock<T>>;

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
