/*
 * Holds the EWS requests and readers that calendar planning is built from: resolving a name,
 * fetching an appointment, checking a calendar, and picking times, ids and the planning mark out
 * of an item. Requests go out through one function. The appointment and calendar reads then have
 * the response message judged before they use its content. Failures come back as error values,
 * while "not there" is an empty optional where callers need to tell the two apart.
 */
#include "ews/backend/event_drag.hpp"

#include <fmt/format.h>

#include "core/docs.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/text.hpp"

namespace kelvo::ews {

namespace {

using core::BackendResult;

std::unexpected<core::BackendError> fehler(std::string_view text) {
    return std::unexpected(backendfehler_protokoll(text));
}

// Returns an owned string because callers pass temporaries, which a view would outlive.
std::string getrimmt(std::string_view t) { return std::string(core::utf8::trimmen(t)); }

}  // namespace

BackendResult<XmlElement> planung_ews_aufruf(const EwsAdapter& a, std::string_view label,
                                             std::string_view body) {
    return ews_aufruf(a, label, body);
}

// Only the value is escaped, so the name must be a fixed element name. "PrimarySmtpAddress" with
// "a&b@x" gives "<t:PrimarySmtpAddress>a&amp;b@x</t:PrimarySmtpAddress>".
std::string ews_t_element(std::string_view name, std::string_view wert) {
    return fmt::format("<t:{0}>{1}</t:{0}>", name, core::xml_maskieren(wert));
}

// An error means that the call failed; an empty optional means that it worked but gave no usable
// name for this address.
BackendResult<std::optional<std::string>> ews_namen_aufloesen(const EwsAdapter& a,
                                                              std::string_view adresse) {
    auto antwort = planung_ews_aufruf(
        a, "ResolveNames",
        "<m:ResolveNames ReturnFullContactData=\"true\" SearchScope=\"ActiveDirectory\">"
        "<m:UnresolvedEntry>" +
            core::xml_maskieren(adresse) + "</m:UnresolvedEntry></m:ResolveNames>");
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    for (const auto* r : ews_xml_elemente_sammeln(*antwort, "Resolution")) {
        const auto* mb = ews_xml_kind(*r, "Mailbox");
        if (!mb) continue;
        const auto mail = ews_xml_kindtext(*mb, "EmailAddress");
        // ResolveNames also returns near matches, so a hit counts only if its whole address is
        // equal, ignoring ASCII case. Otherwise the name of another person could be shown.
        if (!mail || mail->size() != adresse.size() ||
            !platform::gleich_ohne_ascii_gross(*mail, adresse))
            continue;
        if (const auto* k = ews_xml_kind(*r, "Contact")) {
            const auto vor = getrimmt(ews_xml_kindtext(*k, "GivenName").value_or(""));
            const auto nach = getrimmt(ews_xml_kindtext(*k, "Surname").value_or(""));
            // Both parts are needed. With only a surname the code falls back to the name of the
            // mailbox.
            if (!vor.empty() && !nach.empty()) return std::optional(vor + " " + nach);
        }
        const auto name = getrimmt(ews_xml_kindtext(*mb, "Name").value_or(""));
        // A name with "@" is most likely just the address again and helps nobody, so the search
        // goes on with the next hit.
        if (!name.empty() && name.find('@') == std::string::npos) return std::optional(name);
    }
    return std::optional<std::string>{};
}

// The returned pointer leads into antwort, which the caller must keep alive while using it.
BackendResult<const XmlElement*> planung_antwort_termin_lesen(const XmlElement& antwort,
                                                              std::string_view nachrichtname) {
    const auto* n = ews_xml_element_suchen(antwort, nachrichtname);
    if (!n)
        return fehler("Exchange hat den Vorgang nicht bestätigt. Bitte Kalender aktualisieren.");
    // Both fields must agree, so a response of class "Warning" is refused as well. The error text
    // is the server's message if there is one, else its code, else a fixed sentence.
    if (ews_xml_attribut(*n, "ResponseClass") == "Success" &&
        ews_xml_kindtext(*n, "ResponseCode") == "NoError")
        return n;
    if (auto t = ews_xml_kindtext(*n, "MessageText")) return fehler(*t);
    if (auto t = ews_xml_kindtext(*n, "ResponseCode")) return fehler(*t);
    return fehler("Exchange hat den Vorgang abgelehnt.");
}

// An empty optional stands for an appointment that is gone, so callers can tell this from a failed
// request. The planning mark is requested by name because EWS returns extended properties only on
// demand.
BackendResult<std::optional<XmlElement>> planung_termin_mit_marke_holen(const EwsAdapter& a,
                                                                        std::string_view item_id) {
    auto antwort = planung_ews_aufruf(
        a, "GetItem",
        fmt::format("<m:GetItem><m:ItemShape><t:BaseShape>AllProperties</t:BaseShape>"
                    "<t:AdditionalProperties><t:FieldURI FieldURI=\"item:ParentFolderId\"/>"
                    "<t:FieldURI FieldURI=\"item:EffectiveRights\"/><t:ExtendedFieldURI "
                    "PropertySetId=\"{}\" PropertyName=\"{}\" PropertyType=\"String\"/>"
                    "</t:AdditionalProperties></m:ItemShape><m:ItemIds><t:ItemId Id=\"{}\"/>"
                    "</m:ItemIds></m:GetItem>",
                    kPlanungsmarkeSatz, kPlanungsmarke, core::xml_maskieren(item_id)));
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    // This has to come before the general check, which would turn "ErrorItemNotFound" into a
    // protocol error.
    if (const auto* n = ews_xml_element_suchen(*antwort, "GetItemResponseMessage");
        n && ews_xml_kindtext(*n, "ResponseCode") == "ErrorItemNotFound")
        return std::optional<XmlElement>{};
    auto n = planung_antwort_termin_lesen(*antwort, "GetItemResponseMessage");
    if (!n) return std::unexpected(std::move(n.error()));
    const auto* item = ews_xml_element_suchen(**n, "CalendarItem");
    if (!item) return std::optional<XmlElement>{};
    // Copies the element, since item points into the answer that ends here.
    return std::optional(*item);
}

// Success means that the calendar was found and readable. The rights are returned inside the
// element but not judged here, so a caller that wants to write must look at EffectiveRights.
BackendResult<XmlElement> planung_kalender_pruefen(const EwsAdapter& a, std::string_view postfach) {
    auto antwort = planung_ews_aufruf(
        a, "GetFolder",
        "<m:GetFolder><m:FolderShape><t:BaseShape>IdOnly</t:BaseShape><t:AdditionalProperties>"
        "<t:FieldURI FieldURI=\"folder:EffectiveRights\"/></t:AdditionalProperties>"
        "</m:FolderShape><m:FolderIds><t:DistinguishedFolderId Id=\"calendar\">" +
            ews_postfach_element(postfach) +
            "</t:DistinguishedFolderId></m:FolderIds></m:GetFolder>");
    if (!antwort) return std::unexpected(std::move(antwort.error()));
    auto n = planung_antwort_termin_lesen(*antwort, "GetFolderResponseMessage");
    if (!n) return std::unexpected(std::move(n.error()));
    const auto* kalender = ews_xml_element_suchen(**n, "CalendarFolder");
    if (!kalender) return fehler("Kalender konnte nicht geprüft werden.");
    return *kalender;
}

BackendResult<Terminzeitraum> ews_termin_zeitraum_lesen(const XmlElement& item) {
    // A missing time and one that cannot be parsed both become an empty optional and lead to the
    // same error.
    const auto lesen = [&](std::string_view name) {
        auto t = ews_xml_kindtext(item, name);
        return t ? core::iso_zeit_zu_ms(*t) : std::nullopt;
    };
    const auto start = lesen("Start");
    if (!start) return fehler("Terminbeginn fehlt.");
    const auto ende = lesen("End");
    if (!ende) return fehler("Terminende fehlt.");
    return Terminzeitraum{*start, *ende};
}

BackendResult<ItemKennung> ews_item_id_lesen(const XmlElement& item) {
    const auto* k = ews_xml_kind(item, "ItemId");
    const auto id = k ? ews_xml_attribut(*k, "Id") : std::nullopt;
    if (!id || id->empty()) return fehler("Termin ohne Kennung.");
    // The change key is required like the id, because an update has to name the state it builds
    // on.
    const auto key = ews_xml_attribut(*k, "ChangeKey");
    if (!key || key->empty()) return fehler("Änderungsstand des Termins fehlt.");
    return ItemKennung{*id, *key};
}

// The view points into item and is valid only as long as the item is. An empty Value gives an
// empty view, which differs from no mark at all.
std::optional<std::string_view> planung_marke_lesen(const XmlElement& item) {
    for (const auto& k : item.kinder) {
        if (k.name != "ExtendedProperty") continue;
        const auto* uri = ews_xml_kind(k, "ExtendedFieldURI");
        if (!uri || ews_xml_attribut(*uri, "PropertyName") != kPlanungsmarke) continue;
        if (const auto* v = ews_xml_kind(k, "Value")) return std::string_view(v->text);
        // The first property with the right name decides; if it has no Value, later ones are not
        // searched.
        return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace kelvo::ews
