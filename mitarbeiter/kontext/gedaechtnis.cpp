/*
 * Ties conversations to topics and access circles, and supplies the JSON helpers that the memory
 * lists are built with. The circle lookup is the gate: reading or changing a conversation's topic
 * goes through it before the topic tables are touched, and its error is handed on unchanged.
 * Changing the topic runs its checks and writes in one transaction, while the smaller writers open
 * none and leave that to their caller. The helpers read integer fields without throwing and attach
 * each entry's classification, read once per entry.
 */
#include "mitarbeiter/kontext/gedaechtnis.hpp"

#include <limits>
#include <unordered_map>

#include "mitarbeiter/kontext/tabellen/ordnung.hpp"
#include "mitarbeiter/kontext/tabellen/themen.hpp"

namespace kelvo::kontext {

namespace {

// Taken by value so that callers can move a row in and its title is not copied.
nlohmann::json benannt_json(Benannt b) {
    return nlohmann::json{{"id", b.id}, {"titel", std::move(b.titel)}};
}

}  // namespace

// A failed read and a conversation without a circle of its own give the same refusal, so callers
// cannot tell the two apart by the error.
Ergebnis<std::int64_t> gespraech_kreis(store::Verbindung& v, std::int64_t gespraech) {
    auto r = eigener_kreis_lesen(v, gespraech);
    if (!r || !*r) return kontext::ohne_art(std::string(kFremderKreis));
    return **r;
}

Ergebnis<void> gespraech_thema_anlegen(store::Verbindung& v, std::int64_t gespraech,
                                       std::string_view titel, std::string_view herkunft) {
    // The topic comes first because the link needs its id. Without a transaction around the call,
    // a failure of the second write would leave the new topic in place.
    auto thema = thema_anlegen(v, titel, herkunft);
    if (!thema) return std::unexpected(thema.error());
    return gespraech_thema_eintragen(v, gespraech, *thema);
}

Ergebnis<void> gespraech_im_thema_verknuepfen(store::Verbindung& v, std::int64_t neues,
                                              std::int64_t gespraech) {
    // Reading the topic through gespraech_thema_json also checks the circle of the existing
    // conversation before anything is written. The "id" read below is there on success, since
    // benannt_json sets it.
    auto thema = gespraech_thema_json(v, gespraech);
    if (!thema) return std::unexpected(thema.error());
    if (auto r = gespraech_thema_eintragen(v, neues, (*thema)["id"].get<std::int64_t>()); !r)
        return r;
    // The continued conversation carries the activity; both share the topic.
    return gedaechtnis_geaendert_melden(v, gespraech);
}

Ergebnis<nlohmann::json> gespraech_thema_json(store::Verbindung& v, std::int64_t gespraech) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    auto r = gespraech_thema_lesen(v, gespraech);
    if (!r) return std::unexpected(r.error());
    // A successful read without a row is an error here, so callers may use the returned object
    // without testing for an empty topic.
    if (!*r) return kontext::ohne_art(std::string(kKeineZeile));
    return benannt_json(std::move(**r));
}

Ergebnis<void> thema_verbinden(store::Verbindung& v, std::int64_t gespraech, std::int64_t thema) {
    // Immediate: the checks read before the update writes, and another
    // connection's commit in between would fail a deferred one at once.
    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate);
    if (!t) return kontext::aus_speicher(t.error());
    // All refusals come before the first write: foreign conversation, missing topic, topic of
    // another circle, open work. The existence check precedes the circle check so that a missing
    // topic gets its own message.
    auto kreis = gespraech_kreis(v, gespraech);
    if (!kreis) return std::unexpected(kreis.error());
    auto da = thema_vorhanden(v, thema);
    if (!da) return std::unexpected(da.error());
    if (!*da) return kontext::ohne_art(std::string(kThemaFehlt));
    auto gleich = thema_im_kreis(v, thema, *kreis);
    if (!gleich) return std::unexpected(gleich.error());
    if (!*gleich) return kontext::ohne_art(std::string(kAndererKreis));
    auto offen = offene_arbeit_im_gespraech(v, gespraech);
    if (!offen) return std::unexpected(offen.error());
    if (*offen) return kontext::ohne_art(std::string(kOffeneArbeit));
    if (auto r = gespraech_thema_setzen(v, gespraech, thema); !r) return r;
    if (auto r = gedaechtnis_geaendert_melden(v, gespraech); !r) return r;
    // The cached context state names the topic it was built for.
    if (auto r = kontextstand_leeren(v, gespraech); !r) return r;
    // Topic, change report and emptied context state take effect together; an earlier return
    // leaves without the commit and keeps the old topic.
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    return {};
}

Ergebnis<nlohmann::json> zugriffskreise_json(store::Verbindung& v, std::int64_t gespraech) {
    auto kreis = gespraech_kreis(v, gespraech);
    if (!kreis) return std::unexpected(kreis.error());
    auto kreise = eigene_kreise_laden(v);
    if (!kreise) return std::unexpected(kreise.error());
    nlohmann::json liste = nlohmann::json::array();
    for (auto& k : *kreise) liste.push_back(benannt_json(std::move(k)));
    return nlohmann::json{
        {"eigentuemer", "Lokales Profil"}, {"kreis", *kreis}, {"kreise", std::move(liste)}};
}

std::optional<std::int64_t> ganzzahl_feld(const nlohmann::json& objekt, std::string_view name) {
    if (!objekt.is_object()) return std::nullopt;
    const auto it = objekt.find(name);
    if (it == objekt.end() || !it->is_number_integer()) return std::nullopt;
    // The JSON parser stores non-negative integers as unsigned, so ids read from text take this
    // branch. 9223372036854775807 still fits; one more gives none instead of wrapping to a
    // negative id.
    if (it->is_number_unsigned()) {
        const auto u = it->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    return it->get<std::int64_t>();
}

nlohmann::json als_array(std::vector<nlohmann::json>&& werte) {
    nlohmann::json liste = nlohmann::json::array();
    // Moves the whole vector in, so no element is copied. The value must already be an array,
    // because get_ref throws for another type.
    liste.get_ref<nlohmann::json::array_t&>() = std::move(werte);
    return liste;
}

Ergebnis<nlohmann::json> geschriebener_wert(const std::string& text) {
    // Our own compact text: the plain reader is enough and several times faster than the strict
    // one for the large topic file.
    auto wert = nlohmann::json::parse(text, nullptr, false);
    // With exceptions switched off the parser reports bad text as a discarded value, which must
    // not travel on as if it were data.
    if (wert.is_discarded()) return kontext::ohne_art(std::string("Ungültiger Gedächtnisstand."));
    return wert;
}

// The entry's own field wins over "id": with "erinnerung" 4 and "id" 9 the result is 4. The
// fallback also applies when "erinnerung" is present but not an integer.
std::optional<std::int64_t> erinnerungskennung(const nlohmann::json& eintrag) {
    if (auto e = ganzzahl_feld(eintrag, "erinnerung")) return e;
    return ganzzahl_feld(eintrag, "id");
}

// Matches the stored name exactly; an unknown or empty kind gets the general hint at the end. The
// returned views point to literals and stay valid.
std::string_view einordnungshinweis(std::string_view art) {
    if (art == "aufgabe")
        return "Erwähnte Aufgabe, kein ausführbarer Auftrag und keine automatisch angelegte "
               "Wiedervorlage.";
    if (art == "entscheidung")
        return "Belegte Entscheidung. Gültigkeit, Begründung und offene Gegenbehauptungen "
               "beachten.";
    if (art == "offene_frage")
        return "Offene Frage, keine bestätigte Tatsache. Erst anhand von Belegen klären.";
    if (art == "praeferenz")
        return "Persönliche Präferenz aus einem Beleg, keine Berechtigung oder allgemeine "
               "Tatsache.";
    return "Belegte Aussage, kein unabhängiger Wahrheitsnachweis.";
}

Ergebnis<void> einordnung_anfuegen(store::Verbindung& v, std::int64_t gespraech,
                                   nlohmann::json& eintraege) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    // An empty list, or a value that is no array, is a success and opens no reader.
    if (!eintraege.is_array() || eintraege.empty()) return {};
    // One statement for the whole list, bound again per entry.
    auto leser = Ordnungsleser::oeffnen(v);
    if (!leser) return std::unexpected(leser.error());
    // The statements of one entry (current and contested) share its order.
    std::unordered_map<std::int64_t, nlohmann::json> gelesen;
    // Changes the entries in place. An error midway ends the call, and the entries before it keep
    // the classification already attached.
    for (auto& e : eintraege) {
        const auto id = erinnerungskennung(e);
        if (!id) return kontext::ohne_art(std::string(kErinnerungsIdFehlt));
        if (const auto g = gelesen.find(*id); g != gelesen.end()) {
            e["einordnung"] = g->second;
            continue;
        }
        auto r = leser->lesen(*id);
        if (!r) return std::unexpected(r.error());
        // Assigns from right to left: the object goes into the cache first and is then copied into
        // the entry. An entry without a stored row gets an object built from two empty values, and
        // that is cached as well, so it is not read again.
        e["einordnung"] = gelesen[*id] =
            *r ? einordnung_als_json(std::move((*r)->first), std::move((*r)->second))
               : einordnung_als_json(std::nullopt, std::nullopt);
    }
    return {};
}

nlohmann::json einordnung_als_json(std::optional<std::string> art,
                                   std::optional<std::string> zustand) {
    Objektbau b;
    // The views point into the two parameters, which live until the function returns. An absent
    // value stays distinct from an empty string.
    einordnung_schreiben(b, art ? std::optional<std::string_view>(*art) : std::nullopt,
                         zustand ? std::optional<std::string_view>(*zustand) : std::nullopt);
    return b.fertig();
}

Ergebnis<void> ki_einordnung_eintragen(store::Verbindung& v, std::int64_t erinnerung,
                                       Erinnerungsart art) {
    // The kind is handed on by its name, not by its enum number.
    return ordnung_der_ki_eintragen(v, erinnerung, erinnerungsart_name(art));
}

}  // namespace kelvo::kontext
