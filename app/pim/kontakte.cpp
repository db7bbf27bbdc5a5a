/*
 * Saves, deletes and moves contacts at the provider and then brings the local store into line.
 * Each operation checks its input, settles the account, reads the stored contact, calls the
 * provider and touches the local row after that call has succeeded. A refused or failed provider
 * call therefore leaves the local copy as it was. The provider may answer with a new id, so saving
 * and moving return the id to use from then on.
 */
#include "app/pim/kontakte.hpp"
#include "app/pim/kontakte_intern.hpp"

#include "app/pim/rahmen.hpp"
#include "core/docs.hpp"
#include "core/utf8.hpp"
#include "store/pim/kontakte.hpp"

namespace kelvo::app {

namespace {

AppError kein_kontakt() { return AppError::ungueltig("Kein Kontakt genannt."); }

}  // namespace

// A named folder wins and is returned trimmed, without a check that it exists. A blank name counts
// as none and leads to the first folder marked as standard. If there is no such folder either, the
// result is an empty string and not an error, so callers must be able to pass that on.
AppResult<std::string> kontaktordner_bestimmen(Kern& kern, std::string_view konto,
                                               std::optional<std::string_view> ordner) {
    if (ordner) {
        const auto getrimmt = core::utf8::trimmen(*ordner);
        if (!getrimmt.empty()) return std::string(getrimmt);
    }
    auto liste = store::store_list_kontaktordner(kern.haupt.speicher, konto);
    if (!liste) return std::unexpected(speicherfehler(std::move(liste.error())));
    for (auto& f : *liste) {
        if (f.standard) return std::move(f.id);
    }
    return std::string();
}

// Drops blank entries and trims the rest, keeping their order. Duplicates stay.
std::vector<std::string> nichtleere_texte(const std::vector<std::string>& texte) {
    std::vector<std::string> aus;
    for (const auto& t : texte) {
        const auto getrimmt = core::utf8::trimmen(t);
        if (!getrimmt.empty()) aus.emplace_back(getrimmt);
    }
    return aus;
}

// Exactly kontakt_hoechstens entries are still allowed. Addresses are checked first, so a contact
// with too many of both gets the message about addresses.
AppResult<void> kontaktmengen_pruefen(std::size_t adressen, std::size_t telefone) {
    if (adressen > kontakt_hoechstens) {
        return std::unexpected(AppError::ungueltig(
            "Ein Kontakt fuehrt hoechstens " + std::to_string(kontakt_hoechstens) +
            " Mailadressen; dieser hat " + std::to_string(adressen) +
            ". Entferne eine, dann laesst er sich speichern."));
    }
    if (telefone > kontakt_hoechstens) {
        return std::unexpected(AppError::ungueltig(
            "Ein Kontakt fuehrt hoechstens " + std::to_string(kontakt_hoechstens) +
            " Rufnummern (geschaeftlich, mobil, privat); dieser hat " + std::to_string(telefone) +
            ". Entferne eine, dann laesst er sich speichern."));
    }
    return {};
}

AppResult<std::string> kontakt_beim_anbieter_speichern(Kern& kern,
                                                       std::optional<std::string_view> konto,
                                                       const KontaktEingabe& eingabe) {
    // Blank entries are dropped before anything is counted, so empty form fields neither use up
    // the limit nor make an otherwise empty contact acceptable.
    auto adressen = nichtleere_texte(eingabe.adressen);
    auto telefone = nichtleere_texte(eingabe.telefone);
    const auto name = core::utf8::trimmen(eingabe.name);
    const auto firma = eingabe.firma ? core::utf8::trimmen(*eingabe.firma) : std::string_view();
    // A postal address alone is not enough: anschrift is not part of this test.
    if (name.empty() && adressen.empty() && telefone.empty() && firma.empty()) {
        return std::unexpected(AppError::ungueltig(
            "Ein Kontakt braucht mindestens einen Namen, eine Adresse, eine Nummer oder eine "
            "Firma."));
    }
    if (auto r = kontaktmengen_pruefen(adressen.size(), telefone.size()); !r)
        return std::unexpected(std::move(r.error()));

    auto& store = kern.haupt.speicher;
    KELVO_VERSUCH(const auto account, pim_konto(kern, konto));
    const std::string id(eingabe.id ? core::utf8::trimmen(*eingabe.id) : std::string_view());
    // Stays empty for a new contact and also for an id that has no local row; both are then
    // treated alike below, except that the id is still sent along.
    std::optional<core::Contact> gespeichert;
    if (!id.empty()) {
        auto g = store::store_get_kontakt(store, account, id);
        if (!g) return std::unexpected(speicherfehler(std::move(g.error())));
        gespeichert = std::move(*g);
    }

    core::Contact kontakt;
    kontakt.id = id;
    kontakt.account = account;
    // A stored contact keeps its folder and its extensions. eingabe.ordner has no effect here;
    // changing the folder is the job of kontakt_beim_anbieter_verschieben. The extensions are not
    // part of what this function takes from the input, so without the copy they would be lost in
    // the upsert.
    if (gespeichert) {
        kontakt.collection = gespeichert->collection;
        kontakt.extensions = gespeichert->extensions;
    } else {
        auto ordner = kontaktordner_bestimmen(kern, account, eingabe.ordner);
        if (!ordner) return std::unexpected(std::move(ordner.error()));
        kontakt.collection = std::move(*ordner);
    }
    kontakt.display_name = std::string(name);
    kontakt.emails = std::move(adressen);
    kontakt.phones = std::move(telefone);
    // The contact is built anew, so a blank company leaves the field unset and thereby removes one
    // stored earlier.
    if (!firma.empty()) kontakt.organization = std::string(firma);
    if (eingabe.anschrift) kontakt.address = core::anschrift_wenn_befuellt(*eingabe.anschrift);

    auto anbieter = backend_fuer_konto(kern, konto);
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    auto neu = (*anbieter)->save_contact(kontakt);
    if (!neu) return std::unexpected(AppError::anbieter(std::move(neu.error())));

    // Copied, not moved, because *neu is still returned at the end. The upsert below must run
    // under the id the provider answered with.
    kontakt.id = *neu;
    // Set when a local row was found, so that a row under an id the provider has replaced can be
    // removed.
    std::optional<std::string> alte_id;
    if (gespeichert) alte_id = gespeichert->id;
    auto r = unter_antwort_schreiben(
        store, alte_id, kontakt.id, [&] { return store::store_upsert_kontakt(store, kontakt); },
        [&](const std::string& alt) { return store::store_delete_kontakt(store, account, alt); });
    if (!r) return std::unexpected(std::move(r.error()));
    return std::move(*neu);
}

AppResult<void> kontakt_beim_anbieter_loeschen(Kern& kern, std::optional<std::string_view> konto,
                                               std::string_view id) {
    const auto kennung = core::utf8::trimmen(id);
    if (kennung.empty()) return std::unexpected(kein_kontakt());
    auto& store = kern.haupt.speicher;
    KELVO_VERSUCH(const auto account, pim_konto(kern, konto));
    auto gespeichert = store::store_get_kontakt(store, account, kennung);
    if (!gespeichert) return std::unexpected(speicherfehler(std::move(gespeichert.error())));
    // Stays empty when there is no local row: the deletion is still sent to the provider, just
    // without a folder.
    std::string ordner;
    if (*gespeichert) {
        // A stored contact with a blank folder is looked up in the standard folder.
        auto o = kontaktordner_bestimmen(kern, account, (*gespeichert)->collection);
        if (!o) return std::unexpected(std::move(o.error()));
        ordner = std::move(*o);
    }
    auto anbieter = backend_fuer_konto(kern, konto);
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    // If the provider no longer knows the contact, the goal is already reached. Going on removes
    // the local row, which would otherwise stay behind with each new attempt failing.
    if (auto r = (*anbieter)->delete_contact(kennung, ordner);
        !r && !beim_anbieter_unbekannt(r.error())) {
        return std::unexpected(AppError::anbieter(std::move(r.error())));
    }
    if (auto r = store::store_delete_kontakt(store, account, kennung); !r)
        return std::unexpected(speicherfehler(std::move(r.error())));
    return {};
}

AppResult<std::string> kontakt_beim_anbieter_verschieben(Kern& kern,
                                                         std::optional<std::string_view> konto,
                                                         std::string_view id,
                                                         std::optional<std::string_view> nach) {
    const std::string kennung(core::utf8::trimmen(id));
    if (kennung.empty()) return std::unexpected(kein_kontakt());
    auto& store = kern.haupt.speicher;
    KELVO_VERSUCH(const auto account, pim_konto(kern, konto));
    auto gespeichert = store::store_get_kontakt(store, account, kennung);
    if (!gespeichert) return std::unexpected(speicherfehler(std::move(gespeichert.error())));
    // The provider call needs the source folder, and the local row is where it comes from.
    if (!*gespeichert) {
        return std::unexpected(AppError::ungueltig(
            "Der Kontakt " + kennung +
            " liegt in diesem Postfach nicht vor — ohne seinen bisherigen Ordner laesst er sich "
            "nicht verschieben."));
    }
    auto kontakt = std::move(**gespeichert);
    auto ziel = kontaktordner_bestimmen(kern, account, nach);
    if (!ziel) return std::unexpected(std::move(ziel.error()));
    // Source and target go through the same resolution, so a blank folder and the standard folder
    // compare equal. With the standard folder "f1", a contact with a blank folder moved to "f1"
    // ends at the next comparison.
    auto quelle = kontaktordner_bestimmen(kern, account, kontakt.collection);
    if (!quelle) return std::unexpected(std::move(quelle.error()));
    // Returns the unchanged id before a backend is fetched, so a move to the same folder makes no
    // provider call.
    if (*quelle == *ziel) return kennung;

    auto anbieter = backend_fuer_konto(kern, konto);
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    auto neu = (*anbieter)->move_contact(kennung, *quelle, *ziel);
    if (!neu) return std::unexpected(AppError::anbieter(std::move(neu.error())));
    // Id and folder change together, after the provider has confirmed the move; *ziel can be moved
    // from now, as the call above was its last reader.
    kontakt.id = *neu;
    kontakt.collection = std::move(*ziel);
    auto r = unter_antwort_schreiben(
        store, kennung, kontakt.id, [&] { return store::store_upsert_kontakt(store, kontakt); },
        [&](const std::string& alt) { return store::store_delete_kontakt(store, account, alt); });
    if (!r) return std::unexpected(std::move(r.error()));
    return std::move(*neu);
}

}  // namespace kelvo::app
