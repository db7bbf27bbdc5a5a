#pragma once

// For the vector part's tests: the same changes kept the plain way, and the
// vector part compared with it.

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "search/suchindex.hpp"
#include "search/testdata/suchindextest.hpp"

namespace kelvo::search::suchtest {

using Treffer = std::vector<std::pair<std::string, float>>;

// The same changes kept the plain way: every vector of every key in one
// index in memory, searched as the vector part searched before it had a layer.
class Vorbild {
  public:
    explicit Vorbild(std::size_t breite = 8) : breite_(breite) {}
    [[nodiscard]] std::size_t breite() const { return breite_; }
    void setzen(const std::string& key, std::vector<float> v) { vektoren_[key] = std::move(v); }
    void entfernen(const std::string& key) { vektoren_.erase(key); }
    [[nodiscard]] std::size_t size() const { return vektoren_.size(); }
    [[nodiscard]] const std::map<std::string, std::vector<float>>& alle() const {
        return vektoren_;
    }

    // The plain index of the vectors as they stand, and its answer.
    struct Index {
        Vektorindex vektoren;
        std::vector<std::string> keys;
        [[nodiscard]] Treffer suchen(const std::vector<float>& anfrage, std::size_t k) const {
            Treffer t;
            auto r = vektoren.suchen(anfrage, k);
            EXPECT_TRUE(r);
            for (const auto& [id, abstand] : *r) t.emplace_back(keys.at(id), 1.0f - abstand);
            return t;
        }
    };
    [[nodiscard]] Index index() const {
        auto x = Vektorindex::anlegen(breite_, Skalar::F32, vektoren_.size() + 1);
        EXPECT_TRUE(x);
        Index index{std::move(*x), {}};
        for (const auto& [key, v] : vektoren_) {
            EXPECT_TRUE(index.vektoren.hinzufuegen(index.keys.size(), v));
            index.keys.push_back(key);
        }
        return index;
    }

  private:
    std::size_t breite_;
    std::map<std::string, std::vector<float>> vektoren_;
};

// Changes made to the index and to the plain copy alike, each vector drawn at random.
class Beide {
  public:
    Beide(Vorbild& vorbild, unsigned saat, std::string (*schluessel)(int))
        : vorbild_(vorbild), gen_(saat), schluessel_(schluessel) {}
    void setzen(Suchindex& index, int i) {
        auto v = zufallsvektor(gen_, vorbild_.breite());
        ASSERT_TRUE(suchindex_vektor_setzen(index, schluessel_(i), v));
        vorbild_.setzen(schluessel_(i), std::move(v));
    }
    void entfernen(Suchindex& index, int i) {
        suchindex_entfernen(index, schluessel_(i));
        vorbild_.entfernen(schluessel_(i));
    }

  private:
    Vorbild& vorbild_;
    std::mt19937 gen_;
    std::string (*schluessel_)(int);
};

inline void erwarte_gleich(const Suchindex& index, const Vorbild& vorbild, const char* stufe) {
    EXPECT_EQ(suchindex_vektoranzahl(index), vorbild.size()) << stufe;
    std::mt19937 gen(17);
    std::vector<std::vector<float>> anfragen;
    for (int i = 0; i < 12; ++i) anfragen.push_back(zufallsvektor(gen, vorbild.breite()));
    // A stored vector itself, which must come first.
    anfragen.push_back(vorbild.alle().begin()->second);
    anfragen.push_back(vorbild.alle().rbegin()->second);
    const auto plain = vorbild.index();
    for (std::size_t a = 0; a < anfragen.size(); ++a)
        for (std::size_t k : {std::size_t{1}, std::size_t{10}, std::size_t{50}}) {
            auto ist = suchindex_vektorsuche(index, anfragen[a], k);
            ASSERT_TRUE(ist) << stufe << ": " << ist.error().text();
            const auto soll = plain.suchen(anfragen[a], k);
            ASSERT_EQ(ist->size(), soll.size()) << stufe << ", Anfrage " << a << ", k " << k;
            for (std::size_t i = 0; i < soll.size(); ++i) {
                EXPECT_EQ((*ist)[i].first, soll[i].first)
                    << stufe << ", Anfrage " << a << ", k " << k << ", Rang " << i;
                EXPECT_NEAR((*ist)[i].second, soll[i].second, 1e-6) << stufe;
            }
        }
    for (const auto& [key, v] : vorbild.alle())
        EXPECT_TRUE(suchindex_hat_vektor(index, key)) << stufe << ": " << key;
}

}  // namespace kelvo::search::suchtest
