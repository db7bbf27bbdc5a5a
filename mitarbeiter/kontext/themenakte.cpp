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
void seitenaussage_schreiben(Textbau& b, const Seitenaussage& a) {
    if (a.begruendung)
        b.mit("begruendung", *a.begruendung);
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

// The statements grouped by memory, ascending by id (`folge` in that order, a memory's
// statements in theirs), each written by `aussage`; a memory's first statement gives its
// thread, kind and state.
template <class A, class F>
void erinnerungen_schreiben(std::string& aus, std::span<const A* const> folge, F aussage) {
    aus += '[';
    for (std::size_t anfang = 0; anfang < folge.size();) {
        std::size_t ende = anfang + 1;
        while (ende < folge.size() && folge[ende]->erinnerung == folge[anfang]->erinnerung) ++ende;
        const auto gruppe = folge.subspan(anfang, ende - anfang);
        if (anfang > 0) aus += ',';
        anfang = ende;
        const A& erste = *gruppe.front();
        Textbau e(aus);
        e.mit("art", erste.einordnung_art.value_or("fakt"))
            .roh("aussagen",
                 [&](std::string& text) {
                     text += '[';
                     for (std::size_t i = 0; i < gruppe.size(); ++i) {
                         if (i > 0) text += ',';
                         Textbau b(text);
                         aussage(b, *gruppe[i]);
                         b.fertig();
                     }
                     text += ']';
                 })
            .mit("faden", erste.faden)
            .mit("id", erste.erinnerung)
            .mit("zustand", erste.einordnung_zustand.value_or("aktiv"));
        e.fertig();
    }
    aus += ']';
}

// What the file carries besides its memories: the topic's conversations, its follow-ups and
// the items whose memory basis changed, each with its need for review.
struct Aktenarbeit {
    std::vector<json> gespraeche;
    std::vector<json> zusagen;
    std::vector<json> prueffolgen;
};

Ergebnis<Aktenarbeit> aktenarbeit_lesen(store::Verbindung& v, std::int64_t gespraech,
                                        const Themenzeilen& index) {
    Aktenarbeit arbeit;
    auto gespraeche = themengespraeche_laden(v, gespraech);
    if (!gespraeche) return std::unexpected(gespraeche.error());
    arbeit.gespraeche = std::move(*gespraeche);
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
    for (auto& k : *kandidaten) {
        auto& b = *naechster++;
        if (b["noetig"] != true) continue;
        k["pruefbedarf"] = std::move(b);
        arbeit.prueffolgen.push_back(std::move(k));
    }
    arbeit.zusagen = std::move(*zusagen);
    return arbeit;
}

// The file's object with its memories written by `erinnerungen`.
template <class F>
void akte_text(std::string& aus, F erinnerungen, const Themenkopf& kopf,
               const Aktenarbeit& arbeit) {
    Textbau akte(aus);
    akte.roh("erinnerungen", erinnerungen)
        .mit("faeden", kopf.faeden)
        .roh("gespraeche", [&](std::string& t) { liste_schreiben(t, arbeit.gespraeche); })
        .mit("hinweis", kAktenhinweis)
        .roh("prueffolgen", [&](std::string& t) { liste_schreiben(t, arbeit.prueffolgen); })
        .mit("revision", kopf.revision)
        .mit("thema", kopf.thema)
        .roh("zusagen", [&](std::string& t) { liste_schreiben(t, arbeit.zusagen); });
    akte.fertig();
}

// The file with every statement in full: care state, order and reason.
Ergebnis<void> akte_schreiben(store::Verbindung& v, std::int64_t gespraech, std::string& aus) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    auto aussagen = themenaussagen_laden(v, gespraech);
    if (!aussagen) return std::unexpected(aussagen.error());
    const Themenzeilen index(*aussagen);
    auto arbeit = aktenarbeit_lesen(v, gespraech, index);
    if (!arbeit) return std::unexpected(arbeit.error());
    // No statements, no reasons to read.
    auto texte = aussagen->empty() ? Ergebnis<std::unordered_map<std::int64_t, std::string>>{}
                                   : begruendungen_laden(v, gespraech);
    if (!texte) return std::unexpected(texte.error());
    auto kopf = themenkopf_lesen(v, gespraech);
    if (!kopf) return std::unexpected(kopf.error());
    // Sorted stably by memory: each group keeps the statements' order, newest first.
    std::vector<const Themenaussage*> folge;
    folge.reserve(aussagen->size());
    for (const auto& a : *aussagen) folge.push_back(&a);
    std::ranges::stable_sort(folge, {}, &Themenaussage::erinnerung);
    // A statement takes about 750 bytes of text: one allocation instead of a dozen copies.
    aus.reserve(aus.size() + aussagen->size() * 800 + 4096);
    const auto schreiben = [&](Textbau& b, const Themenaussage& a) {
        const auto t = texte->find(a.version);
        const std::optional<std::string> begruendung =
            t != texte->end() ? std::optional<std::string>(t->second) : std::nullopt;
        aussage_schreiben(b, a, &begruendung);
    };
    akte_text(
        aus,
        [&](std::string& t) {
            erinnerungen_schreiben(t, std::span<const Themenaussage* const>(folge), schreiben);
        },
        *kopf, *arbeit);
    return {};
}

// The page's file: its statements without care state, whose need for a new check the review
// takes from `vermerke` (the memory lists evaluated it once per memory).
Ergebnis<void> seitenakte_schreiben(store::Verbindung& v, std::int64_t gespraech,
                                    const Themenkopf& kopf, std::span<const Pruefvermerk> vermerke,
                                    std::string& aus) {
    if (auto k = gespraech_kreis(v, gespraech); !k) return std::unexpected(k.error());
    auto aussagen = seitenaussagen_laden(v, gespraech);
    if (!aussagen) return std::unexpected(aussagen.error());
    // By memory, each memory's statements newest first, as the full file orders them.
    std::vector<const Seitenaussage*> folge;
    folge.reserve(aussagen->size());
    for (const auto& a : *aussagen) folge.push_back(&a);
    std::ranges::sort(folge, [](const Seitenaussage* x, const Seitenaussage* y) {
        return x->erinnerung != y->erinnerung ? x->erinnerung < y->erinnerung
                                              : x->version > y->version;
    });
    // A memory's head from its first statement. A statement in open conflict always needs a new
    // check; a current one as its memory's care state says, so every memory of the lists that
    // is none of theirs counts as unchecked.
    std::vector<Themenzeilen::Kopf> koepfe;
    auto vermerk = vermerke.begin();
    for (std::size_t i = 0; i < folge.size(); ++i) {
        const auto& a = *folge[i];
        if (i > 0 && folge[i - 1]->erinnerung == a.erinnerung) continue;
        while (vermerk != vermerke.end() && vermerk->erinnerung < a.erinnerung) ++vermerk;
        const bool bekannt = vermerk != vermerke.end() && vermerk->erinnerung == a.erinnerung;
        koepfe.push_back(
            {.erinnerung = a.erinnerung,
             .aktuell = a.aktuell,
             .widerspruch = a.widerspruch,
             .erneut_pruefen = a.version != a.aktuell || !bekannt || vermerk->erneut_pruefen});
    }
    const Themenzeilen index(std::move(koepfe));
    auto arbeit = aktenarbeit_lesen(v, gespraech, index);
    if (!arbeit) return std::unexpected(arbeit.error());
    // A statement takes about 200 bytes of text in this form.
    aus.reserve(aus.size() + aussagen->size() * 200 + 4096);
    akte_text(
        aus,
        [&](std::string& t) {
            erinnerungen_schreiben(t, std::span<const Seitenaussage* const>(folge),
                                   seitenaussage_schreiben);
        },
        kopf, *arbeit);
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
    if (v.in_transaktion()) return akte_schreiben(v, gespraech, aus);
    // One snapshot, so that the revision belongs to the lists it comes with.
    auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Deferred);
    if (!t) return kontext::aus_speicher(t.error());
    auto r = akte_schreiben(v, gespraech, aus);
    t->rollback();
    return r;
}

Ergebnis<void> themenakte_schreiben(store::Verbindung& v, std::int64_t gespraech,
                                    const Themenkopf& kopf, std::span<const Pruefvermerk> vermerke,
                                    std::string& aus) {
    return seitenakte_schreiben(v, gespraech, kopf, vermerke, aus);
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
