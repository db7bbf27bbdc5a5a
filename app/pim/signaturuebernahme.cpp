/*
 * Turns a signature into a saved contact and returns its view with the notes on what was added or
 * passed over. The steps depend on each other: settle the account, find the contact and sender,
 * merge, save, then read the saved contact back from the store. Any failing step ends the run with
 * its error, and the notes are handed out only after a successful save.
 */
#include "app/pim/signaturuebernahme.hpp"

#include "app/pim/kontakt_sicht.hpp"
#include "app/pim/kontakte_intern.hpp"
#include "app/pim/rahmen.hpp"
#include "app/pim/signaturdaten.hpp"
#include "app/pim/signaturkontakt.hpp"
#include "store/pim/kontakte.hpp"

namespace kelvo::app {

AppResult<Signaturuebernahme> kontakt_aus_signatur(Kern& kern,
                                                   std::optional<std::string_view> konto,
                                                   std::string_view nachricht,
                                                   const Signaturkontakt& signatur,
                                                   std::string_view ordner) {
    // Refused before any lookup, so an empty signature cannot create a contact from the sender's
    // address alone.
    if (signatur.ist_leer()) {
        return std::unexpected(AppError::ungueltig(
            "In dieser Signatur steht nichts, was sich in einen Kontakt uebernehmen liesse."));
    }
    auto& store = kern.haupt.speicher;
    // The account the save writes to, so that the existing contact is found there.
    KELVO_VERSUCH(const auto account, pim_konto(kern, konto));
    auto bezug = signaturbezug_finden(store, account, nachricht, signatur);
    if (!bezug) return std::unexpected(std::move(bezug.error()));

    // Takes the contact by const reference, so bezug->kontakt can still supply the id and decide
    // angelegt further down.
    auto entwurf = signaturdaten_einarbeiten(bezug->kontakt, signatur, bezug->absender);
    KontaktEingabe eingabe;
    // Ties the save to the contact that was found; without one the id is left at its default.
    if (bezug->kontakt) eingabe.id = bezug->kontakt->id;
    eingabe.name = std::move(entwurf.name);
    eingabe.adressen = std::move(entwurf.adressen);
    eingabe.telefone = std::move(entwurf.telefone);
    eingabe.firma = std::move(entwurf.firma);
    eingabe.anschrift = std::move(entwurf.anschrift);
    eingabe.ordner = std::string(ordner);
    auto id = kontakt_beim_anbieter_speichern(kern, konto, eingabe);
    if (!id) return std::unexpected(std::move(id.error()));

    auto gespeichert = store::store_get_kontakt(store, account, *id);
    if (!gespeichert) return std::unexpected(speicherfehler(std::move(gespeichert.error())));
    // The save has already succeeded at this point, so this error does not mean that nothing was
    // written; the message names the id for that reason.
    if (!*gespeichert) {
        return std::unexpected(AppError::ungueltig("Der Kontakt wurde unter " + *id +
                                                   " gespeichert, liegt hier aber nicht vor."));
    }
    auto sicht = kontakt_sicht_bauen(store, account, std::move(**gespeichert));
    if (!sicht) return std::unexpected(std::move(sicht.error()));

    Signaturuebernahme aus;
    aus.angelegt = !bezug->kontakt;
    aus.kontakt = std::move(*sicht);
    // The two note lists are still intact here, because only the contact's own fields were moved
    // into eingabe.
    aus.ergaenzt = std::move(entwurf.ergaenzt);
    aus.uebergangen = std::move(entwurf.uebergangen);
    return aus;
}

}  // namespace kelvo::app
