#pragma once

// Samples that behave a little like speech for timing: two drifting tones
// under noise, from a fixed seed.

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace kelvo::hoeren::test {

inline std::vector<float> sprachaehnlich(std::size_t proben) {
    std::mt19937 zufall(3);
    std::normal_distribution<float> rauschen(0.0f, 0.02f);
    std::vector<float> p(proben);
    for (std::size_t i = 0; i < proben; ++i) {
        const double t = double(i) / 16000.0;
        const double w = 2 * std::numbers::pi * t;
        p[i] = float(0.3 * std::sin(w * (180 + 40 * std::sin(t))) + 0.1 * std::sin(w * 1200)) +
               rauschen(zufall);
    }
    return p;
}

}  // namespace kelvo::hoeren::test
