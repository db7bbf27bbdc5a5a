/*
 * Builds the planning view's calendar list from the local store: the Exchange accounts' mailboxes,
 * the mailboxes shared with them, then the calendars added by hand. The first entry with an id
 * wins, and afterwards each entry gets the best display name that the store knows. The id made
 * from account and mailbox ties everything together, as it removes duplicates, keys the names
 * cache and finds a calendar again. The list is not cached, so every call reads the store anew.
 */
#include "app/planung/kalender.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/konten/konto_sicht.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "app/planung/speicher.hpp"
#include "core/utf8.hpp"
#include "store/mail/adressen.hpp"
#include "store/pim/kontakte.hpp"

namespace kelvo::app {

namespace {

struct Kalenderliste {
    std::vector<Planungskalender> calendars;
    static constexpr auto json_fields() {
        namespace json = core::json;
        return json::record("Kalenderliste", json::field("calendars", &Kalenderliste::calendars));
    }
};

// The defaults of coverage and liveChecked are the values sent, since the list is built by setting
// calendars alone.
struct Arbeitsbereichliste {
    std::vector<Planungskalender> calendars;
    std::string coverage = "configured_ews_calendars";
    bool liveChecked = false;  // built from local data alone
    static constexpr auto json_fields() {
        namespace json = core::json;
        using T = Arbeitsbereichliste;
        return json::record("Arbeitsbereichliste", json::field("calendars", &T::calendars),
                            json::field("coverage", &T::coverage),
                            json::field("liveChecked", &T::liveChecked));
    }
};

// Strips any number of quotes from each end on its own, so an unpaired one goes too; quotes inside
// the text stay.
std::string_view ohne_anfuehrungszeichen(std::string_view t) {
    while (!t.empty() && t.front() == '"') t.remove_prefix(1);
    while (!t.empty() && t.back() == '"') t.remove_suffix(1);
    return t;
}

// Keeps the first entry with an id and drops later ones, so the order of the calls decides which
// name and removable flag survive.
void anhaengen(std::vector<Planungskalender>& liste, Planungskalender k) {
    if (!planning_kalender_nach_id(liste, k.id)) liste.push_back(std::move(k));
}

}  // namespace

// Quoting both parts keeps pairs apart that hold quotes or commas themselves. The names cache is
// keyed by this text, so another format would leave the stored names unmatched.
std::string planungskalender_id(std::string_view parent, std::string_view address) {
    return "[" + core::json::quote(parent) + "," + core::json::quote(address) + "]";
}

// The name is taken over as it is; planning_kalender_laden cleans it later. A calendar counts as
// shared when the two addresses differ in any byte, letter case included.
Planungskalender planungskalender_bilden(const Subscription& s, bool removable) {
    return {planungskalender_id(s.parent, s.address),
            s.parent,
            s.address,
            s.name,
            s.parent != s.address,
            removable};
}

nlohmann::json planungskalender_json(const Planungskalender& k) { return core::json::to_value(k); }

std::optional<std::string> planungsname_bereinigen(std::string_view text) {
    // Trimmed twice, because blanks can also stand inside the quotes: "" Müller, Anna " first
    // loses its quotes, then the blanks behind them.
    const auto rest = core::utf8::trimmen(ohne_anfuehrungszeichen(core::utf8::trimmen(text)));
    // An address is no display name; returning none lets the caller try its next source.
    if (rest.empty() || rest.find('@') != std::string_view::npos) return std::nullopt;
    const auto komma = rest.find(',');
    // Only a single comma is read as "Family, First": "Müller, Anna" becomes "Anna Müller", while
    // "Müller, Anna, Dr." stays as it is.
    if (komma != std::string_view::npos && rest.find(',', komma + 1) == std::string_view::npos) {
        const auto familie = core::utf8::trimmen(rest.substr(0, komma));
        const auto vorname = core::utf8::trimmen(rest.substr(komma + 1));
        // With one side empty, as in "Müller,", the text is returned unturned.
        if (!familie.empty() && !vorname.empty()) return fmt::format("{} {}", vorname, familie);
    }
    return std::string(rest);
}

// A missing key, a value that is no string, a blank string and arguments that are no object all
// give the same message.
std::expected<std::string, std::string> pflichtfeld_text(const nlohmann::json& argumente,
                                                         std::string_view key) {
    if (argumente.is_object()) {
        const auto w = argumente.find(key);
        if (w != argumente.end() && w->is_string()) {
            const auto& text = w->get_ref<const std::string&>();
            if (!core::utf8::ist_leer(text)) return text;
        }
    }
    return std::unexpected(fmt::format("Das Feld „{}“ fehlt.", key));
}

std::expected<std::vector<Subscription>, std::string> planning_abonnements_laden(store::Store& db) {
    auto text = store::store_get_meta(db, kPlanungKalenderSchluessel);
    if (!text) return std::unexpected(store::store_fehler_text(text.error()));
    if (!*text) return std::vector<Subscription>{};
    auto liste = core::json::from_json<std::vector<Subscription>>(**text);
    // Unreadable text is an error and not an empty list: adding and removing write the loaded list
    // back, so an empty one would wipe the stored calendars.
    if (!liste)
        return std::unexpected(std::string("Die gespeicherten Planungskalender sind unlesbar."));
    return std::move(*liste);
}

std::string planning_abonnements_text(const std::vector<Subscription>& liste) {
    return core::json::to_json(liste);
}

std::expected<std::map<std::string, std::string>, std::string> planning_namen_laden(
    store::Store& db) {
    auto text = store::store_get_meta(db, kPlanungNamenSchluessel);
    if (!text) return std::unexpected(store::store_fehler_text(text.error()));
    if (!*text) return std::map<std::string, std::string>{};
    auto namen = core::json::from_json<std::map<std::string, std::string>>(**text);
    // Unlike the added calendars, unreadable names are dropped without an error; the view then
    // falls back to its other name sources. A failed store read is still reported above.
    return namen ? std::move(*namen) : std::map<std::string, std::string>{};
}

std::expected<void, std::string> planning_name_merken(store::Store& db,
                                                      std::string_view kalender_id,
                                                      std::string_view name) {
    // The whole map is loaded, changed and written back, so the lock must cover all of it, or a
    // name noted at the same time could be lost.
    auto sperre = planungsspeicher_sperre().sperren();
    if (!sperre) return std::unexpected(std::string(kPlanungsspeicherWeg));
    auto namen = planning_namen_laden(db);
    if (!namen) return std::unexpected(std::move(namen.error()));
    (*namen)[std::string(kalender_id)] = std::string(name);
    if (auto r = store::store_set_meta(db, kPlanungNamenSchluessel, core::json::to_json(*namen));
        !r)
        return std::unexpected(store::store_fehler_text(r.error()));
    return {};
}

std::expected<std::vector<GemerktesPostfach>, std::string> planning_konten_laden(
    const std::filesystem::path& datenordner) {
    auto db = store::store_open_in_data_dir(datenordner);
    if (!db) return std::unexpected(db.error().text());
    return planning_konten_laden(*db);
}

std::expected<std::vector<GemerktesPostfach>, std::string> planning_konten_laden(store::Store& db) {
    auto haupt = gemerktes_postfach_laden(db);
    if (!haupt) return std::unexpected(appfehler_text(haupt.error()));
    auto hauptkonto = hauptkonto_text(db);
    if (!hauptkonto) return std::unexpected(hauptkonto.error().text());
    // Each account on its own: one unreadable account of another kind must not stop the view.
    auto andere = konten_einzeln_laden(db, hauptkonto->value_or(""));
    if (!andere) return std::unexpected(appfehler_text(andere.error()));
    std::vector<GemerktesPostfach> aus;
    // An empty entry stands for an account that could not be read; it is left out and the rest go
    // on.
    for (auto& k : *andere)
        if (k) aus.push_back(std::move(*k));
    // The main mailbox goes last, so its calendars follow those of the other accounts in the view.
    if (*haupt) aus.push_back(std::move(**haupt));
    return aus;
}

std::expected<std::vector<Planungskalender>, std::string> planning_kalender_laden(
    const std::filesystem::path& datenordner) {
    auto db = store::store_open_in_data_dir(datenordner);
    if (!db) return std::unexpected(db.error().text());
    return planning_kalender_laden(*db);
}

std::expected<std::vector<Planungskalender>, std::string> planning_kalender_laden(
    store::Store& db) {
    // Every read on one store: each of them opened its own (the index file's attach, the
    // schema check), five and one per Exchange account for each command of the planning view.
    auto konten = planning_konten_laden(db);
    if (!konten) return std::unexpected(std::move(konten.error()));
    std::map<std::string, std::string> kontonamen;
    {
        // Names by account address, used below for own and shared mailboxes alike; emplace keeps
        // the first name if an address repeats.
        auto mailkonten = konten_mit_hauptkonto_laden(db);
        if (!mailkonten) return std::unexpected(appfehler_text(mailkonten.error()));
        for (auto& k : *mailkonten) kontonamen.emplace(std::move(k.adresse), std::move(k.name));
    }
    std::vector<Planungskalender> liste;
    auto bekannt = store::store_namen_nach_adresse(db, 100'000);
    if (!bekannt) return std::unexpected(store::store_fehler_text(bekannt.error()));
    std::map<std::string, std::string> bekannte_namen;
    // Only names that survive the cleaning are entered, so an address noted as a name never hides
    // the gap.
    for (const auto& b : *bekannt)
        if (b.name)
            if (auto n = planungsname_bereinigen(*b.name)) bekannte_namen.emplace(b.adresse, *n);
    auto namen = planning_namen_laden(db);
    if (!namen) return std::unexpected(std::move(namen.error()));

    for (const auto& konto : *konten) {
        const auto* ews = std::get_if<GemerktEws>(&konto);
        // Skipping here also leaves out the mailboxes shared with an account of another kind, as
        // they are read further down.
        if (!ews) continue;
        // The own mailbox stands first, so it comes before the shared ones in the view.
        std::vector<std::string> postfaecher{ews->konto};
        auto geteilt = geteilte_postfaecher_lesen(db, ews->konto);
        if (!geteilt) return std::unexpected(appfehler_text(geteilt.error()));
        for (const auto& g : *geteilt)
            if (std::holds_alternative<GemerktEws>(g)) postfaecher.push_back(gemerktes_konto(g));
        for (const auto& adresse : postfaecher) {
            // Without an account name the address stands in. It holds an @, so the cleaning below
            // rejects it and the known names get their turn.
            const auto n = kontonamen.find(adresse);
            anhaengen(liste, planungskalender_bilden(
                                 {ews->konto, adresse, n != kontonamen.end() ? n->second : adresse},
                                 false));
        }
    }
    auto abos = planning_abonnements_laden(db);
    if (!abos) return std::unexpected(std::move(abos.error()));
    // Added last, so a calendar that an account already provides keeps its entry with removable
    // false.
    for (const auto& a : *abos) anhaengen(liste, planungskalender_bilden(a, true));

    // The name comes from the first source that gives a usable one: names cache, contact, the
    // entry's own name, names known by address. Each is cleaned, so a cached "Müller, Anna" shows
    // as "Anna Müller", and an unusable cached name falls through to the contact.
    for (auto& k : liste) {
        auto kontakt = store::store_find_kontakt_by_adresse(db, k.parent, k.address);
        if (!kontakt) return std::unexpected(store::store_fehler_text(kontakt.error()));
        std::optional<std::string> name;
        if (const auto c = namen->find(k.id); c != namen->end())
            name = planungsname_bereinigen(c->second);
        if (!name && *kontakt) name = planungsname_bereinigen((*kontakt)->display_name);
        if (!name) name = planungsname_bereinigen(k.name);
        if (!name)
            if (const auto b = bekannte_namen.find(k.address); b != bekannte_namen.end())
                name = b->second;
        // Without a usable name the text is empty, not the address.
        k.name = name.value_or("");
    }
    return liste;
}

// The pointer leads into liste: it holds only while that vector lives and is not changed. Null
// means no entry has this id.
const Planungskalender* planning_kalender_nach_id(const std::vector<Planungskalender>& liste,
                                                  std::string_view id) {
    const auto k = std::ranges::find(liste, id, &Planungskalender::id);
    return k == liste.end() ? nullptr : &*k;
}

std::expected<nlohmann::json, std::string> planning_kalender_auflisten(
    const std::filesystem::path& datenordner) {
    auto liste = planning_kalender_laden(datenordner);
    if (!liste) return std::unexpected(std::move(liste.error()));
    return core::json::to_value(Kalenderliste{std::move(*liste)});
}

std::expected<nlohmann::json, std::string> planning_kalender_fuer_arbeitsbereich(
    const std::filesystem::path& datenordner) {
    auto liste = planning_kalender_laden(datenordner);
    if (!liste) return std::unexpected(std::move(liste.error()));
    return core::json::to_value(Arbeitsbereichliste{std::move(*liste)});
}

}  // namespace kelvo::app
