// Contacts of a standard account over CardDAV. A move is a copy of the stored card into the
// target address book, then a conditional delete of the source.

#include "standards/dav/carddav.hpp"
#include "standards/dav/eintrag.hpp"
#include "standards/formats/vcard.hpp"
#include "standards/mail/adapter.hpp"
#include "standards/mail/dav_schritte.hpp"

namespace kelvo::mail {

using core::BackendError;
using core::BackendResult;

namespace {

constexpr std::string_view kKartentyp = "text/vcard; charset=utf-8";

BackendError nicht_eingerichtet() {
    return BackendError::unsupported("CardDAV ist nicht eingerichtet.");
}

}  // namespace

BackendResult<std::vector<core::Contact>> ImapAdapter::list_contacts() {
    return dav::carddav_kontakte_laden(dav_, "");
}

BackendResult<std::vector<core::Contact>> ImapAdapter::list_contacts_in(std::string_view address_book_id) {
    return dav::carddav_kontakte_laden(dav_, address_book_id);
}

BackendResult<std::vector<core::PimOrdner>> ImapAdapter::list_contact_folders() {
    if (!dav_.carddav) return std::vector<core::PimOrdner>{};
    auto buecher = dav::dav_erkennung(*dav_.carddav);
    if (!buecher) return std::unexpected(buecher.error());
    std::vector<core::PimOrdner> ordner;
    for (const auto& b : *buecher)
        ordner.push_back(core::PimOrdner{b.url.text(), dav_.konto, b.name, ordner.empty()});
    return ordner;
}

BackendResult<std::string> ImapAdapter::save_contact(const core::Contact& contact) {
    if (!dav_.carddav) return std::unexpected(nicht_eingerichtet());
    if (contact.id.empty())
        return dav_schritte::anlegen(*dav_.carddav, contact.collection, ".vcf", kKartentyp,
                                     [&] { return formats::kontakt_als_vcard(contact, std::nullopt); });
    // Moving is `move_contact`'s business: the collection plays no part in an update.
    return dav_schritte::aendern(*dav_.carddav, contact.id, kKartentyp,
                                 [&](const std::string& gespeichert, const dav::Kennung&) {
                                     return formats::kontakt_als_vcard(contact, gespeichert);
                                 });
}

BackendResult<void> ImapAdapter::delete_contact(std::string_view contact_id, std::string_view) {
    if (!dav_.carddav) return std::unexpected(nicht_eingerichtet());
    auto e = dav_schritte::eintrag_pruefen(*dav_.carddav, contact_id);
    if (!e) return std::unexpected(e.error());
    return dav::dav_eintrag_loeschen(*dav_.carddav, e->adresse, e->kennung, "text/vcard");
}

BackendResult<std::string> ImapAdapter::move_contact(std::string_view contact_id, std::string_view,
                                                     std::string_view target_address_book_id) {
    if (!dav_.carddav) return std::unexpected(nicht_eingerichtet());
    const auto& zugang = *dav_.carddav;
    auto quelle = dav_schritte::eintrag_pruefen(zugang, contact_id);
    if (!quelle) return std::unexpected(quelle.error());
    auto ziel = dav::dav_sammlungen_laden(zugang, target_address_book_id);
    if (!ziel) return std::unexpected(ziel.error());
    const std::string quelltext = quelle->adresse.text();
    if (quelltext.substr(0, quelltext.rfind('/') + 1) == ziel->url.text())
        return dav::dav_kennung_als_text(quelle->kennung);

    auto karte = dav_schritte::unveraendert_holen(zugang, quelle->adresse, quelle->kennung);
    if (!karte) return std::unexpected(karte.error());
    auto adresse = dav_schritte::neue_adresse(ziel->url, ".vcf");
    if (!adresse) return std::unexpected(adresse.error());
    // The stored card unchanged, UID included.
    auto kopie = dav::dav_eintrag_schreiben(*adresse, zugang, std::move(*karte),
                                            std::string(kKartentyp), nullptr);
    if (!kopie) return std::unexpected(kopie.error());
    auto entfernt = dav::dav_eintrag_loeschen(zugang, quelle->adresse, quelle->kennung, "text/vcard");
    if (!entfernt)
        return std::unexpected(BackendError::other(
            "Kontakt wurde ins Ziel kopiert; das Original konnte nicht entfernt werden. Bitte "
            "synchronisieren und beide Einträge prüfen: " + entfernt.error().text()));
    return dav::dav_kennung_als_text(*kopie);
}

}  // namespace kelvo::mail
