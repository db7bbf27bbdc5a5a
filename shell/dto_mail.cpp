/*
 * Merges meaning-search hits into a word-search result in place.
 */
#include "shell/dto_mail.hpp"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

namespace kelvo::shell {

void bedeutungstreffer_einfuegen(SuchergebnisDto& ergebnis,
                                 std::vector<SuchtrefferDto> bedeutungstreffer) {
    // Filled once before the append loop and not extended there, so meaning hits are compared with
    // the word hits only, not with one another.
    std::set<std::pair<std::string, std::string>> wortpaare;
    for (const auto& t : ergebnis.treffer) wortpaare.emplace(t.konto, t.id);

    std::uint64_t hinzu = 0;
    for (auto& t : bedeutungstreffer) {
        if (wortpaare.contains({t.konto, t.id})) continue;
        ergebnis.treffer.push_back(std::move(t));
        ++hinzu;
    }
    ergebnis.gesamt += hinzu;
    ergebnis.bedeutung = hinzu > 0 ? "beigetragen" : "nichts";
}

}  // namespace kelvo::shell
