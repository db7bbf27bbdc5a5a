// Contacts in the Graph model, and the members a copy may take over.

#include <algorithm>
#include <array>

#include "core/json_felder.hpp"
#include "graph/modell/felder.hpp"

namespace kelvo::graph {

using namespace felder;

namespace {

// The string elements of an array that are not blank, untrimmed.
std::vector<std::string> nicht_leere_texte(const json& o, std::string_view name) {
    std::vector<std::string> aus;
    const json* liste = core::json::feld(o, name);
    if (liste == nullptr || !liste->is_array()) return aus;
    for (const auto& e : *liste)
        if (e.is_string() && !leer(e.get_ref<const std::string&>()))
            aus.push_back(e.get<std::string>());
    return aus;
}

// Packs a list into one extension string; teilen takes it apart again when the contact is written.
std::string verbinden(const std::vector<std::string>& teile) {
    std::string aus;
    for (const auto& t : teile) {
        if (!aus.empty()) aus += ';';
        aus += t;
    }
    return aus;
}

// A missing key gives an empty list, but a present empty value gives one empty string, and empty
// parts between semicolons are kept.
std::vector<std::string> teilen(const core::Extensions& x, std::string_view schluessel) {
    std::vector<std::string> aus;
    const auto it = x.find(std::string(schluessel));
    if (it == x.end()) return aus;
    std::string_view rest = it->second;
    for (;;) {
        const auto p = rest.find(';');
        aus.emplace_back(rest.substr(0, p));
        if (p == std::string_view::npos) break;
        rest.remove_prefix(p + 1);
    }
    return aus;
}

bool enthalten(const std::vector<std::string>& liste, const std::string& t) {
    return std::find(liste.begin(), liste.end(), t) != liste.end();
}

// The order is the reading priority: the first address with content wins. Writing searches the
// same table by kind.
constexpr std::array<std::pair<std::string_view, core::Anschriftsart>, 3> kAnschriften{
    {{"businessAddress", core::Anschriftsart::geschaeftlich},
     {"homeAddress", core::Anschriftsart::privat},
     {"otherAddress", core::Anschriftsart::sonstige}}};

}  // namespace

// Flattens Graph's separate phone and address members into the model's single phone list and
// single address. What the flattening loses goes into extensions, which graph_contact_write uses
// to put the values back where they came from. Only a missing id rejects the contact.
std::optional<core::Contact> graph_contact_model(const json& c, std::string_view konto,
                                                 std::string_view buch) {
    auto id = core::json::textkopie(c, "id");
    if (!id) return std::nullopt;
    core::Contact k;
    k.id = std::move(*id);
    if (const json* mails = core::json::feld(c, "emailAddresses");
        mails != nullptr && mails->is_array())
        for (const auto& m : *mails)
            if (auto a = core::json::textkopie(m, "address"); a && !leer(*a))
                k.emails.push_back(std::move(*a));
    // The phone list below does not say which member a number came from, so each origin is
    // recorded here under its own key.
    const auto geschaeftlich = nicht_leere_texte(c, "businessPhones");
    if (!geschaeftlich.empty())
        k.extensions["graph.rufnummern.geschaeftlich"] = verbinden(geschaeftlich);
    const auto mobil = core::json::textkopie(c, "mobilePhone");
    if (mobil && !leer(*mobil)) k.extensions["graph.rufnummer.mobil"] = *mobil;
    const auto privat = nicht_leere_texte(c, "homePhones");
    if (!privat.empty()) k.extensions["graph.rufnummern.privat"] = verbinden(privat);

    if (auto name = core::json::textkopie(c, "displayName"); name && !leer(*name)) {
        k.display_name = std::move(*name);
    } else {
        // Without a display name, one is built from given name and surname, else from the first
        // e-mail address, which is why the addresses are read earlier.
        std::string behelf;
        for (const std::string_view teil : {"givenName", "surname"}) {
            auto t = core::json::textkopie(c, teil);
            if (!t || leer(*t)) continue;
            if (!behelf.empty()) behelf += ' ';
            behelf += *t;
        }
        if (behelf.empty() && !k.emails.empty()) behelf = k.emails.front();
        if (!behelf.empty()) {
            k.display_name = behelf;
            // Marks the name as made up, so that writing can tell it from one the user entered.
            // The copy into display_name must come before this move.
            k.extensions["graph.anzeigename.behelf"] = std::move(behelf);
        }
    }
    for (const auto& [glied_name, art] : kAnschriften) {
        const json* a = core::json::feld(c, glied_name);
        if (a == nullptr || !a->is_object()) continue;
        const auto feld = [&](std::string_view n) {
            return std::string(core::utf8::trimmen(core::json::textkopie(*a, n).value_or("")));
        };
        core::Anschrift anschrift{art,          feld("street"), feld("postalCode"),
                                  feld("city"), feld("state"),  feld("countryOrRegion")};
        // An address whose fields are all blank after trimming does not count, and the next kind
        // gets its turn.
        if (anschrift.ist_leer()) continue;
        k.address = std::move(anschrift);
        // Kept so that a later removal of the address clears the member it was read from.
        k.extensions["graph.anschrift.fach"] = std::string(glied_name);
        break;
    }
    // Order is business, mobile, private. The loop below drops blanks and repeats, so a number
    // listed as both business and mobile appears once.
    std::vector<std::string> alle = geschaeftlich;
    if (mobil) alle.push_back(*mobil);
    alle.insert(alle.end(), privat.begin(), privat.end());
    for (auto& nummer : alle)
        if (!leer(nummer) && !enthalten(k.phones, nummer)) k.phones.push_back(std::move(nummer));
    if (auto firma = core::json::textkopie(c, "companyName"); firma && !leer(*firma))
        k.organization = std::move(firma);
    k.account = std::string(konto);
    k.collection = std::string(buch);
    return k;
}

// Rebuilds Graph's members from the current phone list; the extensions only say where a number
// belongs, so a number no longer in the list is not written again.
ojson graph_contact_write(const core::Contact& c) {
    std::optional<std::string> mobil;
    if (const auto it = c.extensions.find("graph.rufnummer.mobil");
        it != c.extensions.end() && enthalten(c.phones, it->second))
        mobil = it->second;
    const auto privat_liste = teilen(c.extensions, "graph.rufnummern.privat");
    const auto geschaeftlich_liste = teilen(c.extensions, "graph.rufnummern.geschaeftlich");
    std::vector<std::string> privat, geschaeftlich;
    // Private numbers are settled first because the business loop asks for them.
    for (const auto& n : c.phones)
        if (enthalten(privat_liste, n)) privat.push_back(n);
    for (const auto& n : c.phones)
        if (enthalten(geschaeftlich_liste, n) || (n != mobil && !enthalten(privat, n)))
            geschaeftlich.push_back(n);

    std::optional<std::string> name{std::string(core::utf8::trimmen(c.display_name))};
    if (name->empty()) name.reset();
    if (const auto it = c.extensions.find("graph.anzeigename.behelf");
        name && it != c.extensions.end() && core::utf8::trimmen(it->second) == *name)
        name.reset();

    ojson aus = ojson::object();
    ojson mails = ojson::array();
    for (const auto& m : c.emails) {
        ojson e = ojson::object();
        e["address"] = m;
        if (name) e["name"] = *name;
        mails.push_back(std::move(e));
    }
    aus["emailAddresses"] = std::move(mails);
    aus["businessPhones"] = geschaeftlich;
    // Null rather than left out, so that a removed mobile number is cleared.
    aus["mobilePhone"] = mobil ? ojson(*mobil) : ojson(nullptr);
    aus["homePhones"] = privat;
    aus["companyName"] = c.organization.value_or("");
    if (c.address && !c.address->ist_leer()) {
        // Business is the target for a kind the table does not list.
        std::string_view ziel = "businessAddress";
        for (const auto& [glied_name, art] : kAnschriften)
            if (art == c.address->art) ziel = glied_name;
        const auto t = [](const std::string& s) { return std::string(core::utf8::trimmen(s)); };
        ojson a = ojson::object();
        a["street"] = t(c.address->strasse);
        a["postalCode"] = t(c.address->plz);
        a["city"] = t(c.address->ort);
        a["state"] = t(c.address->region);
        a["countryOrRegion"] = t(c.address->land);
        aus[std::string(ziel)] = std::move(a);
    } else {
        // With no address left, the member it was read from is set to null. Without a recorded
        // origin, or with any other value, that is businessAddress.
        const auto it = c.extensions.find("graph.anschrift.fach");
        const std::string fach = it == c.extensions.end() ? std::string() : it->second;
        aus[fach == "otherAddress" || fach == "homeAddress" ? fach
                                                            : std::string("businessAddress")] =
            nullptr;
    }
    if (name) aus["displayName"] = *name;
    return aus;
}

// Names are compared whole and case-sensitively; the listed ones are set by the service for each
// object, so a copy must not bring them along.
bool graph_copyable_key(std::string_view name) {
    if (name.starts_with('@')) return false;
    for (const std::string_view n :
         {"id", "changeKey", "parentFolderId", "createdDateTime", "lastModifiedDateTime"})
        if (name == n) return false;
    return true;
}

}  // namespace kelvo::graph
