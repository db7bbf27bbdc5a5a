/*
 * Joins stored contacts with the forms of address kept for their account and with the user's own
 * addresses. The lookup functions settle the account first, read the rows they need, and hand them
 * to anrede_fuer_kontakt, which does the matching without touching the store. Errors are passed up
 * as AppError, while a contact that is not found is an empty optional and no error.
 */
#include "app/pim/kontakt_sicht.hpp"

#include <algorithm>

#include "app/laufzeit/kontowahl.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "store/konten.hpp"
#include "store/mail/adressen.hpp"
#include "store/pim/kontakte.hpp"

namespace kelvo::app {

// If two entries carry the same address, the later one wins. The key is copied because the entry
// is moved into the map and keeps its own address.
Anredeverzeichnis anredeverzeichnis_bauen(std::vector<store::AnredeEintrag> eintraege) {
    Anredeverzeichnis v;
    for (auto& e : eintraege) {
        auto schluessel = e.adresse;
        v.insert_or_assign(std::move(schluessel), std::move(e));
    }
    return v;
}

// An address that does not normalise, or has no stored form, is passed over and the next one is
// tried. If none matches, the form stays at the defaults of the DTO.
KontaktDto anrede_fuer_kontakt(core::Contact kontakt, const Anredeverzeichnis& anreden,
                               const std::unordered_set<std::string>& eigene) {
    KontaktDto d;
    for (const auto& adresse : kontakt.emails) {
        const auto norm = store::adresse_normalisieren(adresse);
        if (!norm) continue;
        const auto e = anreden.find(*norm);
        if (e == anreden.end()) continue;
        d.anrede = std::string(store::anrede_text(e->second.anrede));
        d.anredeGesetzt = e->second.herkunft == store::AnredeHerkunft::gesetzt;
        break;
    }
    for (const auto& adresse : kontakt.emails) {
        if (eigene.contains(core::klein(core::utf8::trimmen(adresse)))) {
            d.binIch = true;
            break;
        }
    }
    // The fields are moved out only now, after both loops have read the addresses.
    d.id = std::move(kontakt.id);
    d.konto = std::move(kontakt.account);
    d.ordner = std::move(kontakt.collection);
    d.name = std::move(kontakt.display_name);
    d.adressen = std::move(kontakt.emails);
    d.telefone = std::move(kontakt.phones);
    d.firma = std::move(kontakt.organization);
    d.anschrift = std::move(kontakt.address);
    return d;
}

AppResult<KontaktDto> kontakt_sicht_bauen(store::Store& store, std::string_view konto,
                                          core::Contact kontakt) {
    auto eintraege = store::store_list_anreden(store, konto);
    if (!eintraege) return std::unexpected(AppError::store(std::move(eintraege.error())));
    auto eigene = eigene_adressen_sammeln(store);
    if (!eigene) return std::unexpected(std::move(eigene.error()));
    // A set, because each address of the contact is looked up in it.
    const std::unordered_set<std::string> eigen(eigene->begin(), eigene->end());
    return anrede_fuer_kontakt(std::move(kontakt), anredeverzeichnis_bauen(std::move(*eintraege)),
                               eigen);
}

AppResult<std::optional<KontaktDto>> kontakt_zu_adresse_ermitteln(
    store::Store& store, std::optional<std::string_view> konto, std::string_view adresse) {
    auto account = konto_oder_hauptkonto(store, konto);
    if (!account) return std::unexpected(std::move(account.error()));
    auto kontakt = store::store_find_kontakt_by_adresse(store, *account, adresse);
    if (!kontakt) return std::unexpected(AppError::store(std::move(kontakt.error())));
    // Success without a contact: callers must check both the result and the optional inside it.
    if (!*kontakt) return std::optional<KontaktDto>();
    auto sicht = kontakt_sicht_bauen(store, *account, std::move(**kontakt));
    if (!sicht) return std::unexpected(std::move(sicht.error()));
    return std::move(*sicht);
}

AppResult<std::vector<store::AnredeEintrag>> anreden_laden(store::Store& store,
                                                           std::optional<std::string_view> konto) {
    auto account = konto_oder_hauptkonto(store, konto);
    if (!account) return std::unexpected(std::move(account.error()));
    auto eintraege = store::store_list_anreden(store, *account);
    if (!eintraege) return std::unexpected(AppError::store(std::move(eintraege.error())));
    return std::move(*eintraege);
}

// The flag is true for a form that was set; one that was inferred gives false.
AnredeDto anrede_dto(const store::AnredeEintrag& eintrag) {
    return AnredeDto{eintrag.adresse, std::string(store::anrede_text(eintrag.anrede)),
                     eintrag.herkunft == store::AnredeHerkunft::gesetzt};
}

std::vector<AnredeDto> anreden_dtos(const std::vector<store::AnredeEintrag>& eintraege) {
    std::vector<AnredeDto> zeilen;
    zeilen.reserve(eintraege.size());
    for (const auto& e : eintraege) zeilen.push_back(anrede_dto(e));
    return zeilen;
}

// The match is exact: "Du" or " du" gives none, so callers have to trim and lower-case beforehand.
std::optional<store::Anrede> anrede_aus_wort(std::string_view wort) {
    if (wort == "du") return store::Anrede::du;
    if (wort == "sie") return store::Anrede::sie;
    return std::nullopt;
}

}  // namespace kelvo::app
