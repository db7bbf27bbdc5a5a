#include "shell/dto_mail.hpp"

#include <algorithm>
#include <set>
#include <string_view>
#include <utility>

namespace kelvo::shell {

void bedeutungstreffer_einfuegen(SuchergebnisDto& ergebnis,
                                 std::vector<SuchtrefferDto> bedeutungstreffer) {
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

WeiterleitungStandDto weiterleitung_stand_bauen(std::string marke,
                                                std::vector<WeiterleitungAnhangDto> anhaenge,
                                                bool liste_fehlt) {
    const auto hat = [&](std::string_view zustand) {
        return std::any_of(anhaenge.begin(), anhaenge.end(),
                           [&](const auto& a) { return a.zustand == zustand; });
    };
    WeiterleitungStandDto stand;
    stand.laeuft = liste_fehlt || hat("offen") || hat("holt");
    stand.sendbar = !stand.laeuft && !hat("fehler");
    if (liste_fehlt) {
        stand.klage =
            "Diese Nachricht trägt Anhänge, deren Liste hier noch fehlt — Fenra Kelvo schlägt sie "
            "beim Anbieter nach. Sie erscheinen gleich.";
    }
    stand.marke = std::move(marke);
    stand.anhaenge = std::move(anhaenge);
    return stand;
}

}  // namespace kelvo::shell
