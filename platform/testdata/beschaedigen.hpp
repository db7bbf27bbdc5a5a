#pragma once

// Test helper for parsers of outside input: a good text damaged in a few
// random places (a byte replaced, inserted or a run removed), drawn from
// `zeichen`, reproducible through the caller's generator.

#include <cstddef>
#include <random>
#include <string>
#include <string_view>

namespace kelvo::platform::test {

inline std::string beschaedigen(std::string t, std::mt19937& zufall, std::string_view zeichen,
                                int hoechstens = 3) {
    const int schaeden = 1 + static_cast<int>(zufall() % static_cast<unsigned>(hoechstens));
    for (int k = 0; k < schaeden; ++k) {
        const std::size_t p = zufall() % (t.size() + 1);
        const char c = zeichen[zufall() % zeichen.size()];
        switch (zufall() % 3) {
            case 0:
                if (p < t.size()) t[p] = c;
                break;
            case 1:
                t.insert(t.begin() + static_cast<std::ptrdiff_t>(p), c);
                break;
            default:
                if (p < t.size()) t.erase(p, 1 + zufall() % 8);
        }
    }
    return t;
}

}  // namespace kelvo::platform::test
