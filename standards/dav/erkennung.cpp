/*
 * Finds the collections of an access by working through a stack of PROPFINDs, starting at the
 * entered address and following principal and home set links. Choosing a collection and checking
 * an entry both run this discovery anew, since no result is kept between calls. Links are resolved
 * against the access before they are requested or returned, and the first error ends the whole
 * call instead of leaving a partial list.
 */
#include "standards/dav/erkennung.hpp"

#include <algorithm>

#include "standards/dav/adressen.hpp"
#include "standards/dav/anfrage.hpp"
#include "standards/dav/multistatus.hpp"

namespace kelvo::dav {
namespace {

// Asks for both home sets whatever the access is for; the multistatus reader keeps the one that
// fits the mode.
std::string erkennungsinhalt() {
    return "<d:propfind " + std::string(kDavNamensraeume) +
           "><d:prop><d:resourcetype/><d:displayname/><d:current-user-principal/>"
           "<a:addressbook-home-set/><c:calendar-home-set/></d:prop></d:propfind>";
}

core::Url mit_schraegstrich(const core::Url& url) {
    if (url.pfad().ends_with('/')) return url;
    // Appending "/" to the printed path never changes how the rest prints.
    auto text = url.text();
    // npos is the largest value, so the minimum is the earlier of the two marks, or npos when the
    // address has neither.
    const auto ende = std::min(text.find('?'), text.find('#'));
    text.insert(ende == std::string::npos ? text.size() : ende, "/");
    return *core::Url::lesen(text);
}

}  // namespace

// One bad access fails the whole part; an error on the CardDAV side is returned before the CalDAV
// settings are looked at.
core::BackendResult<DavTeil> dav_teil_bauen(std::string konto,
                                            const std::optional<DavServer>& carddav,
                                            const std::optional<DavServer>& caldav,
                                            std::string_view carddav_passwort,
                                            std::string_view caldav_passwort) {
    DavTeil teil{std::move(konto), std::nullopt, std::nullopt};
    auto karten = dav_zugang_bauen(carddav, carddav_passwort, DavArt::adressbuch);
    if (!karten) return std::unexpected(karten.error());
    teil.carddav = std::move(*karten);
    auto kalender = dav_zugang_bauen(caldav, caldav_passwort, DavArt::kalender);
    if (!kalender) return std::unexpected(kalender.error());
    teil.caldav = std::move(*kalender);
    return teil;
}

// The newest address is taken first. If the root names principal P and P names home set H, the
// requests are root at depth 0, root at depth 1, P at 0, P at 1 and H at 1, whose answer lists the
// collections: five in all when no further links turn up.
core::BackendResult<std::vector<DavSammlung>> dav_erkennung(const DavZugang& zugang) {
    auto start = dav_adresse_lesen(zugang.url);
    if (!start) return std::unexpected(start.error());
    std::vector<std::pair<core::Url, std::string>> arbeit{{*start, "0"}};
    std::vector<std::pair<std::string, std::string>> besucht;
    std::vector<DavSammlung> ergebnis;
    const std::string inhalt = erkennungsinhalt();
    const bool kalender = zugang.art == DavArt::kalender;

    while (!arbeit.empty()) {
        auto [adresse, tiefe] = std::move(arbeit.back());
        arbeit.pop_back();
        std::pair<std::string, std::string> schluessel{adresse.text(), tiefe};
        // Depth is part of the key because the same address is asked once for itself and once for
        // its children. Repeats are dropped before the limit is tested, so they do not count
        // towards it.
        if (std::ranges::find(besucht, schluessel) != besucht.end()) continue;
        if (besucht.size() >= 12)
            return std::unexpected(
                core::BackendError::protocol("DAV-Erkennung enthält zu viele Verweise."));
        besucht.push_back(std::move(schluessel));
        const auto antwort = dav_anfrage_ausfuehren(DavAnfrage{
            adresse, zugang, "PROPFIND", inhalt, "application/xml", tiefe, std::nullopt, false});
        if (!antwort) return std::unexpected(antwort.error());
        const auto eintraege = dav_multistatus_lesen(antwort->text, zugang.art);
        if (!eintraege) return std::unexpected(eintraege.error());
        for (const auto& e : *eintraege) {
            auto ziel = dav_verweis_aufloesen(zugang, adresse, e.href);
            if (!ziel) return std::unexpected(ziel.error());
            if (e.ist_sammlung) {
                auto url = mit_schraegstrich(*ziel);
                const auto text = url.text();
                // Several listings may show the same collection; the first one found stays, with
                // its name.
                if (std::ranges::any_of(ergebnis,
                                        [&](const DavSammlung& s) { return s.url.text() == text; }))
                    continue;
                ergebnis.push_back(DavSammlung{
                    std::move(url),
                    !e.anzeigename.empty() ? e.anzeigename : (kalender ? "Kalender" : "Kontakte")});
                continue;
            }
            // An entry that names its home set needs no detour through the principal, so the
            // principal is followed only without one.
            if (e.heimat) {
                auto heim = dav_verweis_aufloesen(zugang, adresse, *e.heimat);
                if (!heim) return std::unexpected(heim.error());
                arbeit.emplace_back(std::move(*heim), "1");
            } else if (e.prinzipal) {
                auto prinzipal = dav_verweis_aufloesen(zugang, adresse, *e.prinzipal);
                if (!prinzipal) return std::unexpected(prinzipal.error());
                arbeit.emplace_back(std::move(*prinzipal), "0");
            }
            // The entered address may itself be a home set that names no links, so its children
            // are listed too. Answers at depth 1 add no such step, which keeps the search from
            // descending the whole tree.
            if (tiefe == "0") arbeit.emplace_back(std::move(*ziel), "1");
        }
    }
    // Makes the order independent of the path the search took; the choice for an empty id relies
    // on it.
    std::ranges::stable_sort(ergebnis, {}, [](const DavSammlung& s) { return s.url.text(); });
    return ergebnis;
}

core::BackendResult<DavSammlung> dav_sammlungen_laden(const DavZugang& zugang,
                                                      std::string_view id) {
    auto liste = dav_erkennung(zugang);
    if (!liste) return std::unexpected(liste.error());
    for (auto& s : *liste)
        if (id.empty() || s.url.text() == id) return std::move(s);
    return std::unexpected(core::BackendError::not_found("Adressbuch oder Kalender"));
}

core::BackendResult<core::Url> dav_eintrag_adresse_pruefen(const DavZugang& zugang,
                                                           std::string_view href) {
    // A relative href is resolved against the entered address, not against a collection. This
    // comes before the discovery, so an href that cannot be resolved fails without its requests.
    const auto basis = dav_adresse_lesen(zugang.url);
    if (!basis) return std::unexpected(basis.error());
    auto eintrag = dav_verweis_aufloesen(zugang, *basis, href);
    if (!eintrag) return std::unexpected(eintrag.error());
    const auto liste = dav_erkennung(zugang);
    if (!liste) return std::unexpected(liste.error());
    for (const auto& s : *liste)
        if (dav_gleicher_ursprung(zugang, *eintrag, s.url)) return std::move(*eintrag);
    return std::unexpected(
        core::BackendError::other("Der DAV-Eintrag gehört nicht zu diesem Zugang."));
}

}  // namespace kelvo::dav
