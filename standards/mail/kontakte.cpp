// Contacts of a standard account: the account's CardDAV access, when its settings name one.

#include "standards/dav/anbieter.hpp"
#include "standards/dav/carddav.hpp"
#include "standards/mail/adapter.hpp"

namespace kelvo::mail {

using core::BackendResult;

BackendResult<std::vector<core::Contact>> ImapAdapter::list_contacts() {
    return dav::carddav_kontakte_laden(dav_, "");
}

BackendResult<std::vector<core::Contact>> ImapAdapter::list_contacts_in(
    std::string_view address_book_id) {
    return dav::carddav_kontakte_laden(dav_, address_book_id);
}

BackendResult<std::vector<core::PimOrdner>> ImapAdapter::list_contact_folders() {
    return dav::dav_adressbuecher_laden(dav_);
}

BackendResult<std::string> ImapAdapter::save_contact(const core::Contact& contact) {
    return dav::dav_kontakt_speichern(dav_, contact);
}

// The folder ids play no part: the contact's id alone names its resource.
BackendResult<void> ImapAdapter::delete_contact(std::string_view contact_id, std::string_view) {
    return dav::dav_kontakt_loeschen(dav_, contact_id);
}

BackendResult<std::string> ImapAdapter::move_contact(std::string_view contact_id, std::string_view,
                                                     std::string_view target_address_book_id) {
    return dav::dav_kontakt_verschieben(dav_, contact_id, target_address_book_id);
}

}  // namespace kelvo::mail
