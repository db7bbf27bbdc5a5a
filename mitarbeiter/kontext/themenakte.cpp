#include "mitarbeiter/kontext/themenakte.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/json.hpp"
#include "mitarbeiter/kontext/bezuege.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/tabellen/themenakte.hpp"

namespace kelvo::kontext {

namespace {

using nlohmann::json;

// The stored reasons of the statements, all in one statement.
Ergebnis<std::unordered_map<std::int64_t, std::string>> begruendungen_lesen(
    store::Verbindung& v, std::int64_t gespraech, std::span<const Themenaussage> aussagen) {
    if (aussagen.empty()) return std::unordered_map<std::int64_t, std::string>{};
    return begruendungen_laden(v, gespraech);
}

// The array of the rows as it dumps.
void liste_schreiben(std::string& aus, const std::vector<json>& zeilen) {
    core::json::detail::Writer w(aus);
    aus += '[';
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
        if (i > 0) aus += ',';
        core::json::detail::write_any(w, zeilen[i]);
    }
    aus += ']';
}

// A statement as the settings page's topic file shows it: text, version, source, quote, time,
// reason and evidence. Its care state and classification stand once per memory in the state's
// memory list; a thousand copies of them made half the state's bytes.
void seitenaussage_schreiben(Textbau& b, const Themenaussage& a,
                             const std::optional<std::string>& begruendung) {
    if (begruendung)
        b.mit("begruendung", *begruendung);
    else
        b.mit("begruendung", nullptr);
    b.mit("beleg", a.beleg)
        .mit("nummer", a.nummer)
        .mit("quelle", a.quelle)
        .mit("text", a.text)
        .mit("version", a.version)
        .mit("widerspruch", a.widerspruch)
        .mit("zeit", a.zeit)
        .mit("zitat", a.zitat);
}

// The topic's statements grouped by memory, ascending by id, each statement with its reason (in
// the page's form when `seite`); a memory's first statement gives its thread, kind and state.
void erinnerungen_schreiben(std::string& aus, std::span<const Themenaussage> aussagen,
                            const std::unordered_map<std::int64_t, std::string>& texte,
                            bool seite) {
    // Sorted stably by memory: each group keeps the statements' order, with no map of lists.
    std::vector<const Themenaussage*> folge;
    folge.reserve(aussagen.size());
    for (const auto& a : aussagen) folge.push_back(&a);
    std::ranges::stable_sort(folge, {}, &Themenaussage::erinnerung);
    aus += '[';
    for (std::size_t anfang = 0; anfang < folge.size();) {
        std::size_t ende = anfang + 1;
        while (ende < folge.size() && folge[ende]->erinnerung == folge[anfang]->erinnerung) ++ende;
        const std::span<const Themenaussage* const> gruppe(folge.data() + anfang, ende - anfang);
        if (anfang > 0) aus += ',';
        anfang = ende;
        const Themenaussage& erste = *gruppe.front();
        const auto id = erste.erinnerung;
        Textbau e(aus);
        e.mit("art", erste.einordnung_art.value_or("fakt"))
            .roh("aussagen",
                 [&](std::string& text) {
                     text += '[';
                     for (std::size_t i = 0; i < gruppe.size(); ++i) {
                         if (i > 0) text += ',';
                         const auto t = texte.find(gruppe[i]->version);
                         const std::optional<std::string> begruendung =
                             t != texte.end() ? std::optional<std::string>(t->second)
                                              : std::nullopt;
                         Textbau b(text);
                         if (seite)
                             seitenaussage_schreiben(b, *gruppe[i], begruendung);
                         else
                             aussage_schreiben(b, *gruppe[i], &begruendung);
                         b.fertig();
                     }
                     text += ']';
                 })
            .mit("faden", erste.faden)
            .mit("id", id)
            .mit("zustand", erste.einordnung_zustand.value_or("aktiv"));
        e.fertig();
    }
    aus += ']';
}

// With the head read by the caller it is the memory state's topic file, in the page's form.
Ergebnis<void> akte_schreiben(store::Verbindung& v, std::int64_t gespraech,
                              const Themenkopf* gelesen, std::string& aus) {
    const bool seite = gelesen != nullptr;
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    auto aussagen = themenaussagen_laden(v, gespraech);
    if (!aussagen) return std::unexpected(aussagen.error());
    auto gespraeche = themengespraeche_laden(v, gespraech);
    if (!gespraeche) return std::unexpected(gespraeche.error());
    const Themenzeilen index(*aussagen);
    auto zusagen = themenzusagen_laden(v, gespraech);
    if (!zusagen) return std::unexpected(zusagen.error());
    auto kandidaten = pruefkandidaten_laden(v, gespraech);
    if (!kandidaten) return std::unexpected(kandidaten.error());
    // The follow-ups and then the candidates, asked all at once.
    std::vector<Pruefgegenstand> gegenstaende;
    gegenstaende.reserve(zusagen->size() + kandidaten->size());
    for (const auto& z : *zusagen)
        gegenstaende.push_back({"wiedervorlage", z["id"].get<std::int64_t>()});
    for (const auto& k : *kandidaten)
        gegenstaende.push_back({k["art"].get<std::string>(), k["id"].get<std::int64_t>()});
    auto bedarf = pruefbedarf_fuer_alle(v, gespraech, gegenstaende, index);
    if (!bedarf) return std::unexpected(bedarf.error());
    auto naechster = bedarf->begin();
    for (auto& z : *zusagen) z["pruefbedarf"] = std::move(*naechster++);
    std::vector<json> prueffolgen;
    for (auto& k : *kandidaten) {
        auto& b = *naechster++;
        if (b["noetig"] != true) continue;
        k["pruefbedarf"] = std::move(b);
        prueffolgen.push_back(std::move(k));
    }
    auto texte = begruendungen_lesen(v, gespraech, *aussagen);
    if (!texte) return std::unexpected(texte.error());
    std::optional<Themenkopf> eigen;
    if (!gelesen) {
        auto k = themenkopf_lesen(v, gespraech);
        if (!k) return std::unexpected(k.error());
        gelesen = &eigen.emplace(std::move(*k));
    }
    const Themenkopf& kopf = *gelesen;
    // A statement takes about 750 bytes of text (200 in the page's form): one allocation
    // instead of a dozen copies.
    aus.reserve(aus.size() + aussagen->size() * (seite ? 200 : 800) + 4096);
    Textbau akte(aus);
    akte.roh("erinnerungen",
             [&](std::string& t) { erinnerungen_schreiben(t, *aussagen, *texte, seite); })
        .mit("faeden", kopf.faeden)
        .roh("gespraeche", [&](std::string& t) { liste_schreiben(t, *gespraeche); })
        .mit("hinweis", kAktenhinweis)
        .roh("prueffolgen", [&](std::string& t) { liste_schreiben(t, prueffolgen); })
        .mit("revision", kopf.revision)
        .mit("thema", kopf.thema)
        .roh("zusagen", [&](std::string& t) { liste_schreiben(t, *zusagen); });
    akte.fertig();
    return {};
}

// `arbeitsStart`: a non-negative integer, else 0.
struct Arbeitsbeginn {
    std::uint64_t arbeitsStart = 0;
    static constexpr auto json_fields() {
        return core::json::record("Arbeitsbeginn",
                                  core::json::field("arbeitsStart", &Arbeitsbeginn::arbeitsStart))
            .lenient();
    }
};

std::uint64_t arbeitsstart_lesen(const json& argumente) {
    return core::json::from_value<Arbeitsbeginn>(argumente).value_or(Arbeitsbeginn{}).arbeitsStart;
}

// The elements of `liste` from `von` up to `bis`.
json fenster(const json& liste, std::uint64_t von, std::uint64_t bis) {
    json teil = json::array();
    if (liste.is_array())
        for (std::uint64_t i = von; i < bis && i < liste.size(); ++i) teil.push_back(liste[i]);
    return teil;
}

}  // namespace

Ergebnis<void> themenakte_schreiben(store::Verbindung& v, std::int64_t gespraech,
                                    std::string& aus) {
    if (v.in_transaktion()) return akte_schreiben(v, gespraech, nullptr, aus);
    // One snapshot, so that the revision belongs to the lists it comes with.
    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Deferred);
    if (!t) return std::unexpected(t.error().text());
    auto r = akte_schreiben(v, gespraech, nullptr, aus);
    t->rollback();
    return r;
}

Ergebnis<void> themenakte_schreiben(store::Verbindung& v, std::int64_t gespraech,
                                    const Themenkopf& kopf, std::string& aus) {
    return akte_schreiben(v, gespraech, &kopf, aus);
}

Ergebnis<json> themenakte_bauen(store::Verbindung& v, std::int64_t gespraech) {
    std::string text;
    if (auto r = themenakte_schreiben(v, gespraech, text); !r) return std::unexpected(r.error());
    return geschriebener_wert(text);
}

json themenakte_schneiden(json akte, const json& argumente) {
    if (!akte.is_object()) akte = json::object();
    const auto nach = ganzzahl_feld(argumente, "nach").value_or(0);
    const auto faden = ganzzahl_feld(argumente, "faden");
    json erinnerungen = json::array();
    json weiter_nach = nullptr;
    if (const auto alle = akte.find("erinnerungen"); alle != akte.end() && alle->is_array())
        for (auto& e : *alle) {
            const auto id = ganzzahl_feld(e, "id");
            if (!id || *id <= nach) continue;
            if (faden && ganzzahl_feld(e, "faden") != faden) continue;
            if (erinnerungen.size() == kAktenseite) {
                weiter_nach = erinnerungen.back()["id"];
                break;
            }
            erinnerungen.push_back(std::move(e));
        }
    const auto start = arbeitsstart_lesen(argumente);
    const auto ende = start > std::numeric_limits<std::uint64_t>::max() - kAktenseite
                          ? std::numeric_limits<std::uint64_t>::max()
                          : start + kAktenseite;
    const json zusagen = std::move(akte["zusagen"]);
    const json prueffolgen = std::move(akte["prueffolgen"]);
    const auto laenge = [](const json& l) -> std::uint64_t { return l.is_array() ? l.size() : 0; };
    const auto laengste = std::max(laenge(zusagen), laenge(prueffolgen));
    akte["arbeitWeiterAb"] = ende < laengste ? json(ende) : json(nullptr);
    akte["erinnerungen"] = std::move(erinnerungen);
    akte["weiterNach"] = std::move(weiter_nach);
    akte["zusagen"] = fenster(zusagen, start, ende);
    akte["prueffolgen"] = fenster(prueffolgen, start, ende);
    return akte;
}

Ergebnis<json> themenakte_seite(store::Verbindung& v, std::int64_t gespraech,
                                const json& argumente) {
    auto akte = themenakte_bauen(v, gespraech);
    if (!akte) return akte;
    return themenakte_schneiden(std::move(*akte), argumente);
}

}  // namespace kelvo::kontext
