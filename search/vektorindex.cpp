/*
 * Keeps a USearch index whose content lives either in memory or in a mapped file. `laden` lays a
 * view over the mapping, and adding, removing or reserving first goes through `veraenderbar`,
 * which turns that view into a copy in memory. `ruhen` swaps the view for an empty index and sets
 * `ruht`; searches, lookups and saves go through `wach`, which makes the view again. A mapping
 * must outlive the index that points into it, so the two are replaced in a fixed order.
 */
#include "search/vektorindex.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <iostream>
#include <mutex>
#include <stop_token>
#include <thread>
#include <usearch/index_dense.hpp>

#include "platform/dateiabbild.hpp"

namespace kelvo::search {

namespace us = unum::usearch;

namespace {

using Index = us::index_dense_gt<std::uint64_t, std::uint32_t>;

// Every call happens under the core's lock: one thread context suffices.
constexpr std::size_t faeden = 1;

us::scalar_kind_t art_von(Skalar s) {
    switch (s) {
        case Skalar::F32:
            return us::scalar_kind_t::f32_k;
        case Skalar::F16:
            return us::scalar_kind_t::f16_k;
        case Skalar::I8:
            break;
    }
    return us::scalar_kind_t::i8_k;
}

// An unhandled USearch error throws from its destructor; take the message out.
std::string meldung(us::error_t& fehler) {
    const char* text = fehler.release();
    return text != nullptr ? std::string(text) : std::string("unbekannter Fehler");
}

// Turns an exception into the error of the result, so `f` must return a std::expected whose error
// is a string. Only types derived from std::exception are caught; std::bad_alloc is one of them.
template <class F>
auto sicher(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
}

// `platz` counts all vectors, not further ones: 1000 with 300 stored leaves room for 700.
bool reservieren_in(Index& index, std::size_t platz) {
    return index.try_reserve(us::index_limits_t(platz, faeden));
}

std::expected<Index, std::string> neuer_index(std::size_t breite, Skalar skalar,
                                              std::size_t platz) {
    us::metric_punned_t metrik(breite, us::metric_kind_t::cos_k, art_von(skalar));
    if (metrik.missing()) return std::unexpected(std::string("Metrik nicht verfügbar"));
    us::index_dense_config_t config;
    config.multi = false;
    auto ergebnis = Index::make(metrik, config, us::default_free_value<std::uint64_t>(),
                                us::index_limits_t(us::unreserved_t{}));
    if (!ergebnis) return std::unexpected(meldung(ergebnis.error));
    Index index = std::move(ergebnis.index);
    if (!reservieren_in(index, platz))
        return std::unexpected(std::string("Speicher für die Vektoren reicht nicht"));
    return index;
}

// USearch's view of our mapping; the view neither owns nor writes it.
us::memory_mapped_file_t als_datei(const platform::Dateiabbild& abbild) {
    const auto bytes = abbild.bytes();
    return {const_cast<us::byte_t*>(reinterpret_cast<const us::byte_t*>(bytes.data())),
            bytes.size()};
}

// The opening of a mapped file reads every entry's header in one call of the
// library's: beside it, the pages read so far are given back again and
// again, so that the opening does not hold the whole file's pages for a
// moment. Nothing writes the mapping: a page given back reads again as it was.
class Abgabe {
  public:
    explicit Abgabe(const platform::Dateiabbild& abbild)
        : faden_([this, &abbild](std::stop_token halt) {
              std::unique_lock l(sperre_);
              while (!halt.stop_requested()) {
                  abbild.seiten_abgeben(0, abbild.bytes().size());
                  // The predicate is never true, so the wait ends after 2 ms, or at once when a
                  // stop is requested; the destructor need not sit out the pause.
                  wecker_.wait_for(l, halt, std::chrono::milliseconds(2), [] { return false; });
              }
          }) {}
    Abgabe(const Abgabe&) = delete;
    Abgabe& operator=(const Abgabe&) = delete;

  private:
    std::mutex sperre_;
    std::condition_variable_any wecker_;
    // Declared last: the mutex and the condition variable exist before the thread starts, and the
    // jthread is stopped and joined before they are destroyed.
    std::jthread faden_;
};

// A view of the mapped file. The opening read every entry's key; its pages
// go back, and a search brings back what it walks.
std::expected<Index, std::string> ansicht(const platform::Dateiabbild& abbild, std::size_t breite,
                                          Skalar skalar) {
    // Room for 0 is enough, since the entries come from the file. The result points into the bytes
    // of `abbild`, so the mapping must live as long as the index.
    auto neu = neuer_index(breite, skalar, 0);
    if (!neu) return neu;
    auto ergebnis = [&] {
        Abgabe abgabe(abbild);
        return neu->view(als_datei(abbild));
    }();
    abbild.seiten_abgeben(0, abbild.bytes().size());
    if (!ergebnis) return std::unexpected(meldung(ergebnis.error));
    return neu;
}

// The copy into memory gives back each stretch of the file it has read, so
// that the copy does not hold the file's pages beside itself.
std::expected<void, std::string> aus_abbild_laden(Index& index,
                                                  const platform::Dateiabbild& abbild) {
    const auto bytes = abbild.bytes();
    std::size_t gelesen = 0;
    platform::Seitenabgabe abgabe(abbild);
    auto ergebnis = index.load_from_stream([&](void* puffer, std::size_t laenge) {
        // Compared by subtraction, since `gelesen + laenge` could overflow, while `gelesen` never
        // exceeds the size. With 100 bytes, 90 read and 20 asked for, 20 > 10 returns false and
        // the load ends with an error instead of reading past the mapping.
        if (laenge > bytes.size() - gelesen) return false;
        std::memcpy(puffer, bytes.data() + gelesen, laenge);
        gelesen += laenge;
        abgabe.bis(gelesen);
        return true;
    });
    abbild.seiten_abgeben(0, bytes.size());
    if (!ergebnis) return std::unexpected(meldung(ergebnis.error));
    return {};
}

}  // namespace

// The state behind `Vektorindex`, in one of three forms: in memory (no mapping), viewed (a mapping
// and an index over it) or at rest (a mapping, an empty index and `ruht` set). `ruht` is set only
// while a mapping is held.
struct Vektorindex::Innen {
    Innen(std::size_t b, Skalar s)
        : breite(b), skalar(s), roh(b, us::metric_kind_t::cos_k, us::scalar_kind_t::f32_k) {}

    // The mapped file of a viewed index; declared first, so it outlives the
    // index that points into it.
    platform::Dateiabbild abbild;
    Index index;
    std::size_t breite = 0;
    Skalar skalar = Skalar::F32;
    // The distance of two vectors given as floats.
    us::metric_punned_t roh;

    // An empty mapping stands for none, which is why `laden` turns away an empty file.
    [[nodiscard]] bool abgebildet() const { return !abbild.bytes().empty(); }

    // A mapped file at rest (`ruhen`): its view is made again at the first use.
    std::atomic<bool> ruht{false};
    std::size_t ruhende_groesse = 0;
    std::mutex wecksperre;

    // The index, viewed again first when it rests; uses under the core and a
    // save beside them may come at once.
    Index& wach() {
        // The acquire pairs with the release stores of the flag, so a thread that reads false
        // after a waking also sees the finished index.
        if (!ruht.load(std::memory_order_acquire)) return index;
        std::lock_guard l(wecksperre);
        // Another thread may have made the view while this one waited for the lock; a second one
        // would replace an index already in use. Relaxed is enough, since the mutex orders the
        // accesses.
        if (!ruht.load(std::memory_order_relaxed)) return index;
        auto neu = ansicht(abbild, breite, skalar);
        if (neu)
            index = std::move(*neu);
        else
            std::cerr << "Vektorindex: nicht wieder abgebildet: " << neu.error() << '\n';
        ruht.store(false, std::memory_order_release);
        return index;
    }

    // The content in memory, with room for at least one more.
    [[nodiscard]] std::expected<Index, std::string> im_speicher() const {
        auto neu = neuer_index(breite, skalar, 0);
        if (!neu) return std::unexpected(std::move(neu.error()));
        if (abgebildet()) {
            // Reads the file's bytes and not the view, so a resting index need not be woken for a
            // copy.
            if (auto g = aus_abbild_laden(*neu, abbild); !g) return std::unexpected(g.error());
        } else {
            auto kopiert = const_cast<Innen*>(this)->wach().copy();
            if (!kopiert) return std::unexpected(meldung(kopiert.error));
            *neu = std::move(kopiert.index);
        }
        if (!reservieren_in(*neu, std::max<std::size_t>(neu->capacity(), 1024)))
            return std::unexpected(std::string("Speicher für die Vektoren reicht nicht"));
        return neu;
    }

    // Before any change: the mapped file's content copied into memory.
    std::expected<void, std::string> veraenderbar() {
        if (!abgebildet()) return {};
        // The copy is complete before anything is replaced, so a failure leaves the view and the
        // mapping as they were.
        auto neu = im_speicher();
        if (!neu) return std::unexpected(std::move(neu.error()));
        // Index first, mapping second: the old view must be gone before the bytes it points into.
        index = std::move(*neu);
        abbild = platform::Dateiabbild();
        // The copy came from the file and is whole even if the index was at rest. With the flag
        // still set, `wach` would try to view a mapping that is gone.
        ruht.store(false, std::memory_order_release);
        return {};
    }
};

Vektorindex::Vektorindex(std::unique_ptr<Innen> innen) : innen_(std::move(innen)) {}
// Defaulted here and not in the header, because the unique_ptr can delete `Innen` only where that
// type is complete. A moved-from index holds a null `innen_`, so it may only be assigned to or
// destroyed.
Vektorindex::Vektorindex(Vektorindex&&) noexcept = default;
Vektorindex& Vektorindex::operator=(Vektorindex&&) noexcept = default;
Vektorindex::~Vektorindex() = default;

std::expected<Vektorindex, std::string> Vektorindex::anlegen(std::size_t breite, Skalar skalar,
                                                             std::size_t platz) {
    return sicher([&]() -> std::expected<Vektorindex, std::string> {
        if (breite == 0) return std::unexpected(std::string("Vektorbreite 0"));
        auto index = neuer_index(breite, skalar, platz);
        if (!index) return std::unexpected(std::move(index.error()));
        auto innen = std::make_unique<Innen>(breite, skalar);
        innen->index = std::move(*index);
        return Vektorindex(std::move(innen));
    });
}

std::expected<void, std::string> Vektorindex::laden(const std::filesystem::path& datei) {
    return sicher([&]() -> std::expected<void, std::string> {
        auto abbild = platform::Dateiabbild::oeffnen(datei);
        if (!abbild) return std::unexpected(std::move(abbild.error()));
        if (abbild->bytes().empty()) return std::unexpected(std::string("die Datei ist leer"));
        abbild->verstreut_lesen();
        auto neu = ansicht(*abbild, innen_->breite, innen_->skalar);
        if (!neu) return std::unexpected(std::move(neu.error()));
        // Vectors of another width would be read past their end.
        if (neu->dimensions() != innen_->breite) {
            return std::unexpected(fmt::format("die Datei hat die Vektorbreite {} statt {}",
                                               neu->dimensions(), innen_->breite));
        }
        if (neu->metric_kind() != us::metric_kind_t::cos_k) {
            return std::unexpected(std::string("die Datei nutzt ein anderes Abstandsmaß"));
        }
        innen_->index = std::move(*neu);
        innen_->abbild = std::move(*abbild);
        innen_->ruht.store(false, std::memory_order_release);
        return {};
    });
}

void Vektorindex::ruhen() {
    // Content held only in memory could not be made again, so it stays. A second call stops here
    // too, or it would record the 0 of the empty placeholder as the count.
    if (!innen_->abgebildet() || innen_->ruht.load()) return;
    auto leer = neuer_index(innen_->breite, innen_->skalar, 0);
    if (!leer) return;
    innen_->ruhende_groesse = innen_->index.size();
    innen_->index = std::move(*leer);
    innen_->ruht.store(true, std::memory_order_release);
}

std::expected<void, std::string> Vektorindex::sichern(const std::filesystem::path& datei) const {
    return sicher([&]() -> std::expected<void, std::string> {
        // The target must not be the mapped file itself, because the view reads its bytes during
        // the save.
        auto ergebnis = innen_->wach().save(datei.c_str());
        if (!ergebnis) return std::unexpected(meldung(ergebnis.error));
        return {};
    });
}

bool Vektorindex::enthaelt(std::uint64_t id) const { return innen_->wach().contains(id); }

std::vector<float> Vektorindex::lesen(std::uint64_t id) const {
    auto gelesen = sicher([&]() -> std::expected<std::vector<float>, std::string> {
        std::vector<float> v(innen_->breite);
        if (innen_->wach().get(id, v.data()) != 1) v.clear();
        return v;
    });
    return gelesen ? std::move(*gelesen) : std::vector<float>{};
}

std::expected<void, std::string> Vektorindex::entfernen(std::uint64_t id) {
    return sicher([&]() -> std::expected<void, std::string> {
        // Asked before `veraenderbar`, so removing an id that is not there succeeds without
        // copying a mapped file into memory.
        if (!innen_->wach().contains(id)) return {};
        if (auto v = innen_->veraenderbar(); !v) return v;
        auto ergebnis = innen_->index.remove(id);
        if (!ergebnis) return std::unexpected(meldung(ergebnis.error));
        return {};
    });
}

std::expected<void, std::string> Vektorindex::hinzufuegen(std::uint64_t id,
                                                          std::span<const float> vektor) {
    // `add` gets a bare pointer and reads `breite` floats from it, so a shorter span has to be
    // stopped here.
    if (vektor.size() != innen_->breite) {
        return std::unexpected(
            fmt::format("Vektor mit {} statt {} Zahlen", vektor.size(), innen_->breite));
    }
    return sicher([&]() -> std::expected<void, std::string> {
        if (auto v = innen_->veraenderbar(); !v) return v;
        // The library refuses an id it already holds, so replacing a vector takes an `entfernen`
        // first.
        auto ergebnis = innen_->index.add(id, vektor.data());
        if (!ergebnis) return std::unexpected(meldung(ergebnis.error));
        return {};
    });
}

std::expected<void, std::string> Vektorindex::reservieren(std::size_t platz) {
    return sicher([&]() -> std::expected<void, std::string> {
        if (auto v = innen_->veraenderbar(); !v) return v;
        if (!reservieren_in(innen_->index, platz)) {
            return std::unexpected(std::string("Speicher für die Vektoren reicht nicht"));
        }
        return {};
    });
}

std::expected<std::vector<std::pair<std::uint64_t, float>>, std::string> Vektorindex::suchen(
    std::span<const float> anfrage, std::size_t k) const {
    return suchen(anfrage, k, {});
}

std::expected<std::vector<std::pair<std::uint64_t, float>>, std::string> Vektorindex::suchen(
    std::span<const float> anfrage, std::size_t k,
    const std::function<bool(std::uint64_t)>& zulassen) const {
    using Treffer = std::vector<std::pair<std::uint64_t, float>>;
    if (anfrage.size() != innen_->breite) {
        return std::unexpected(
            fmt::format("Anfrage mit {} statt {} Zahlen", anfrage.size(), innen_->breite));
    }
    return sicher([&]() -> std::expected<Treffer, std::string> {
        auto& index = innen_->wach();
        auto ergebnis = zulassen ? index.filtered_search(anfrage.data(), k,
                                                         [&](std::uint64_t id) noexcept {
                                                             // An exception leaving this noexcept lambda would
                                                             // end the program, so a filter that throws merely
                                                             // leaves the id out of the result.
                                                             try {
                                                                 return zulassen(id);
                                                             } catch (...) {
                                                                 return false;
                                                             }
                                                         })
                                 : index.search(anfrage.data(), k);
        if (!ergebnis) return std::unexpected(meldung(ergebnis.error));
        Treffer treffer;
        treffer.reserve(ergebnis.size());
        // There are fewer than k hits when the index or the filter yields fewer. Key and distance
        // are copied out, so the result no longer depends on the index.
        for (std::size_t i = 0; i < ergebnis.size(); ++i) {
            const auto t = ergebnis[i];
            treffer.emplace_back(static_cast<std::uint64_t>(t.member.key),
                                 static_cast<float>(t.distance));
        }
        return treffer;
    });
}

// The cosine distance is 1 minus the cosine: (1, 0) and (0, 1) give 1, a vector with itself gives
// 0. The metric reads `breite` floats from each bare pointer, so the caller must pass two spans of
// that width.
float Vektorindex::abstand(std::span<const float> a, std::span<const float> b) const {
    return static_cast<float>(innen_->roh(reinterpret_cast<const us::byte_t*>(a.data()),
                                          reinterpret_cast<const us::byte_t*>(b.data())));
}

std::expected<Vektorindex, std::string> Vektorindex::kopie() const {
    return sicher([&]() -> std::expected<Vektorindex, std::string> {
        auto index = innen_->im_speicher();
        if (!index) return std::unexpected(std::move(index.error()));
        // The new `Innen` has no mapping, so the copy takes changes at once, while the source
        // keeps its own mapping and its rest.
        auto innen = std::make_unique<Innen>(innen_->breite, innen_->skalar);
        innen->index = std::move(*index);
        return Vektorindex(std::move(innen));
    });
}

// At rest the index is an empty placeholder, so the count kept by `ruhen` answers, without making
// the view again.
std::size_t Vektorindex::groesse() const {
    return innen_->ruht.load(std::memory_order_acquire) ? innen_->ruhende_groesse
                                                        : innen_->index.size();
}
std::size_t Vektorindex::kapazitaet() const { return innen_->wach().capacity(); }
std::size_t Vektorindex::breite() const { return innen_->breite; }
Skalar Vektorindex::skalar() const { return innen_->skalar; }
bool Vektorindex::abgebildet() const { return innen_->abgebildet(); }

}  // namespace kelvo::search
