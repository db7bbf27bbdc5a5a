#pragma once

// The memory search's process-wide caches: the statements' stored vectors as read from their
// texts, and the SHA-256 of each statement's search text. Both are shared by every connection
// of the process and bounded in memory.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/sha256.hpp"
#include "mitarbeiter/gedaechtnissuche/gedaechtnissuche.hpp"
#include "mitarbeiter/kontext/wortsuche.hpp"

namespace kelvo::mitarbeiter {

using Vektor = std::shared_ptr<const std::vector<float>>;

// The stored vectors as read from their texts, for every connection of the process to one file
// and one space. A vector row is known by its rowid while `gedaechtnisVektorStand` keeps its
// value: a deletion or an update gives it a fresh random one, and without those SQLite numbers
// every new row (a replaced one too) above all existing rows, so a rowid seen before names the
// same stored text. Only rows read under the same file and mark are kept, and a kept row serves
// only a row of the same text hash: an older copy of the file put back carries the old marks
// and gives its next rows the rowids this process saw before.
class Vektorvorrat {
  public:
    struct Stand {
        std::string eigentuemer, marke, raum;
        std::int64_t breite = 0;
        bool operator==(const Stand&) const = default;
    };
    struct Zeile {
        std::int64_t version = 0, rowid = 0;
        std::string_view hash;  // the statement's, alive for the search
        Vektor vektor;          // none: the stored text is no usable vector
    };

    // The kept vector of each row; a row not kept leaves its place unset.
    std::vector<std::optional<Vektor>> nachschlagen(const Stand& stand,
                                                    std::span<const Zeile> zeilen) {
        std::lock_guard l(sperre_);
        if (stand_ != stand) {
            stand_ = stand;
            zeilen_.clear();
            komponenten_ = 0;
        }
        std::vector<std::optional<Vektor>> gefunden(zeilen.size());
        for (std::size_t i = 0; i < zeilen.size(); ++i)
            if (const auto z = zeilen_.find(zeilen[i].version);
                z != zeilen_.end() && z->second.rowid == zeilen[i].rowid &&
                z->second.hash == zeilen[i].hash)
                gefunden[i] = z->second.vektor;
        return gefunden;
    }

    // Kept only while no other state took the place meanwhile, and up to a bound on memory.
    void ablegen(const Stand& stand, std::span<const Zeile> zeilen) {
        std::lock_guard l(sperre_);
        if (stand_ != stand) return;
        for (const auto& z : zeilen) {
            if (const auto alt = zeilen_.find(z.version); alt != zeilen_.end()) {
                komponenten_ -= alt->second.vektor ? alt->second.vektor->size() : 0;
                zeilen_.erase(alt);
            }
            const std::size_t n = z.vektor ? z.vektor->size() : 0;
            if (komponenten_ + n > kHoechstKomponentenImVorrat) return;
            komponenten_ += n;
            zeilen_.emplace(z.version, Eintrag{z.rowid, std::string(z.hash), z.vektor});
        }
    }

  private:
    struct Eintrag {
        std::int64_t rowid = 0;
        std::string hash;
        Vektor vektor;
    };
    // 64 MiB of components: some 60,000 statements of 256 dimensions.
    static constexpr std::size_t kHoechstKomponentenImVorrat = std::size_t{16} << 20;
    std::mutex sperre_;
    Stand stand_;
    std::unordered_map<std::int64_t, Eintrag> zeilen_;  // by version
    std::size_t komponenten_ = 0;
};

inline Vektorvorrat& vektorvorrat() {
    static Vektorvorrat v;
    return v;
}

constexpr std::size_t kHashlaenge = 64;

inline bool gleicher_suchtext(std::string_view suchtext, const kontext::Wortkandidat& a) {
    const auto t = a.thema.size();
    const auto s = a.schluessel.size();
    return suchtext.size() == t + s + a.text.size() + 2 && suchtext.starts_with(a.thema) &&
           suchtext[t] == '\n' && suchtext.substr(t + 1, s) == a.schluessel &&
           suchtext[t + 1 + s] == '\n' && suchtext.substr(t + s + 2) == a.text;
}

// The SHA-256 of each statement's search text, kept by version with the text it was taken of:
// every search by meaning checks every statement's stored vector against it, and the texts
// seldom change. Equal texts give equal hashes, whatever file or space they came from.
class Hashvorrat {
  public:
    // kHashlaenge hex digits per statement, in their order.
    std::string hashes(std::span<const kontext::Wortkandidat> aussagen) {
        std::string hex(aussagen.size() * kHashlaenge, '\0');
        std::vector<std::size_t> fehlend;
        {
            std::lock_guard l(sperre_);
            for (std::size_t p = 0; p < aussagen.size(); ++p) {
                const auto e = eintraege_.find(aussagen[p].version);
                if (e != eintraege_.end() && gleicher_suchtext(e->second.suchtext, aussagen[p]))
                    std::ranges::copy(e->second.hash, hex.begin() + p * kHashlaenge);
                else
                    fehlend.push_back(p);
            }
        }
        if (fehlend.empty()) return hex;
        // Hashed outside the lock: a first search of many statements takes a while.
        std::vector<std::pair<std::int64_t, Eintrag>> neu;
        neu.reserve(fehlend.size());
        for (const auto p : fehlend) {
            const auto& a = aussagen[p];
            Eintrag e{aussage_suchtext(a.thema, a.schluessel, a.text), {}};
            const auto h = core::sha256_hex(e.suchtext);
            std::ranges::copy(h, e.hash.begin());
            std::ranges::copy(h, hex.begin() + p * kHashlaenge);
            neu.emplace_back(a.version, std::move(e));
        }
        std::lock_guard l(sperre_);
        for (auto& [version, e] : neu) {
            if (eintraege_.size() >= kHoechstEintraege && !eintraege_.contains(version))
                eintraege_.clear();
            eintraege_.insert_or_assign(version, std::move(e));
        }
        return hex;
    }

  private:
    struct Eintrag {
        std::string suchtext;
        std::array<char, kHashlaenge> hash;
    };
    // As many as the vectors kept, some 60,000 statements.
    static constexpr std::size_t kHoechstEintraege = std::size_t{1} << 16;
    std::mutex sperre_;
    std::unordered_map<std::int64_t, Eintrag> eintraege_;  // by version
};

inline Hashvorrat& hashvorrat() {
    static Hashvorrat h;
    return h;
}

}  // namespace kelvo::mitarbeiter
