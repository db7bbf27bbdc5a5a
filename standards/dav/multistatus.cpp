/*
 * Parses a multistatus document with pugixml and builds one entry from each response element, with
 * the mode deciding whether calendar or address book properties count. pugixml does not resolve
 * namespaces, so the helpers do, and elements are matched by namespace URI and local name,
 * whatever prefix the server chose. A failed resource, a missing href or an unreadable property
 * group discards the whole answer, so a caller cannot take a partial list for a complete one.
 */
#include "standards/dav/multistatus.hpp"

#include <pugixml.hpp>

#include <charconv>

#include "core/utf8.hpp"
#include "platform/text.hpp"

namespace kelvo::dav {
namespace {

constexpr std::string_view kDav = "DAV:";
constexpr std::string_view kCalDav = "urn:ietf:params:xml:ns:caldav";
constexpr std::string_view kCardDav = "urn:ietf:params:xml:ns:carddav";

// The namespace URI of an element: its prefix (or the default) bound by the nearest xmlns.
std::string_view namensraum(pugi::xml_node e) {
    const std::string_view name = e.name();
    const auto doppelpunkt = name.find(':');
    // For "d:href" the attribute looked up is "xmlns:d", for a plain "href" it is "xmlns". The
    // walk starts at the element itself, which may declare its own prefix.
    std::string attribut = "xmlns";
    if (doppelpunkt != std::string_view::npos)
        attribut += ":" + std::string(name.substr(0, doppelpunkt));
    for (auto n = e; n; n = n.parent()) {
        // The document node ends the walk. An unbound prefix then yields an empty namespace, which
        // equals none of the constants above.
        if (n.type() != pugi::node_element) break;
        if (const auto a = n.attribute(attribut.c_str())) return a.value();
    }
    return {};
}

std::string_view lokal(pugi::xml_node e) {
    const std::string_view name = e.name();
    const auto doppelpunkt = name.find(':');
    return doppelpunkt == std::string_view::npos ? name : name.substr(doppelpunkt + 1);
}

bool ist(pugi::xml_node e, std::string_view ns, std::string_view name) {
    return e.type() == pugi::node_element && lokal(e) == name && namensraum(e) == ns;
}

// Without a match the result is a null node, which pugixml lets callers test or iterate like an
// element with no children.
pugi::xml_node erstes_kind(pugi::xml_node e, std::string_view ns, std::string_view name) {
    for (auto k : e.children())
        if (ist(k, ns, name)) return k;
    return {};
}

// None for an empty element or one that begins with a child element. The parse options drop text
// made only of white space, so that counts as empty too.
std::optional<std::string> text(pugi::xml_node e) {
    const auto k = e.first_child();
    if (k && (k.type() == pugi::node_pcdata || k.type() == pugi::node_cdata))
        return std::string(k.value());
    return std::nullopt;
}

std::optional<std::string> href_text(pugi::xml_node e) {
    const auto h = erstes_kind(e, kDav, "href");
    return h ? text(h) : std::nullopt;
}

core::BackendError fehler(std::string text) {
    return core::BackendError::protocol(std::move(text));
}

}  // namespace

// For "HTTP/1.1 200 OK" the loop stops once "HTTP/1.1" and "200" are collected, so the reason
// phrase does not matter. The callers treat 0 differently: on a whole response it is let through,
// on a property group it is an error.
std::uint16_t dav_status_lesen(std::string_view zeile) {
    // Pieces split at Unicode white space; the second is the code.
    std::vector<std::string_view> teile;
    std::size_t pos = 0;
    std::size_t anfang = std::string_view::npos;
    while (pos < zeile.size() && teile.size() < 2) {
        const auto vor = pos;
        const char32_t c = core::utf8::naechstes(zeile, pos);
        if (platform::ist_leerraum(c)) {
            if (anfang != std::string_view::npos)
                teile.push_back(zeile.substr(anfang, vor - anfang));
            anfang = std::string_view::npos;
        } else if (anfang == std::string_view::npos) {
            anfang = vor;
        }
    }
    // A line that ends with its code, such as "HTTP/1.1 200", has no white space after it to close
    // the last piece.
    if (anfang != std::string_view::npos && teile.size() < 2) teile.push_back(zeile.substr(anfang));
    if (teile.size() < 2) return 0;
    std::string_view code = teile[1];
    if (code.starts_with('+')) code.remove_prefix(1);
    if (code.empty() || code.find_first_not_of("0123456789") != std::string_view::npos) return 0;
    std::uint32_t wert = 0;
    const auto [ende, ec] = std::from_chars(code.data(), code.data() + code.size(), wert);
    // from_chars reports a number too large for 32 bits through ec. The second test catches the
    // rest: 70000 would otherwise be cut to 4464 by the cast.
    if (ec != std::errc() || wert > 65535) return 0;
    return static_cast<std::uint16_t>(wert);
}

core::BackendResult<std::vector<MultistatusEintrag>> dav_multistatus_lesen(std::string_view eingabe,
                                                                           DavArt modus) {
    pugi::xml_document doc;
    // The doctype is parsed so that it can be refused: no entity of a server's DTD is expanded.
    const auto ergebnis =
        doc.load_buffer(eingabe.data(), eingabe.size(), pugi::parse_default | pugi::parse_doctype,
                        pugi::encoding_utf8);
    if (!ergebnis) return std::unexpected(fehler("DAV-Antwort ist kein gültiges XML."));
    for (auto k : doc.children())
        if (k.type() == pugi::node_doctype)
            return std::unexpected(fehler("DAV-Antwort ist kein gültiges XML."));
    const auto wurzel = doc.document_element();
    if (!ist(wurzel, kDav, "multistatus")) return std::unexpected(fehler("DAV-Multistatus fehlt."));

    const bool kalender = modus == DavArt::kalender;
    const std::string_view eigen_ns = kalender ? kCalDav : kCardDav;
    std::vector<MultistatusEintrag> liste;
    for (auto antwort : wurzel.children()) {
        if (!ist(antwort, kDav, "response")) continue;
        // The status of a whole resource is optional. A missing or unreadable one does not end the
        // reading, but a code from 400 up does, even if the other resources are fine.
        if (const auto s = erstes_kind(antwort, kDav, "status")) {
            if (const auto t = text(s)) {
                const auto code = dav_status_lesen(*t);
                if (code > 399)
                    return std::unexpected(fehler("DAV meldet einen unvollständigen Bestand (" +
                                                  std::to_string(code) + ")."));
            }
        }
        auto href = href_text(antwort);
        if (!href) return std::unexpected(fehler("DAV-Ressourcenadresse fehlt."));
        MultistatusEintrag e;
        e.href = std::move(*href);
        for (auto gruppe : antwort.children()) {
            if (!ist(gruppe, kDav, "propstat")) continue;
            // Starts at 0 so that a group without a readable status fails the range test below.
            std::uint16_t code = 0;
            if (const auto s = erstes_kind(gruppe, kDav, "status"))
                if (const auto t = text(s)) code = dav_status_lesen(*t);
            // The server lacks these properties, which is normal because discovery asks for those
            // of both services at once. The fields keep their defaults.
            if (code == 404) continue;
            if (code < 200 || code > 299)
                return std::unexpected(
                    fehler("DAV meldet unlesbare Eigenschaften (" + std::to_string(code) + ")."));
            // A group without a prop element gives a null node, and the loop does nothing.
            const auto prop = erstes_kind(gruppe, kDav, "prop");
            for (auto p : prop.children()) {
                if (p.type() != pugi::node_element) continue;
                const auto ns = namensraum(p);
                const auto name = lokal(p);
                if (ns == kDav) {
                    if (name == "getetag") {
                        // An element without text is stored as an empty string, so it stays
                        // distinct from a property that was not sent. An empty ETag later fails
                        // the strength test.
                        e.etag = text(p).value_or("");
                    } else if (name == "displayname") {
                        e.anzeigename = text(p).value_or("");
                    } else if (name == "resourcetype") {
                        // Here empty() asks whether the node was found, not whether it has
                        // content: a bare "<c:calendar/>" inside the resource type is enough in
                        // calendar mode.
                        e.ist_sammlung =
                            !erstes_kind(p, eigen_ns, kalender ? "calendar" : "addressbook")
                                 .empty();
                    } else if (name == "current-user-principal") {
                        e.prinzipal = href_text(p);
                    }
                } else if (ns == eigen_ns) {
                    if (name == (kalender ? "calendar-data" : "address-data")) {
                        e.daten = text(p).value_or("");
                    } else if (name == (kalender ? "calendar-home-set" : "addressbook-home-set")) {
                        e.heimat = href_text(p);
                    } else if (!kalender && name == "supported-address-data") {
                        // Both attributes must match exactly. pugixml gives an empty value for a
                        // missing one, so a type without a version does not count; one matching
                        // type among several is enough.
                        for (auto typ : p.children())
                            if (ist(typ, kCardDav, "address-data-type") &&
                                std::string_view(typ.attribute("content-type").value()) ==
                                    "text/vcard" &&
                                std::string_view(typ.attribute("version").value()) == "4.0")
                                e.vcard4 = true;
                    }
                }
            }
        }
        liste.push_back(std::move(e));
    }
    return liste;
}

}  // namespace kelvo::dav
