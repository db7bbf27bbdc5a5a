// Address books of one mailbox: the contacts of one book (IdOnly pages,
// then GetItem in batches of 20, complete or not at all), the list of
// books, and the contact model with its dictionaries.

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "core/docs.hpp"
#include "core/utf8.hpp"
#include "ews/backend.hpp"
#include "platform/text.hpp"

namespace kelvo::ews {

namespace {

using core::BackendError;
using core::BackendResult;

// Upper bound for the paging offset in ews_kontakte_laden. With full pages of 512 the 196th page
// brings the offset to 100,352, past the bound, and the load ends with an error instead of asking
// on.
constexpr std::size_t kGrenze = 100'000;

// The order of these keys matters twice: it ranks the entries on reading, and on writing the
// position in the list picks the slot, so the first address goes to EmailAddress1. The phone keys
// below work the same way.
constexpr std::string_view kMailSchluessel[] = {"EmailAddress1", "EmailAddress2", "EmailAddress3"};
constexpr std::string_view kTelefonSchluessel[] = {"BusinessPhone", "MobilePhone", "HomePhone"};
// Must stay in step with the array arten in ews_kontakt_lesen, which is read with the same index.
// The order is also the order of preference when a contact has several addresses.
constexpr std::string_view kAnschriftSchluessel[] = {"Business", "Home", "Other"};

std::string getrimmt(std::string_view t) { return std::string(core::utf8::trimmen(t)); }

// Keeps the first occurrence and its position. The comparison is exact, so two spellings that
// differ in case both stay.
void einmal_anhaengen(std::vector<std::string>& liste, std::string text) {
    if (std::find(liste.begin(), liste.end(), text) == liste.end())
        liste.push_back(std::move(text));
}

// The folder is inserted as it stands and must be a finished element, as ews_adressbuch_element
// builds it. The offset counts entries from the beginning of the folder, whatever their kind.
std::string finditem_body(std::string_view buch, std::size_t offset) {
    return fmt::format(
        "<m:FindItem Traversal=\"Shallow\"><m:ItemShape><t:BaseShape>IdOnly</t:BaseShape>"
        "</m:ItemShape><m:IndexedPageItemView MaxEntriesReturned=\"512\" Offset=\"{}\" "
        "BasePoint=\"Beginning\"/><m:ParentFolderIds>{}</m:ParentFolderIds></m:FindItem>",
        offset, buch);
}

}  // namespace

// The pointers refer into item and are valid only as long as it lives unchanged. A missing
// dictionary gives an empty list.
std::vector<const XmlElement*> ews_eintraege_sortiert(
    const XmlElement& item, std::string_view woerterbuch,
    std::span<const std::string_view> schluessel) {
    std::vector<const XmlElement*> aus;
    const auto* w = ews_xml_kind(item, woerterbuch);
    if (!w) return aus;
    for (const auto& k : w->kinder)
        if (k.name == "Entry") aus.push_back(&k);
    // Stable, so entries that rank equal keep the server's order.
    std::stable_sort(aus.begin(), aus.end(), [&](const XmlElement* x, const XmlElement* y) {
        return ews_xml_reihenfolge_nach_schluessel(schluessel, *x, *y);
    });
    return aus;
}

// An id names the book directly and the mailbox element is then not used; an empty id means the
// default contacts folder of that mailbox. The id is escaped here, while the mailbox element is
// inserted as ready markup.
std::string ews_adressbuch_element(std::string_view postfach_element,
                                   std::string_view adressbuch_id) {
    if (!adressbuch_id.empty())
        return "<t:FolderId Id=\"" + core::xml_maskieren(adressbuch_id) + "\"/>";
    return "<t:DistinguishedFolderId Id=\"contacts\">" + std::string(postfach_element) +
           "</t:DistinguishedFolderId>";
}

// Only a missing ItemId makes the item unreadable; other gaps are filled with fallbacks or left
// empty. The fallback collection is used when the item does not name its parent folder.
std::optional<core::Contact> ews_kontakt_lesen(const EwsAdapter& a, const XmlElement& item,
                                               std::string_view ersatz_sammlung) {
    auto id = ews_kind_id(item, "ItemId");
    if (!id) return std::nullopt;
    core::Contact c;
    for (const auto* e : ews_eintraege_sortiert(item, "EmailAddresses", kMailSchluessel)) {
        // An entry without a RoutingType is accepted, as is "SMTP" in any case. Other types, such
        // as "EX", hold an Exchange-internal address that is no mail address.
        if (auto rt = ews_xml_attribut(*e, "RoutingType");
            rt && !(rt->size() == 4 && platform::gleich_ohne_ascii_gross(*rt, "smtp")))
            continue;
        einmal_anhaengen(c.emails, getrimmt(e->text));
    }
    for (const auto* e : ews_eintraege_sortiert(item, "PhoneNumbers", kTelefonSchluessel)) {
        const auto key = ews_xml_attribut(*e, "Key");
        // The phone dictionary has more keys than the three this model writes back; a number under
        // another key, such as BusinessFax, is passed over.
        if (!key || std::find(std::begin(kTelefonSchluessel), std::end(kTelefonSchluessel), *key) ==
                        std::end(kTelefonSchluessel))
            continue;
        einmal_anhaengen(c.phones, getrimmt(e->text));
    }
    const auto firma = getrimmt(ews_xml_kindtext(item, "CompanyName").value_or(""));
    if (!firma.empty()) c.organization = firma;
    c.display_name = getrimmt(ews_xml_kindtext(item, "DisplayName").value_or(""));
    // Fallback chain for the shown name: full name, company, first mail address, fixed
    // placeholder. The mail list can start with a blank entry, hence the extra test on its front.
    if (c.display_name.empty()) {
        std::string voll;
        if (const auto* n = ews_xml_kind(item, "CompleteName"))
            voll = getrimmt(ews_xml_kindtext(*n, "FullName").value_or(""));
        if (!voll.empty())
            c.display_name = voll;
        else if (!firma.empty())
            c.display_name = firma;
        else if (!c.emails.empty() && !c.emails.front().empty())
            c.display_name = c.emails.front();
        else
            c.display_name = "(ohne Namen)";
        // Records that the name was made up here. ews_kontakt_echter_name compares it with the
        // current name, so a contact shown under its company name does not get that written as its
        // DisplayName on the next save, while a name the user has changed is written.
        c.extensions["ews.anzeigename.behelf"] = c.display_name;
    }
    if (const auto* anschriften = ews_xml_kind(item, "PhysicalAddresses")) {
        static constexpr core::Anschriftsart arten[] = {core::Anschriftsart::geschaeftlich,
                                                        core::Anschriftsart::privat,
                                                        core::Anschriftsart::sonstige};
        // Takes the first address that has content, in the order Business, Home, Other. With an
        // empty Business entry and a filled Home entry the loop runs to i = 1, stores the Home
        // address and stops.
        for (std::size_t i = 0; i < 3 && !c.address; ++i) {
            for (const auto& e : anschriften->kinder) {
                if (e.name != "Entry" || ews_xml_attribut(e, "Key") != kAnschriftSchluessel[i])
                    continue;
                const auto feld = [&](std::string_view n) {
                    return getrimmt(ews_xml_kindtext(e, n).value_or(""));
                };
                core::Anschrift an{arten[i],     feld("Street"), feld("PostalCode"),
                                   feld("City"), feld("State"),  feld("CountryOrRegion")};
                if (!an.ist_leer()) {
                    c.address = std::move(an);
                    // Remembers the slot, so that save_contact can clear the right one after the
                    // address has been removed from the contact.
                    c.extensions["ews.anschrift.fach"] = std::string(kAnschriftSchluessel[i]);
                }
                // The key was found, so the rest of the dictionary need not be searched, whether
                // or not the entry had content.
                break;
            }
        }
    }
    c.id = std::move(*id);
    c.account = a.postfach();
    // For the default book the fallback is the empty string, which ews_adressbuch_element again
    // reads as the default book.
    c.collection = ews_kind_id(item, "ParentFolderId").value_or(std::string(ersatz_sammlung));
    return c;
}

// Works in three steps: collect the ids page by page, fetch the full items, then compare what was
// read with what was listed. A failure in any step discards everything; an empty book is a success
// with an empty list.
BackendResult<std::vector<core::Contact>> ews_kontakte_laden(const EwsAdapter& a,
                                                             std::string_view adressbuch_id) {
    const auto buch = ews_adressbuch_element(ews_postfach_element(a.postfach()), adressbuch_id);
    std::vector<std::string> ids;
    for (std::size_t offset = 0;;) {
        auto wurzel =
            ews_finditem_seite_lesen(a, finditem_body(buch, offset), "Kontakte (FindItem)");
        if (!wurzel) return std::unexpected(std::move(wurzel.error()));
        std::size_t n = 0;
        if (const auto* items = ews_xml_kind(*wurzel, "Items")) {
            for (const auto& k : items->kinder) {
                // Counts entries that are not contacts as well, because the server's offset covers
                // them too. A page of 512 entries with 12 distribution lists adds 500 ids but
                // moves the offset by 512; counting contacts alone would read 12 entries twice.
                ++n;
                if (k.name != "Contact") continue;
                if (auto id = ews_kind_id(k, "ItemId")) ids.push_back(std::move(*id));
            }
        }
        // An empty page ends the loop too, since the offset would no longer move and the same
        // request would repeat.
        if (ews_xml_attribut(*wurzel, "IncludesLastItemInRange") == "true" || n == 0) break;
        offset += n;
        if (offset > kGrenze)
            return std::unexpected(backendfehler_protokoll(
                "Kontakte (FindItem): der Server nimmt 'IncludesLastItemInRange' nie zurueck"));
    }
    std::vector<core::Contact> kontakte;
    if (ids.empty()) return kontakte;
    kontakte.reserve(ids.size());
    auto r = ews_getitem_stapelweise(
        a, ids, "Kontakte (GetItem)",
        "<t:BaseShape>AllProperties</t:BaseShape><t:AdditionalProperties><t:FieldURI "
        "FieldURI=\"item:ParentFolderId\"/></t:AdditionalProperties>",
        [&](const XmlElement& k) {
            // Items skipped here or rejected by ews_kontakt_lesen are not reported at this point;
            // they show up in the comparison below.
            if (k.name != "Contact") return;
            if (auto c = ews_kontakt_lesen(a, k, adressbuch_id)) kontakte.push_back(std::move(*c));
        });
    if (!r) return std::unexpected(std::move(r.error()));
    // A caller replaces its stored contacts with this list: never hand on a partial one.
    const std::unordered_set<std::string> gelistet(ids.begin(), ids.end());
    std::unordered_set<std::string> gelesen;
    for (const auto& c : kontakte) gelesen.insert(c.id);
    // Both tests are needed. Listed A and B but read A twice: the sizes match, the sets differ.
    // Listed A twice but read once: the sets match, the sizes differ.
    if (kontakte.size() != ids.size() || gelesen != gelistet)
        return std::unexpected(backendfehler_protokoll(
            "Kontaktabruf unvollständig; vorhandene Kontakte bleiben erhalten"));
    return kontakte;
}

// The empty id selects the default address book.
BackendResult<std::vector<core::Contact>> EwsAdapter::list_contacts() {
    return ews_kontakte_laden(*this, "");
}

BackendResult<std::vector<core::Contact>> EwsAdapter::list_contacts_in(
    std::string_view address_book_id) {
    return ews_kontakte_laden(*this, address_book_id);
}

BackendResult<std::vector<core::PimOrdner>> EwsAdapter::list_contact_folders() {
    // The default book's id is fetched first, since the walk below marks a folder as standard by
    // comparing ids.
    auto standard = ews_standardordner_holen(*this, "contacts", "Standardadressbuch (GetFolder)");
    if (!standard) return std::unexpected(std::move(standard.error()));
    std::vector<core::PimOrdner> liste;
    auto r = ews_ordnerbaum_durchgehen(
        *this, "Kontaktordner (FindFolder)", "<t:FieldURI FieldURI=\"folder:FolderClass\"/>",
        [&](const XmlElement& k) {
            if (k.name != "ContactsFolder") return;
            auto id = ews_kind_id(k, "FolderId");
            if (!id || ews_ordner_versteckt(k)) return;
            // A missing or empty class is accepted. The prefix test also lets subclasses of
            // IPF.Contact through, while a class such as IPF.Note is left out.
            if (auto klasse = ews_xml_kindtext(k, "FolderClass");
                klasse && !klasse->empty() && !klasse->starts_with("IPF.Contact"))
                return;
            core::PimOrdner o;
            o.id = *id;
            o.account = postfach_;
            // A folder without a display name is shown under its id, so it stays selectable.
            o.name = ews_xml_kindtext(k, "DisplayName").value_or(*id);
            o.standard = *id == *standard;
            liste.push_back(std::move(o));
        });
    if (!r) return std::unexpected(std::move(r.error()));
    return liste;
}

// ---------------------------------------------------------------------------------------------
// Writing contacts

namespace {

// The order follows the EWS schema, which fixes the sequence of these elements inside one address
// entry. The names also form the field URIs of an update, so they must be spelled exactly as EWS
// does.
constexpr std::string_view kAnschriftElemente[] = {"Street", "City", "State", "CountryOrRegion",
                                                   "PostalCode"};
// Equals the number of mail keys and of phone keys. ews_eintraege_schreiben and
// ews_eintraege_aendern stop at the last key without an error, so save_contact has to check this
// limit before calling them.
constexpr std::size_t kHoechstens = 3;

// Dropping blank texts before counting and numbering means they neither use up a slot nor count
// against the limit: a blank followed by one address gives one entry for EmailAddress1. Duplicates
// are kept.
std::vector<std::string> bereinigt(const std::vector<std::string>& texte) {
    std::vector<std::string> aus;
    for (const auto& t : texte)
        if (auto g = getrimmt(t); !g.empty()) aus.push_back(std::move(g));
    return aus;
}

// Reverse of the mapping in ews_kontakt_lesen. Business stands after the switch so that a value
// outside the enumeration also gets a valid key.
std::string_view anschrift_schluessel(core::Anschriftsart art) {
    switch (art) {
        case core::Anschriftsart::privat:
            return "Home";
        case core::Anschriftsart::sonstige:
            return "Other";
        case core::Anschriftsart::geschaeftlich:
            break;
    }
    return "Business";
}

// Both arguments are inserted as markup; callers escape the text values beforehand.
std::string feld_setzen(std::string_view uri, std::string_view inhalt) {
    return fmt::format("<t:SetItemField>{}<t:Contact>{}</t:Contact></t:SetItemField>", uri, inhalt);
}

std::string indiziert(std::string_view feld, std::string_view index) {
    return fmt::format("<t:IndexedFieldURI FieldURI=\"{}\" FieldIndex=\"{}\"/>", feld, index);
}

}  // namespace

// Gives no name when it is blank, is the placeholder, or still equals the fallback recorded on
// reading. save_contact then refuses to create the contact, or on an update leaves the server's
// DisplayName untouched.
std::optional<std::string> ews_kontakt_echter_name(const core::Contact& c) {
    auto name = getrimmt(c.display_name);
    if (name.empty() || name == "(ohne Namen)") return std::nullopt;
    if (auto b = c.extensions.find("ews.anzeigename.behelf");
        b != c.extensions.end() && getrimmt(b->second) == name)
        return std::nullopt;
    return name;
}

// For creating an item. An empty list yields no element at all rather than an empty dictionary.
std::string ews_eintraege_schreiben(std::string_view woerterbuch,
                                    std::span<const std::string_view> schluessel,
                                    std::span<const std::string> texte) {
    if (texte.empty()) return {};
    std::string aus = fmt::format("<t:{}>", woerterbuch);
    for (std::size_t i = 0; i < texte.size() && i < schluessel.size(); ++i)
        aus += fmt::format("<t:Entry Key=\"{}\">{}</t:Entry>", schluessel[i],
                           core::xml_maskieren(texte[i]));
    return aus + fmt::format("</t:{}>", woerterbuch);
}

// For updating an item: it covers the full set of keys, so that removed values vanish on the
// server. With one mail address it sets EmailAddress1 and deletes EmailAddress2 and EmailAddress3.
std::string ews_eintraege_aendern(std::string_view feld, std::string_view woerterbuch,
                                  std::span<const std::string_view> schluessel,
                                  std::span<const std::string> texte) {
    std::string aus;
    for (std::size_t i = 0; i < schluessel.size(); ++i) {
        const auto uri = indiziert(feld, schluessel[i]);
        if (i < texte.size())
            aus += feld_setzen(
                uri, fmt::format("<t:{0}><t:Entry Key=\"{1}\">{2}</t:Entry></t:{0}>", woerterbuch,
                                 schluessel[i], core::xml_maskieren(texte[i])));
        else
            aus += "<t:DeleteItemField>" + uri + "</t:DeleteItemField>";
    }
    return aus;
}

// A blank part and an unknown element name both give nothing. On creating, the part is then left
// out; on an update its field is deleted.
std::optional<std::string> ews_anschrift_feld(const core::Anschrift& a, std::string_view element) {
    const std::string* feld = element == "Street"            ? &a.strasse
                              : element == "City"            ? &a.ort
                              : element == "State"           ? &a.region
                              : element == "CountryOrRegion" ? &a.land
                              : element == "PostalCode"      ? &a.plz
                                                             : nullptr;
    if (!feld) return std::nullopt;
    auto t = getrimmt(*feld);
    if (t.empty()) return std::nullopt;
    return t;
}

// An empty id creates the contact, any other id updates it. The limits are checked before a
// request is sent, so a refused contact leaves the server unchanged. The returned id is the one to
// use from then on.
BackendResult<std::string> EwsAdapter::save_contact(const core::Contact& c) {
    const auto mails = bereinigt(c.emails);
    // Refused rather than cut off, because a fourth address would otherwise be lost without
    // notice.
    if (mails.size() > kHoechstens)
        return std::unexpected(BackendError::other(fmt::format(
            "Exchange fuehrt hoechstens {} Mailadressen je Kontakt; dieser hat {}. Entferne eine, "
            "dann laesst er sich speichern.",
            kHoechstens, mails.size())));
    const auto nummern = bereinigt(c.phones);
    if (nummern.size() > kHoechstens)
        return std::unexpected(BackendError::other(fmt::format(
            "Fenra Kelvo fuehrt hoechstens {} Rufnummern je Kontakt (geschaeftlich, mobil, "
            "privat); dieser hat {}. Entferne eine, dann laesst er sich speichern.",
            kHoechstens, nummern.size())));
    const auto name = ews_kontakt_echter_name(c);
    const auto firma = getrimmt(c.organization.value_or(""));
    const bool mit_anschrift = c.address && !c.address->ist_leer();
    if (c.id.empty()) {
        constexpr std::string_view label = "Kontakt anlegen (CreateItem)";
        if (!name)
            return std::unexpected(
                BackendError::other("Ein Kontakt ohne Namen laesst sich nicht anlegen — trage "
                                    "einen Anzeigenamen ein."));
        const auto n = core::xml_maskieren(*name);
        // The elements from here to the phone numbers follow the sequence the EWS schema demands
        // for a contact: FileAs, DisplayName, CompanyName, EmailAddresses, PhysicalAddresses,
        // PhoneNumbers. A new field has to go in at its schema position.
        std::string inhalt =
            "<t:FileAs>" + n + "</t:FileAs><t:DisplayName>" + n + "</t:DisplayName>";
        if (!firma.empty())
            inhalt += "<t:CompanyName>" + core::xml_maskieren(firma) + "</t:CompanyName>";
        inhalt += ews_eintraege_schreiben("EmailAddresses", kMailSchluessel, mails);
        if (mit_anschrift) {
            inhalt += fmt::format("<t:PhysicalAddresses><t:Entry Key=\"{}\">",
                                  anschrift_schluessel(c.address->art));
            for (const auto element : kAnschriftElemente)
                if (auto t = ews_anschrift_feld(*c.address, element))
                    inhalt += fmt::format("<t:{0}>{1}</t:{0}>", element, core::xml_maskieren(*t));
            inhalt += "</t:Entry></t:PhysicalAddresses>";
        }
        inhalt += ews_eintraege_schreiben("PhoneNumbers", kTelefonSchluessel, nummern);
        auto antwort = ews_aufruf(
            *this, label,
            fmt::format("<m:CreateItem><m:SavedItemFolderId>{}</m:SavedItemFolderId><m:Items>"
                        "<t:Contact>{}</t:Contact></m:Items></m:CreateItem>",
                        ews_adressbuch_element(ews_postfach_element(postfach_), c.collection),
                        inhalt));
        if (!antwort) return std::unexpected(std::move(antwort.error()));
        auto id = ews_neue_item_id(*this, *antwort, "CreateItemResponseMessage", label);
        // Two levels again: an error while reading the answer, then a confirmed answer that
        // carries no id. The second is reported as an error as well, since the caller could not
        // address the contact later.
        if (!id)
            return std::unexpected(
                backendfehler_protokoll("Kontakt speichern: " + id.error().text));
        if (!*id)
            return std::unexpected(backendfehler_protokoll(
                "Kontakt anlegen (CreateItem): Der Server hat den neuen Kontakt ohne Kennung "
                "bestaetigt."));
        return std::move(**id);
    }
    std::string aenderungen;
    // An absent name is no change, unlike an empty company below, which deletes the field.
    if (name)
        aenderungen +=
            feld_setzen("<t:FieldURI FieldURI=\"contacts:DisplayName\"/>",
                        "<t:DisplayName>" + core::xml_maskieren(*name) + "</t:DisplayName>");
    if (!firma.empty())
        aenderungen +=
            feld_setzen("<t:FieldURI FieldURI=\"contacts:CompanyName\"/>",
                        "<t:CompanyName>" + core::xml_maskieren(firma) + "</t:CompanyName>");
    else
        aenderungen +=
            "<t:DeleteItemField><t:FieldURI "
            "FieldURI=\"contacts:CompanyName\"/></t:DeleteItemField>";
    aenderungen +=
        ews_eintraege_aendern("contacts:EmailAddress", "EmailAddresses", kMailSchluessel, mails);
    // Picks the one address slot this update touches. If the contact has an address, its kind
    // decides; if not, the slot remembered on reading does. A contact read with its Home address
    // and then saved without it gets the five Home fields deleted, and Business stays as it is.
    std::string_view fach = "Business";
    if (mit_anschrift) {
        fach = anschrift_schluessel(c.address->art);
    } else if (auto f = c.extensions.find("ews.anschrift.fach");
               f != c.extensions.end() && (f->second == "Home" || f->second == "Other")) {
        fach = f->second;
    }
    // EWS updates an address part by part, each under its own indexed field. If just the city was
    // cleared, City gets a DeleteItemField while the filled parts are set.
    for (const auto element : kAnschriftElemente) {
        const auto uri = indiziert(fmt::format("contacts:PhysicalAddress:{}", element), fach);
        const auto t = mit_anschrift ? ews_anschrift_feld(*c.address, element) : std::nullopt;
        if (t)
            aenderungen += feld_setzen(
                uri, fmt::format("<t:PhysicalAddresses><t:Entry Key=\"{0}\"><t:{1}>{2}</t:{1}>"
                                 "</t:Entry></t:PhysicalAddresses>",
                                 fach, element, core::xml_maskieren(*t)));
        else
            aenderungen += "<t:DeleteItemField>" + uri + "</t:DeleteItemField>";
    }
    aenderungen +=
        ews_eintraege_aendern("contacts:PhoneNumber", "PhoneNumbers", kTelefonSchluessel, nummern);
    auto r = ews_item_aendern(*this, c.id, aenderungen);
    if (!r) return std::unexpected(std::move(r.error()));
    // A refusal of the change arrives inside a successful result, so it needs this test besides
    // the one for the failed call.
    if (const auto* f = std::get_if<core::outcome::Failed>(&*r))
        return std::unexpected(backendfehler_protokoll("Kontakt speichern: " + f->message));
    // The update may have given the item a new id; without one the old id remains in use.
    return std::get<core::outcome::Done>(*r).new_id.value_or(c.id);
}

// The contact is moved to the mailbox's deleted items, not erased at once. The item id is enough
// to find it, so the second argument is not used.
BackendResult<void> EwsAdapter::delete_contact(std::string_view contact_id, std::string_view) {
    constexpr std::string_view label = "Kontakt loeschen (DeleteItem)";
    auto antwort =
        ews_aufruf(*this, label,
                   "<m:DeleteItem DeleteType=\"MoveToDeletedItems\"><m:ItemIds>"
                   "<t:ItemId Id=\"" +
                       core::xml_maskieren(contact_id) + "\"/></m:ItemIds></m:DeleteItem>");
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    return ews_loeschantwort_pruefen(*this, *antwort, label, "");
}

// The source book is not needed, because the item id identifies the contact by itself. An empty
// target means the default book. Exchange gives a moved item a new id, so the caller must replace
// the old one with the result.
BackendResult<std::string> EwsAdapter::move_contact(std::string_view contact_id, std::string_view,
                                                    std::string_view ziel) {
    constexpr std::string_view label = "Kontakt verschieben (MoveItem)";
    auto antwort = ews_aufruf(
        *this, label,
        fmt::format("<m:MoveItem><m:ToFolderId>{}</m:ToFolderId><m:ItemIds><t:ItemId Id=\"{}\"/>"
                    "</m:ItemIds></m:MoveItem>",
                    ews_adressbuch_element(ews_postfach_element(postfach_), ziel),
                    core::xml_maskieren(contact_id)));
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    auto id = ews_neue_item_id(*this, *antwort, "MoveItemResponseMessage", label);
    if (!id) return std::unexpected(backendfehler_protokoll(id.error().text));
    // An error although the contact has moved: there is no id to return, and repeating the call
    // with the old id would not help. The target book has to be loaded again to find the contact.
    if (!*id)
        return std::unexpected(backendfehler_protokoll(
            "Kontakt verschieben (MoveItem): Der Server hat den Zug bestaetigt, aber keine neue "
            "Kennung genannt — das tut er beim Zug ueber Postfachgrenzen. Die alte Kennung gilt "
            "nicht mehr; hole das Zieladressbuch neu ab."));
    return std::move(**id);
}

}  // namespace kelvo::ews
