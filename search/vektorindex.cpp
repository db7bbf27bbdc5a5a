#include "search/vektorindex.hpp"

#include <fmt/format.h>
#include <usearch/index_dense.hpp>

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

template <class F>
auto sicher(F&& f) -> decltype(f()) {
    try {
        return f();
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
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
    if (!index.try_reserve(us::index_limits_t(platz, faeden))) {
        return std::unexpected(std::string("Speicher für die Vektoren reicht nicht"));
    }
    return index;
}

}  // namespace

struct Vektorindex::Innen {
    Index index;
    std::size_t breite = 0;
    Skalar skalar = Skalar::F32;
};

Vektorindex::Vektorindex(std::unique_ptr<Innen> innen) : innen_(std::move(innen)) {}
Vektorindex::Vektorindex(Vektorindex&&) noexcept = default;
Vektorindex& Vektorindex::operator=(Vektorindex&&) noexcept = default;
Vektorindex::~Vektorindex() = default;

std::expected<Vektorindex, std::string> Vektorindex::anlegen(std::size_t breite, Skalar skalar,
                                                             std::size_t platz) {
    return sicher([&]() -> std::expected<Vektorindex, std::string> {
        if (breite == 0) return std::unexpected(std::string("Vektorbreite 0"));
        auto index = neuer_index(breite, skalar, platz);
        if (!index) return std::unexpected(std::move(index.error()));
        auto innen = std::make_unique<Innen>();
        innen->index = std::move(*index);
        innen->breite = breite;
        innen->skalar = skalar;
        return Vektorindex(std::move(innen));
    });
}

std::expected<void, std::string> Vektorindex::laden(const std::filesystem::path& datei) {
    return sicher([&]() -> std::expected<void, std::string> {
        auto neu = neuer_index(innen_->breite, innen_->skalar, 0);
        if (!neu) return std::unexpected(std::move(neu.error()));
        auto ergebnis = neu->load(datei.c_str());
        if (!ergebnis) return std::unexpected(meldung(ergebnis.error));
        // Vectors of another width would be read past their end.
        if (neu->dimensions() != innen_->breite) {
            return std::unexpected(fmt::format("die Datei hat die Vektorbreite {} statt {}",
                                               neu->dimensions(), innen_->breite));
        }
        if (neu->metric_kind() != us::metric_kind_t::cos_k) {
            return std::unexpected(std::string("die Datei nutzt ein anderes Abstandsmaß"));
        }
        const std::size_t platz = std::max<std::size_t>(neu->capacity(), 1024);
        if (!neu->try_reserve(us::index_limits_t(platz, faeden))) {
            return std::unexpected(std::string("Speicher für die Vektoren reicht nicht"));
        }
        innen_->index = std::move(*neu);
        return {};
    });
}

std::expected<void, std::string> Vektorindex::sichern(const std::filesystem::path& datei) const {
    return sicher([&]() -> std::expected<void, std::string> {
        auto ergebnis = innen_->index.save(datei.c_str());
        if (!ergebnis) return std::unexpected(meldung(ergebnis.error));
        return {};
    });
}

bool Vektorindex::enthaelt(std::uint64_t id) const { return innen_->index.contains(id); }

std::expected<void, std::string> Vektorindex::entfernen(std::uint64_t id) {
    return sicher([&]() -> std::expected<void, std::string> {
        auto ergebnis = innen_->index.remove(id);
        if (!ergebnis) return std::unexpected(meldung(ergebnis.error));
        return {};
    });
}

std::expected<void, std::string> Vektorindex::hinzufuegen(std::uint64_t id,
                                                          std::span<const float> vektor) {
    if (vektor.size() != innen_->breite) {
        return std::unexpected(
            fmt::format("Vektor mit {} statt {} Zahlen", vektor.size(), innen_->breite));
    }
    return sicher([&]() -> std::expected<void, std::string> {
        auto ergebnis = innen_->index.add(id, vektor.data());
        if (!ergebnis) return std::unexpected(meldung(ergebnis.error));
        return {};
    });
}

std::expected<void, std::string> Vektorindex::reservieren(std::size_t platz) {
    return sicher([&]() -> std::expected<void, std::string> {
        if (!innen_->index.try_reserve(us::index_limits_t(platz, faeden))) {
            return std::unexpected(std::string("Speicher für die Vektoren reicht nicht"));
        }
        return {};
    });
}

std::expected<std::vector<std::pair<std::uint64_t, float>>, std::string> Vektorindex::suchen(
    std::span<const float> anfrage, std::size_t k) const {
    using Treffer = std::vector<std::pair<std::uint64_t, float>>;
    if (anfrage.size() != innen_->breite) {
        return std::unexpected(
            fmt::format("Anfrage mit {} statt {} Zahlen", anfrage.size(), innen_->breite));
    }
    return sicher([&]() -> std::expected<Treffer, std::string> {
        auto ergebnis = innen_->index.search(anfrage.data(), k);
        if (!ergebnis) return std::unexpected(meldung(ergebnis.error));
        Treffer treffer;
        treffer.reserve(ergebnis.size());
        for (std::size_t i = 0; i < ergebnis.size(); ++i) {
            const auto t = ergebnis[i];
            treffer.emplace_back(static_cast<std::uint64_t>(t.member.key),
                                 static_cast<float>(t.distance));
        }
        return treffer;
    });
}

std::size_t Vektorindex::groesse() const { return innen_->index.size(); }
std::size_t Vektorindex::kapazitaet() const { return innen_->index.capacity(); }
std::size_t Vektorindex::breite() const { return innen_->breite; }
Skalar Vektorindex::skalar() const { return innen_->skalar; }

}  // namespace kelvo::search
