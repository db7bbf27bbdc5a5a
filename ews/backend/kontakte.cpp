// Address books of one mailbox: the contacts of one book (IdOnly pages,
// then GetItem in batches of 20, complete or not at all), the list of
// books, and the contact model with its dictionaries.

#include <algorithm>
#include <unordered_set>

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "ews/backend.hpp"
#include "platform/text.hpp"

namespace kelvo::ews {

namespace {

using core::BackendError;
using core::BackendResult;

constexpr std::size_t kGrenze = 100'000;

constexpr std::string_view kMailSchluessel[] = {"EmailAddress1", "EmailAddress2", "EmailAddress3"};
constexpr std::string_view kTelefonSchluessel[] = {"BusinessPhone", "MobilePhone", "HomePhone"};
constexpr std::string_view kAnschriftSchluessel[] = {"Business", "Home", "Other"};

std::string getrimmt(std::string_view t) { return std::string(core::utf8::trimmen(t)); }

void einmal_anhaengen(std::vector<std::string>& liste, std::string text) {
    if (std::find(liste.begin(), liste.end(), text) == liste.end())
        liste.push_back(std::move(text));
}

std::string finditem_body(std::string_view buch, std::size_t offset) {
    return fmt::format(
        "<m:FindItem Traversal=\"Shallow\"><m:ItemShape><t:BaseShape>IdOnly</t:BaseShape>"
        "</m:ItemShape><m:IndexedPageItemView MaxEntriesReturned=\"512\" Offset=\"{}\" "
        "BasePoint=\"Beginning\"/><m:ParentFolderIds>{}</m:ParentFolderIds></m:FindItem>",
        offset, buch);
}

}  // namespace

std::vector<const XmlElement*> ews_eintraege_sortiert(
    const XmlElement& item, std::string_view woerterbuch,
    std::span<const std::string_view> schluessel) {
    std::vector<const XmlElement*> aus;
    const auto* w = ews_xml_kind(item, woerterbuch);
    if (!w) return aus;
    for (const auto& k : w->kinder)
        if (k.name == "Entry") aus.push_back(&k);
    std::stable_sort(aus.begin(), aus.end(), [&](const XmlElement* x, const XmlElement* y) {
        return ews_xml_reihenfolge_nach_schluessel(schluessel, *x, *y);
    });
    return aus;
}

std::string ews_adressbuch_element(std::string_view postfach_element,
                                   std::string_view adressbuch_id) {
    if (!adressbuch_id.empty())
        return "<t:FolderId Id=\"" + ews_xml_maskieren(adressbuch_id) + "\"/>";
    return "<t:DistinguishedFolderId Id=\"contacts\">" + std::string(postfach_element) +
           "</t:DistinguishedFolderId>";
}

std::optional<core::Contact> ews_kontakt_lesen(const EwsAdapter& a, const XmlElement& item,
                                               std::string_view ersatz_sammlung) {
    auto id = ews_kind_id(item, "ItemId");
    if (!id) return std::nullopt;
    core::Contact c;
    for (const auto* e : ews_eintraege_sortiert(item, "EmailAddresses", kMailSchluessel)) {
        if (auto rt = ews_xml_attribut(*e, "RoutingType");
            rt && !(rt->size() == 4 && platform::gleich_ohne_ascii_gross(*rt, "smtp")))
            continue;
        einmal_anhaengen(c.emails, getrimmt(e->text));
    }
    for (const auto* e : ews_eintraege_sortiert(item, "PhoneNumbers", kTelefonSchluessel)) {
        const auto key = ews_xml_attribut(*e, "Key");
        if (!key || std::find(std::begin(kTelefonSchluessel), std::end(kTelefonSchluessel), *key) ==
                        std::end(kTelefonSchluessel))
            continue;
        einmal_anhaengen(c.phones, getrimmt(e->text));
    }
    const auto firma = getrimmt(ews_xml_kindtext(item, "CompanyName").value_or(""));
    if (!firma.empty()) c.organization = firma;
    c.display_name = getrimmt(ews_xml_kindtext(item, "DisplayName").value_or(""));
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
        c.extensions["ews.anzeigename.behelf"] = c.display_name;
    }
    if (const auto* anschriften = ews_xml_kind(item, "PhysicalAddresses")) {
        static constexpr core::Anschriftsart arten[] = {core::Anschriftsart::geschaeftlich,
                                                        core::Anschriftsart::privat,
                                                        core::Anschriftsart::sonstige};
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
                    c.extensions["ews.anschrift.fach"] = std::string(kAnschriftSchluessel[i]);
                }
                break;
            }
        }
    }
    c.id = std::move(*id);
    c.account = a.postfach();
    c.collection = ews_kind_id(item, "ParentFolderId").value_or(std::string(ersatz_sammlung));
    return c;
}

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
                ++n;
                if (k.name != "Contact") continue;
                if (auto id = ews_kind_id(k, "ItemId")) ids.push_back(std::move(*id));
            }
        }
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
            if (k.name != "Contact") return;
            if (auto c = ews_kontakt_lesen(a, k, adressbuch_id)) kontakte.push_back(std::move(*c));
        });
    if (!r) return std::unexpected(std::move(r.error()));
    // A caller replaces its stored contacts with this list: never hand on a partial one.
    const std::unordered_set<std::string> gelistet(ids.begin(), ids.end());
    std::unordered_set<std::string> gelesen;
    for (const auto& c : kontakte) gelesen.insert(c.id);
    if (kontakte.size() != ids.size() || gelesen != gelistet)
        return std::unexpected(backendfehler_protokoll(
            "Kontaktabruf unvollständig; vorhandene Kontakte bleiben erhalten"));
    return kontakte;
}

BackendResult<std::vector<core::Contact>> EwsAdapter::list_contacts() {
    return ews_kontakte_laden(*this, "");
}

BackendResult<std::vector<core::Contact>> EwsAdapter::list_contacts_in(
    std::string_view address_book_id) {
    return ews_kontakte_laden(*this, address_book_id);
}

BackendResult<std::vector<core::PimOrdner>> EwsAdapter::list_contact_folders() {
    auto standard = ews_standardordner_holen(*this, "contacts", "Standardadressbuch (GetFolder)");
    if (!standard) return std::unexpected(std::move(standard.error()));
    std::vector<core::PimOrdner> liste;
    auto r = ews_ordnerbaum_durchgehen(
        *this, "Kontaktordner (FindFolder)", "<t:FieldURI FieldURI=\"folder:FolderClass\"/>",
        [&](const XmlElement& k) {
            if (k.name != "ContactsFolder") return;
            auto id = ews_kind_id(k, "FolderId");
            if (!id || ews_ordner_versteckt(k)) return;
            if (auto klasse = ews_xml_kindtext(k, "FolderClass");
                klasse && !klasse->empty() && !klasse->starts_with("IPF.Contact"))
                return;
            core::PimOrdner o;
            o.id = *id;
            o.account = postfach_;
            o.name = ews_xml_kindtext(k, "DisplayName").value_or(*id);
            o.standard = *id == *standard;
            liste.push_back(std::move(o));
        });
    if (!r) return std::unexpected(std::move(r.error()));
    return liste;
}

}  // namespace kelvo::ews
