/*
 * Turns the text of one card into a contact and a contact back into card text, both by way of a
 * flat list of properties. Reading and updating share vcard_lesen, so a stored card that cannot be
 * read can be neither shown nor overwritten. Writing starts from the stored list, or from a fresh
 * one with its own UID, lays the contact's fields over it one property at a time and serialises
 * the list last. Nothing is kept between calls, but writing draws on the clock, and for a new card
 * on the random source too.
 */
#include "standards/formats/vcard.hpp"

#include "core/docs.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/text.hpp"
#include "platform/zufall.hpp"
#include "standards/formats/inhaltszeilen.hpp"
#include "standards/formats/werte.hpp"

namespace kelvo::formats {
namespace {

// The result points into p and is valid only while p and its parameters stay unchanged. A property
// without parameters and one lacking this name both give null, so callers check the pointer and
// then that the list is not empty.
const std::vector<std::string>* parameter(const Property& p, std::string_view name) {
    if (!p.params) return nullptr;
    for (const auto& [n, werte] : *p.params)
        if (n == name) return &werte;
    return nullptr;
}

// Each component is escaped before joining, so the semicolons added here are the only ones that
// separate; escaping the joined string would turn the separators into text.
std::string verbinden(const std::vector<std::string>& teile) {
    std::string aus;
    for (std::size_t i = 0; i < teile.size(); ++i) {
        if (i > 0) aus += ';';
        aus += textwert_maskieren(teile[i]);
    }
    return aus;
}

// The organisational units of an ORG value as shown after its name: ", " before each.
std::string einheiten_anzeige(const std::vector<std::string>& teile) {
    std::string aus;
    // Starts at 1 because component 0 is the organisation's name. Empty units are skipped:
    // "Firma", "", "Team" gives ", Team".
    for (std::size_t i = 1; i < teile.size(); ++i)
        if (!teile[i].empty()) aus += ", " + teile[i];
    return aus;
}

}  // namespace

core::BackendResult<std::vector<Property>> vcard_lesen(std::string_view text) {
    InhaltszeilenLeser leser(
        text, "VCARD", [](std::string_view, std::string_view) { return false; }, true);
    auto erste = leser.naechste();
    if (!erste) return std::unexpected(core::BackendError::protocol("Leere vCard."));
    if (!*erste) return std::unexpected(core::BackendError::protocol("vCard: " + erste->error()));
    // Anything after the first card refuses the text, even a second one that fails to parse, since
    // only the presence of a result is tested.
    if (leser.naechste())
        return std::unexpected(
            core::BackendError::protocol("Mehrere Kontakte in einer DAV-Ressource."));
    auto props = std::move((*erste)->properties);
    const Property* version = eigenschaft_finden(props, "VERSION");
    // A missing version is refused like an unknown one, and the comparison is exact.
    if (version == nullptr || !version->value ||
        (*version->value != "3.0" && *version->value != "4.0"))
        return std::unexpected(
            core::BackendError::unsupported("Das Adressbuch muss vCard 3.0 oder 4.0 liefern."));
    return props;
}

core::BackendResult<core::Contact> kontakt_aus_vcard(std::string_view text, std::string konto,
                                                     std::string adressbuch, std::string id) {
    auto props = vcard_lesen(text);
    if (!props) return std::unexpected(props.error());
    core::Contact k;
    k.id = std::move(id);
    k.account = std::move(konto);
    k.collection = std::move(adressbuch);
    if (const Property* fn = eigenschaft_finden(*props, "FN"); fn && fn->value)
        k.display_name = textwert_entmaskieren(*fn->value);
    for (const auto& p : *props) {
        if (!p.value) continue;
        const auto basis = basisname(p.name);
        if (basis == "EMAIL") {
            k.emails.push_back(textwert_entmaskieren(*p.value));
        } else if (basis == "TEL") {
            std::string_view v = *p.value;
            // A phone number given as a URI is shown without its scheme: "tel:+491234" becomes
            // "+491234". mehrfacheigenschaft_ersetzen puts the scheme back when it writes over
            // such a line.
            if (v.size() >= 4 && v.starts_with("tel:")) v.remove_prefix(4);
            k.phones.push_back(textwert_entmaskieren(v));
        }
    }
    if (const Property* org = eigenschaft_finden(*props, "ORG"); org && org->value) {
        const auto teile = strukturwert_teilen(*org->value);
        // "Firma;Vertrieb;Nord" is shown as "Firma, Vertrieb, Nord". kontakt_als_vcard cuts the
        // same suffix off again, so both must build it with einheiten_anzeige.
        k.organization = teile.front() + einheiten_anzeige(teile);
    }
    if (const Property* adr = eigenschaft_finden(*props, "ADR"); adr && adr->value) {
        const auto teile = strukturwert_teilen(*adr->value);
        core::Anschrift a;
        // Components 0 and 1, the post office box and the address extension, have no field in the
        // contact. A value with fewer than three components therefore holds no street or anything
        // later, and all fields stay empty.
        if (teile.size() >= 3) {
            const auto teil = [&](std::size_t i) {
                return i < teile.size() ? teile[i] : std::string();
            };
            a.strasse = teil(2);
            a.ort = teil(3);
            a.region = teil(4);
            a.plz = teil(5);
            a.land = teil(6);
        }
        const auto* typ = parameter(*adr, "TYPE");
        // Only the first TYPE value decides: "home" in any case is private, while "WORK,HOME" or
        // no TYPE at all counts as business.
        a.art = (typ && !typ->empty() && platform::gleich_ohne_ascii_gross(typ->front(), "home"))
                    ? core::Anschriftsart::privat
                    : core::Anschriftsart::geschaeftlich;
        k.address = core::anschrift_wenn_befuellt(std::move(a));
    }
    k.extensions["dav.raw"] = std::string(text);
    return k;
}

void mehrfacheigenschaft_ersetzen(std::vector<Property>& liste, std::string_view basis,
                                  const std::vector<std::string>& texte) {
    // Copied before the removal below, because names and parameters are still needed once the old
    // lines are gone.
    std::vector<Property> alt;
    for (const auto& p : liste)
        if (basisname(p.name) == basis) alt.push_back(p);
    eigenschaften_entfernen(liste, basis);
    for (std::size_t i = 0; i < texte.size(); ++i) {
        Property neu{std::string(basis), std::nullopt, std::nullopt};
        bool uri = false;
        // Old and new are matched by position, not by content. With two old lines and three texts,
        // the third gets the plain name and no parameters; with one text, the second old line
        // disappears.
        if (i < alt.size()) {
            neu.name = alt[i].name;
            neu.params = alt[i].params;
            const auto* value = parameter(alt[i], "VALUE");
            uri = (value && !value->empty() && value->front() == "uri") ||
                  (alt[i].value && alt[i].value->size() >= 4 && alt[i].value->starts_with("tel:"));
        }
        if (basis == "TEL" && uri) {
            std::string nummer;
            // The URI form is written without text escaping, so line breaks are dropped here; one
            // left in would end the content line early.
            for (const char c : texte[i])
                if (c != '\r' && c != '\n') nummer += c;
            neu.value = "tel:" + nummer;
        } else {
            neu.value = textwert_maskieren(texte[i]);
        }
        liste.push_back(std::move(neu));
    }
}

namespace {

// N of a new card from the display name: "Familienname, Vorname" as written,
// else the last word is the family name and the words before it the given
// names ("Claudia Meyer-Özdemir" gives "Meyer-Özdemir;Claudia;;;").
std::string name_aus_anzeige(std::string_view anzeige) {
    const std::string_view name = core::utf8::trimmen(anzeige);
    std::string_view familie = name;
    std::string_view vorname;
    // The first comma wins over any blank, so "Meyer, Anna Maria" gives "Meyer;Anna Maria;;;".
    if (const auto komma = name.find(','); komma != std::string_view::npos) {
        familie = core::utf8::trimmen(name.substr(0, komma));
        vorname = core::utf8::trimmen(name.substr(komma + 1));
    } else if (const auto blank = name.find_last_of(" \t"); blank != std::string_view::npos) {
        familie = name.substr(blank + 1);
        vorname = core::utf8::trimmen(name.substr(0, blank));
    }
    // A single word is taken as the family name, with the given name empty: "Cher" gives
    // "Cher;;;;".
    return textwert_maskieren(familie) + ";" + textwert_maskieren(vorname) + ";;;";
}

}  // namespace

core::BackendResult<std::string> kontakt_als_vcard(const core::Contact& kontakt,
                                                   std::optional<std::string_view> gespeichert) {
    std::vector<Property> props;
    if (gespeichert) {
        auto gelesen = vcard_lesen(*gespeichert);
        if (!gelesen) return std::unexpected(gelesen.error());
        props = std::move(*gelesen);
    } else {
        auto uuid = platform::uuid_v4();
        if (!uuid) return std::unexpected(core::BackendError::other(uuid.error().text()));
        // N is derived only for a new card. A stored card keeps its own N, even when the display
        // name, and with it FN, changes.
        props = {eigenschaft_neu("VERSION", "3.0"), eigenschaft_neu("UID", std::move(*uuid)),
                 eigenschaft_neu("N", name_aus_anzeige(kontakt.display_name))};
    }
    eigenschaft_setzen(props, "FN", textwert_maskieren(kontakt.display_name));

    // Starts with one empty component so that front() below is valid when the card has no ORG.
    std::vector<std::string> org{""};
    if (const Property* p = eigenschaft_finden(props, "ORG"); p && p->value)
        org = strukturwert_teilen(*p->value);
    // The units were shown after the name: an organisation that still ends so keeps them.
    std::string name = kontakt.organization.value_or("");
    // With "Firma;Vertrieb" stored, "Neu, Vertrieb" loses ", Vertrieb" and is written as
    // "Neu;Vertrieb"; without the cut the unit would appear twice at the next reading.
    if (const auto einheiten = einheiten_anzeige(org);
        !einheiten.empty() && name.size() > einheiten.size() && name.ends_with(einheiten))
        name.resize(name.size() - einheiten.size());
    org.front() = std::move(name);
    bool leer = true;
    for (const auto& t : org) leer = leer && t.empty();
    if (leer)
        eigenschaften_entfernen(props, "ORG");
    else
        eigenschaft_setzen(props, "ORG", verbinden(org));

    mehrfacheigenschaft_ersetzen(props, "EMAIL", kontakt.emails);
    mehrfacheigenschaft_ersetzen(props, "TEL", kontakt.phones);

    // Looked up only after the EMAIL and TEL lines are replaced, since those calls change the
    // vector and would invalidate the iterator. Just the first ADR is edited or erased; further
    // ones stay.
    auto adr = std::find_if(props.begin(), props.end(),
                            [](const Property& p) { return basisname(p.name) == "ADR"; });
    if (!kontakt.address) {
        if (adr != props.end()) props.erase(adr);
    } else {
        const auto& a = *kontakt.address;
        std::vector<std::string> alt;
        if (adr != props.end() && adr->value) alt = strukturwert_teilen(*adr->value);
        const auto teil = [&](std::size_t i) { return i < alt.size() ? alt[i] : std::string(); };
        // The two components the contact cannot hold are carried over from the stored value, or
        // left empty for a new address.
        const auto wert = verbinden({teil(0), teil(1), a.strasse, a.ort, a.region, a.plz, a.land});
        if (adr != props.end()) {
            // Only the value changes; the line keeps its name and parameters, TYPE included.
            adr->value = wert;
        } else {
            props.push_back(
                Property{"ADR",
                         std::vector<Parameter>{
                             {"TYPE", {a.art == core::Anschriftsart::privat ? "HOME" : "WORK"}}},
                         wert});
        }
    }
    auto jetzt = core::kompakte_utc_zeit(core::jetzt_ms());
    if (!jetzt) return std::unexpected(core::BackendError::other("Ungültiger Zeitpunkt."));
    eigenschaft_setzen(props, "REV", std::move(*jetzt));

    std::string aus;
    if (auto ok = komponente_schreiben(aus, Komponente{"VCARD", std::move(props), {}}); !ok)
        return std::unexpected(ok.error());
    return aus;
}

}  // namespace kelvo::formats
