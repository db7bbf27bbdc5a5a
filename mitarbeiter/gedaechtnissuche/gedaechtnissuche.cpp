#include "mitarbeiter/gedaechtnissuche/gedaechtnissuche.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <future>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "core/sha256.hpp"
#include "core/text.hpp"
#include "core/utf8.hpp"
#include "mitarbeiter/gedaechtnissuche/einbettung.hpp"
#include "mitarbeiter/gedaechtnissuche/vektorvorrat.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/wortsuche.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/gedaechtnis/vektoren.hpp"
#include "store/store.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::json;

constexpr std::size_t kHoechstTreffer = 12;
constexpr std::size_t kNeueVektorenJeSuche = 32;
constexpr double kMindestAehnlichkeit = 0.2;
constexpr double kRangKonstante = 60.0;

struct Rangfolge {
    std::vector<std::pair<std::size_t, double>> treffer;  // (position, similarity), best first
    std::size_t mit_vektor = 0;
};

// The statements ranked by meaning; a new vector is stored only when every embedding of the
// search arrived and the memory did not change meanwhile.
Ergebnis<Rangfolge> semantische_rangfolge(MitarbeiterDb& db,
                                          std::span<const kontext::Wortkandidat> aussagen,
                                          const Suchzugang& zugang,
                                          std::optional<Frageeinbettung>& anfrage,
                                          std::int64_t revision) {
    Rangfolge r;
    if (aussagen.empty() || !anfrage) return r;
    const std::string hex = hashvorrat().hashes(aussagen);
    auto antwort = anfrage->abholen();
    if (!antwort) return std::unexpected(antwort.error());
    if (antwort->size() != 1) return kontext::ohne_art(std::string(kFalscheVektorzahl));
    auto q = einbettung_normieren((*antwort)[0]);
    if (!q) return std::unexpected(q.error());
    const auto breite = q->size();
    auto& v = db.verbindung;
    // The stored vectors of the statements' versions in one query, read in place: a version has
    // at most one in a space, and only one whose text hash and width still fit is read.
    const auto hash_von = [&](std::size_t p) {
        return std::string_view(hex).substr(p * kHashlaenge, kHashlaenge);
    };
    // (version, position) by version, for the rows' lookups; of a version listed twice the
    // first place counts.
    std::vector<std::pair<std::int64_t, std::size_t>> stelle;
    stelle.reserve(aussagen.size());
    std::vector<std::int64_t> versionen;
    versionen.reserve(aussagen.size());
    for (std::size_t p = 0; p < aussagen.size(); ++p) {
        stelle.emplace_back(aussagen[p].version, p);
        versionen.push_back(aussagen[p].version);
    }
    std::ranges::sort(stelle);
    const auto stelle_von = [&](std::int64_t version) -> std::optional<std::size_t> {
        const auto s = std::ranges::lower_bound(stelle, version, {},
                                                &std::pair<std::int64_t, std::size_t>::first);
        if (s == stelle.end() || s->first != version) return std::nullopt;
        return s->second;
    };
    // The rows' identities and hashes without their texts, then in one more query the texts of
    // the rows not read before. A row whose hash no longer fits is no vector of its statement.
    // `abfrage` is one of the store room's statements on the vectors, bound; the answer is the
    // number of rows it gave.
    const auto lesen = [&](Ergebnis<store::Anweisung> a,
                           const auto& je_zeile) -> Ergebnis<std::int64_t> {
        if (!a) return std::unexpected(std::move(a.error()));
        for (std::int64_t n = 0;; ++n) {
            auto schritt = a->schritt();
            if (!schritt) return kontext::aus_speicher(schritt.error());
            if (!*schritt) return n;
            const auto z = a->zeile();
            auto rowid = z.i64(2);
            if (!rowid) return kontext::aus_speicher(rowid.error());
            auto version = z.i64(3);
            if (!version) return kontext::aus_speicher(version.error());
            const auto p = stelle_von(*version);
            if (!p || z.roh(4) != hash_von(*p)) continue;
            je_zeile(z, Vektorvorrat::Zeile{*version, *rowid, hash_von(*p), nullptr}, *p);
        }
    };
    const auto stand_der = [&](const store::Zeile& z) {
        return Vektorvorrat::Stand{std::string(z.roh(0)), std::string(z.roh(1)), zugang.raum,
                                   static_cast<std::int64_t>(breite)};
    };
    const auto liste = [](std::span<const std::int64_t> ids) {
        return json(std::vector<std::int64_t>(ids.begin(), ids.end())).dump();
    };
    std::optional<Vektorvorrat::Stand> stand;
    std::vector<Vektorvorrat::Zeile> zeilen;
    std::vector<std::size_t> stellen;
    const auto sammeln = [&](const store::Zeile& z, Vektorvorrat::Zeile zeile, std::size_t p) {
        if (!stand) stand = stand_der(z);
        zeilen.push_back(zeile);
        stellen.push_back(p);
    };
    // Stepping the space's rows in index order costs a fraction of looking each version up: while
    // the space holds not much more than the versions asked for, it is read whole, else (the
    // limit reached) each version is looked up.
    const auto grenze = static_cast<std::int64_t>(2 * versionen.size() + 256);
    const auto breite_zahl = static_cast<std::int64_t>(breite);
    auto gezaehlt =
        lesen(gedaechtnisvektoren_des_raums(v, zugang.raum, breite_zahl, grenze), sammeln);
    if (gezaehlt && *gezaehlt >= grenze) {
        stand.reset();
        zeilen.clear();
        stellen.clear();
        gezaehlt = lesen(
            gedaechtnisvektoren_der_versionen(v, zugang.raum, breite_zahl, liste(versionen), false),
            sammeln);
    }
    if (!gezaehlt) return std::unexpected(gezaehlt.error());
    // A file without its owner mark or the vectors' mark shares no vectors (with the mark gone no
    // change renews it); nor does an open transaction, whose rows may still be rolled back and
    // their rowids given again.
    const bool teilbar =
        stand && !stand->eigentuemer.empty() && !stand->marke.empty() && !v.in_transaktion();
    auto gekannt = teilbar ? vektorvorrat().nachschlagen(*stand, zeilen)
                           : std::vector<std::optional<Vektor>>(zeilen.size());
    std::vector<Vektor> gespeichert(aussagen.size());
    std::vector<std::int64_t> ungelesen;
    for (std::size_t i = 0; i < zeilen.size(); ++i) {
        if (gekannt[i])
            gespeichert[stellen[i]] = std::move(*gekannt[i]);
        else
            ungelesen.push_back(zeilen[i].version);
    }
    if (!ungelesen.empty()) {
        std::vector<Vektorvorrat::Zeile> neu;
        if (auto r = lesen(gedaechtnisvektoren_der_versionen(v, zugang.raum, breite_zahl,
                                                             liste(ungelesen), true),
                           [&](const store::Zeile& z, Vektorvorrat::Zeile zeile, std::size_t p) {
                               if (auto e = gespeicherte_einbettung(z.roh(5), breite))
                                   zeile.vektor =
                                       std::make_shared<const std::vector<float>>(std::move(*e));
                               gespeichert[p] = zeile.vektor;
                               // A row read after a deletion is not kept under the earlier mark.
                               if (teilbar && stand_der(z) == *stand)
                                   neu.push_back(std::move(zeile));
                           });
            !r)
            return std::unexpected(r.error());
        if (teilbar) vektorvorrat().ablegen(*stand, neu);
    }
    struct Offen {
        std::string text, hash;
        std::size_t p;
    };
    std::vector<Offen> offen;
    std::vector<std::pair<std::size_t, Vektor>> bekannt;
    for (std::size_t p = 0; p < aussagen.size(); ++p) {
        if (gespeichert[p]) {
            bekannt.emplace_back(p, std::move(gespeichert[p]));
            continue;
        }
        if (offen.size() < kNeueVektorenJeSuche) {
            const auto& a = aussagen[p];
            offen.push_back(
                {aussage_suchtext(a.thema, a.schluessel, a.text), std::string(hash_von(p)), p});
        }
    }
    if (!offen.empty()) {
        std::vector<std::string> texte;
        for (const auto& o : offen) texte.push_back(o.text);
        auto neu = suchzugang_einbetten(zugang, texte);
        if (!neu) return std::unexpected(neu.error());
        if (neu->size() != offen.size()) return kontext::ohne_art(std::string(kFalscheVektorzahl));
        std::vector<std::vector<float>> normiert;
        for (const auto& x : *neu) {
            auto n = einbettung_normieren(x);
            if (!n) return std::unexpected(n.error());
            normiert.push_back(std::move(*n));
        }
        if (std::ranges::any_of(normiert, [&](const auto& n) { return n.size() != breite; }))
            return kontext::ohne_art(std::string(kDimensionGeaendert));
        auto t = store::Transaktion::beginnen(v, store::Transaktion::Art::Immediate);
        if (!t) return kontext::aus_speicher(t.error());
        auto jetzt = kontext::gedaechtnis_revision_lesen(v);
        if (!jetzt) return std::unexpected(jetzt.error());
        if (*jetzt != revision) return kontext::ohne_art(std::string(kSucheVeraltet));
        for (std::size_t i = 0; i < offen.size(); ++i) {
            if (auto e = gedaechtnisvektor_speichern(
                    v, zugang.raum, aussagen[offen[i].p].version, offen[i].hash,
                    static_cast<std::int64_t>(normiert[i].size()), vektor_text(normiert[i]));
                !e)
                return std::unexpected(std::move(e.error()));
            bekannt.emplace_back(
                offen[i].p, std::make_shared<const std::vector<float>>(std::move(normiert[i])));
        }
        if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    }
    r.mit_vektor = bekannt.size();
    // Each sum runs in index order; four vectors at a time, so that one's additions need not
    // wait for the one before.
    const auto aufnehmen = [&](std::size_t k, double summe) {
        if (summe > kMindestAehnlichkeit) r.treffer.emplace_back(bekannt[k].first, summe);
    };
    const std::span<const float> frage_vektor(*q);
    std::size_t k = 0;
    for (; k + 4 <= bekannt.size(); k += 4) {
        const std::span<const float> w[4] = {*bekannt[k].second, *bekannt[k + 1].second,
                                             *bekannt[k + 2].second, *bekannt[k + 3].second};
        const auto n = frage_vektor.size();
        if (std::ranges::any_of(w, [&](const auto& x) { return x.size() != n; })) break;
        double s0 = -0.0, s1 = -0.0, s2 = -0.0, s3 = -0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const auto a = static_cast<double>(frage_vektor[i]);
            s0 += a * static_cast<double>(w[0][i]);
            s1 += a * static_cast<double>(w[1][i]);
            s2 += a * static_cast<double>(w[2][i]);
            s3 += a * static_cast<double>(w[3][i]);
        }
        aufnehmen(k, s0);
        aufnehmen(k + 1, s1);
        aufnehmen(k + 2, s2);
        aufnehmen(k + 3, s3);
    }
    for (; k < bekannt.size(); ++k) {
        const std::span<const float> w(*bekannt[k].second);
        double summe = -0.0;
        for (std::size_t i = 0; i < std::min(w.size(), frage_vektor.size()); ++i)
            summe += static_cast<double>(frage_vektor[i]) * static_cast<double>(w[i]);
        aufnehmen(k, summe);
    }
    std::ranges::stable_sort(r.treffer, [](const auto& a, const auto& b) {
        return std::strong_order(a.second, b.second) > 0;
    });
    return r;
}

std::string_view textfeld(const json& aussage, std::string_view name) {
    const auto it = aussage.find(name);
    return it != aussage.end() && it->is_string()
               ? std::string_view(it->get_ref<const std::string&>())
               : std::string_view();
}

}  // namespace

std::string aussage_suchtext(std::string_view thema, std::string_view schluessel,
                             std::string_view text) {
    std::string suchtext(thema);
    suchtext += '\n';
    suchtext += schluessel;
    suchtext += '\n';
    suchtext += text;
    return suchtext;
}

std::string aussage_suchtext(const json& aussage) {
    return aussage_suchtext(textfeld(aussage, "thema"), textfeld(aussage, "schluessel"),
                            textfeld(aussage, "text"));
}

Ergebnis<json> gedaechtnis_suchen(MitarbeiterDb& db, std::string_view frage,
                                  const Suchzugang* zugang) {
    const auto zeichen = core::utf8::zeichen_zahl(frage);
    if (core::utf8::zeichen_zahl(core::utf8::trimmen(frage)) < 3 || zeichen > 2000)
        return kontext::ohne_art(std::string(kSuchfrageLaenge));
    auto& v = db.verbindung;
    auto vorher = kontext::gedaechtnis_revision_lesen(v);
    if (!vorher) return std::unexpected(vorher.error());
    auto einstellungen = gespeicherte_einstellungen_laden(db);
    if (!einstellungen) return std::unexpected(einstellungen.error());
    const bool nach_bedeutung = einstellungen->kontext.semantischeSuche && zugang;
    const auto woerter = kontext::suchbegriffe(frage);
    // The meaning ranking weighs every statement: it reads what their texts are made of, the
    // full rows only of the hits' entries. The words alone read the statements their indexes
    // offer, newest first, until the hits are enough, then the entries of those hits.
    std::vector<kontext::Wortkandidat> aussagen;
    std::vector<kontext::Themenaussage> geladen;
    std::size_t gesamt = 0;
    std::optional<Frageeinbettung> anfrage;
    if (nach_bedeutung) {
        // A topic without statements asks the model nothing.
        auto vorhanden = kontext::aussage_vorhanden(v, db.gespraech);
        if (!vorhanden) return std::unexpected(vorhanden.error());
        if (*vorhanden) anfrage.emplace(*zugang, frage);
        auto alle = kontext::wortkandidaten_alle(v, db.gespraech);
        if (!alle) return std::unexpected(alle.error());
        aussagen = std::move(*alle);
        gesamt = aussagen.size();
    }
    auto ergebnis = kontext::gedaechtnis_wortsuche(v, db.gespraech, frage);
    if (!ergebnis) return ergebnis;
    if (!nach_bedeutung) {
        std::vector<std::int64_t> eintraege;
        std::size_t gefunden = 0;
        auto gelesen = kontext::wortkandidaten_lesen(
            v, db.gespraech, kontext::woerterausdruck(woerter),
            [&](const kontext::Wortkandidat& k) {
                const auto text = core::klein(aussage_suchtext(k.thema, k.schluessel, k.text));
                if (std::ranges::any_of(woerter, [&](const std::string& w) {
                        return text.find(w) != std::string::npos;
                    })) {
                    eintraege.push_back(k.erinnerung);
                    ++gefunden;
                }
                return gefunden < kHoechstTreffer;
            });
        if (!gelesen) return std::unexpected(gelesen.error());
        auto voll = kontext::themenaussagen_der_erinnerungen(v, db.gespraech, eintraege);
        if (!voll) return std::unexpected(voll.error());
        geladen = std::move(*voll);
        aussagen.reserve(geladen.size());
        for (const auto& a : geladen)
            aussagen.push_back({.erinnerung = a.erinnerung,
                                .version = a.version,
                                .thema = a.thema,
                                .schluessel = a.schluessel,
                                .text = a.text});
        auto zahl = kontext::aussagen_zaehlen(v, db.gespraech);
        if (!zahl) return std::unexpected(zahl.error());
        gesamt = static_cast<std::size_t>(*zahl);
    }

    // Reciprocal-rank fusion: 1/(60+j) for the j-th hit of each ranking.
    std::vector<double> wert(aussagen.size(), 0.0);
    std::vector<bool> bewertet(aussagen.size(), false);
    std::size_t j = 0;
    for (std::size_t p = 0; p < aussagen.size(); ++p) {
        const auto& a = aussagen[p];
        const auto text = core::klein(aussage_suchtext(a.thema, a.schluessel, a.text));
        if (std::ranges::any_of(
                woerter, [&](const std::string& w) { return text.find(w) != std::string::npos; })) {
            wert[p] += 1.0 / (kRangKonstante + static_cast<double>(j++));
            bewertet[p] = true;
        }
    }
    std::string modus = "wortsuche";
    std::string hinweis(kOhneEinbettungsmodell);
    std::size_t indexiert = 0;
    if (!einstellungen->kontext.semantischeSuche) {
        hinweis = kBedeutungssucheAus;
    } else if (zugang) {
        auto rang = semantische_rangfolge(db, aussagen, *zugang, anfrage, *vorher);
        if (!rang) {
            hinweis = rang.error().text;
        } else {
            for (std::size_t k = 0; k < rang->treffer.size(); ++k) {
                const auto p = rang->treffer[k].first;
                wert[p] += 1.0 / (kRangKonstante + static_cast<double>(k));
                bewertet[p] = true;
            }
            modus = "hybrid";
            indexiert = rang->mit_vektor;
            hinweis = "Bedeutungs- und Wortsuche: " + std::to_string(indexiert) + " von " +
                      std::to_string(gesamt) +
                      " aktiven Aussagen indexiert. Pro Suche werden bis zu 32 weitere Aussagen "
                      "aufgebaut. Originalnachrichten werden ergänzend nach Wörtern durchsucht.";
        }
    }

    std::vector<std::size_t> treffer;
    for (std::size_t p = 0; p < aussagen.size(); ++p)
        if (bewertet[p]) treffer.push_back(p);
    // The best first, of equal ones the earlier in the list: only the first few are kept.
    const auto zuerst = std::min(treffer.size(), kHoechstTreffer);
    std::ranges::partial_sort(treffer, treffer.begin() + static_cast<std::ptrdiff_t>(zuerst),
                              [&](std::size_t a, std::size_t b) {
                                  const auto o = std::strong_order(wert[a], wert[b]);
                                  return o != 0 ? o > 0 : a < b;
                              });
    treffer.resize(zuerst);
    // The hits' entries with all their statements, in the order of the whole list: newest first.
    std::unordered_map<std::int64_t, json> zusammenhaenge;
    for (const auto p : treffer) zusammenhaenge.try_emplace(aussagen[p].erinnerung, json::array());
    if (nach_bedeutung) {
        std::vector<std::int64_t> eintraege;
        for (const auto& [id, _] : zusammenhaenge) eintraege.push_back(id);
        auto voll = kontext::themenaussagen_der_erinnerungen(v, db.gespraech, eintraege);
        if (!voll) return std::unexpected(voll.error());
        geladen = std::move(*voll);
    }
    std::unordered_map<std::int64_t, const kontext::Themenaussage*> je_version;
    for (const auto& a : geladen) {
        je_version.emplace(a.version, &a);
        if (const auto z = zusammenhaenge.find(a.erinnerung); z != zusammenhaenge.end())
            z->second.push_back(kontext::aussage_als_json(a));
    }

    auto nachher = kontext::gedaechtnis_revision_lesen(v);
    if (!nachher) return std::unexpected(nachher.error());
    if (*nachher != *vorher) return kontext::ohne_art(std::string(kSucheVeraltet));

    json erinnerungen = json::array();
    for (const auto p : treffer) {
        const auto a = je_version.find(aussagen[p].version);
        // A statement gone between the two reads: the memory changed meanwhile.
        if (a == je_version.end()) return kontext::ohne_art(std::string(kSucheVeraltet));
        json aussage = kontext::aussage_als_json(*a->second);
        aussage["zusammenhang"] = zusammenhaenge[aussagen[p].erinnerung];
        erinnerungen.push_back(std::move(aussage));
    }
    auto& o = *ergebnis;
    o["erinnerungen"] = std::move(erinnerungen);
    o["gesamt"] = gesamt;
    o["indexiert"] = modus == "hybrid" ? indexiert : 0;
    o["modus"] = modus;
    o["suchHinweis"] = hinweis;
    return ergebnis;
}

}  // namespace kelvo::mitarbeiter
