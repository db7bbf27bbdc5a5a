#include "mitarbeiter/chat/stand.hpp"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/anbindungen/ablage.hpp"
#include "core/json.hpp"
#include "core/zeit/zeit.hpp"
#include "mitarbeiter/ablauf/ablauf.hpp"
#include "mitarbeiter/arbeit/auftraege.hpp"
#include "mitarbeiter/arbeitsplan/wiedervorlagen.hpp"
#include "mitarbeiter/briefing/tagesbriefing.hpp"
#include "mitarbeiter/dokumente/arbeitsdokumente.hpp"
#include "mitarbeiter/freigabe/aktionsjournal.hpp"
#include "mitarbeiter/kalender_chat/kalenderfakten.hpp"
#include "mitarbeiter/mail/mailbezug.hpp"
#include "mitarbeiter/speicher/auftraege/aktionen.hpp"
#include "mitarbeiter/speicher/auftraege/arbeitsstand.hpp"
#include "mitarbeiter/speicher/auftraege/tagesbudget.hpp"
#include "mitarbeiter/speicher/einstellungen/einstellungen.hpp"
#include "mitarbeiter/speicher/eintragsblick.hpp"
#include "mitarbeiter/speicher/verbindungsvorrat.hpp"
#include "mitarbeiter/speicher/zeilenfolge.hpp"
#include "mitarbeiter/speicher/zeilenvorrat.hpp"
#include "mitarbeiter/vorschau/aktionsvorschau.hpp"
#include "mitarbeiter/werkzeuge/anbindungswerkzeuge.hpp"
#include "mitarbeiter/werkzeuge/werkzeugklassen.hpp"

#include "core/json_felder.hpp"
#include "mitarbeiter/aufbau/aufbau.hpp"
#include "mitarbeiter/aufbau/kel_einstellungen.hpp"
#include "mitarbeiter/kel_server/stand.hpp"
#include "mitarbeiter/speicher/auftraege/auftraege.hpp"
#include "mitarbeiter/speicher/gespraeche/gespraeche.hpp"
#include "mitarbeiter/speicher/leser.hpp"
#include "mitarbeiter/themen/themen.hpp"
#include "store/schreibstand.hpp"

namespace kelvo::mitarbeiter {

using nlohmann::json;

namespace {

using Uhr = std::chrono::steady_clock;

std::size_t laenge(const json& liste) { return liste.is_array() ? liste.size() : 0; }

// What a job's journal is built from: the registry, the rows of its logged actions (shared with
// their kept state: the same source while none of them moved) and, for a job whose actions change
// nothing, its request's text (by its row's change marker where it has one).
struct Journalgrund {
    const Werkzeugregister* reg = nullptr;
    std::shared_ptr<const Protokollquelle> quelle;
    std::optional<std::string> auftrag;  // none: an action of the job changes something
    [[nodiscard]] bool gleich(const Journalgrund& g) const {
        return reg == g.reg && quelle && g.quelle &&
               (quelle == g.quelle || quelle->bytes == g.quelle->bytes) && auftrag == g.auftrag;
    }
};
struct Journal {
    Journalgrund grund;
    Eintrag eintrag;  // none where it has no lines
};
using Journale = std::vector<std::pair<std::int64_t, Journal>>;  // by job, sorted
// Each answering job's journal, kept between polls with what it was built from.
struct Journalstock {
    const Werkzeugregister* reg = nullptr;
    Journale journale;
};
Gespraechsvorrat<Journalstock> journalvorrat;

// The request's key of each job of `ids`, in their order: the job row's change marker where it
// has one, else its text.
Ergebnis<std::vector<std::string>> auftragsschluessel(MitarbeiterDb& db,
                                                      const std::vector<std::int64_t>& ids) {
    std::vector<std::string> schluessel(ids.size());
    if (ids.empty()) return schluessel;
    auto staende = auftragsstaende_lesen(db, ids);
    if (!staende) return std::unexpected(staende.error());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        auto& q = schluessel[i];
        if (const auto s = staende->find(ids[i]); s != staende->end()) {
            q += 'j';
            schluessel_feld(q, std::to_string(s->second));
            continue;
        }
        auto text = auftragstext_laden(db, ids[i]);
        if (!text) return std::unexpected(text.error());
        q += 't';
        schluessel_feld(q, *text);
    }
    return schluessel;
}

// What the journals of `arbeiten` (sorted, without repeats) are built from, in their order, from
// their sources `quellen`. A job whose source is the kept one is not looked at again.
Ergebnis<std::vector<Journalgrund>> journalgruende(const Werkzeugregister& r, MitarbeiterDb& db,
                                                   const std::vector<std::int64_t>& arbeiten,
                                                   const Protokollquellen& quellen,
                                                   const Journale* alt) {
    std::vector<Journalgrund> gruende;
    gruende.reserve(arbeiten.size());
    std::vector<std::int64_t> mit_text;
    std::vector<std::size_t> stellen;
    for (const auto& [id, z] : quellen) {
        gruende.push_back(Journalgrund{&r, z, std::nullopt});
        const auto* k = alt ? nach_id(*alt, id) : nullptr;
        const bool lesend = k && k->grund.reg == &r && k->grund.quelle == z
                                ? k->grund.auftrag.has_value()
                                : std::ranges::none_of(z->werkzeuge, [&](const std::string& w) {
                                      return !eingebautes_werkzeug_ist_lesend(r, w);
                                  });
        if (!lesend) continue;
        mit_text.push_back(id);
        stellen.push_back(gruende.size() - 1);
    }
    auto texte = auftragsschluessel(db, mit_text);
    if (!texte) return std::unexpected(texte.error());
    for (std::size_t k = 0; k < stellen.size(); ++k)
        gruende[stellen[k]].auftrag = std::move((*texte)[k]);
    return gruende;
}

// Whether the kept journals serve as they are: each job of `quellen` has its kept journal built
// from the same source (the same address: none of its actions moved) and, for a job whose actions
// change nothing, from the same request. The journals of jobs no longer listed stay beside them:
// the block does not grow, and the next build drops them.
Ergebnis<bool> journale_bleiben(const Werkzeugregister& r, MitarbeiterDb& db,
                                const Journalstock& alt, const Protokollquellen& quellen) {
    if (alt.reg != &r) return false;
    std::vector<std::int64_t> mit_text;
    std::vector<const std::string*> vorher;
    auto k = alt.journale.begin();
    for (const auto& [id, q] : quellen) {
        while (k != alt.journale.end() && k->first < id) ++k;
        if (k == alt.journale.end() || k->first != id || k->second.grund.quelle != q) return false;
        if (const auto& a = k->second.grund.auftrag) {
            mit_text.push_back(id);
            vorher.push_back(&*a);
        }
    }
    auto texte = auftragsschluessel(db, mit_text);
    if (!texte) return std::unexpected(texte.error());
    for (std::size_t i = 0; i < vorher.size(); ++i)
        if ((*texte)[i] != *vorher[i]) return false;
    return true;
}

// Under each answer of a job the panel shows the job's journal in the program's words, whatever
// the answer says: the journal of each answering job, by job.
Ergebnis<std::shared_ptr<const Journale>> auftragsjournale(
    const Werkzeugregister& r, MitarbeiterDb& db, const std::vector<Nachrichtenblick>& nachrichten,
    bool vorrat) {
    std::vector<std::int64_t> arbeiten;
    for (const auto& n : nachrichten)
        if (n.auftragsantwort()) arbeiten.push_back(*n.arbeit);
    std::ranges::sort(arbeiten);
    arbeiten.erase(std::ranges::unique(arbeiten).begin(), arbeiten.end());
    if (arbeiten.empty()) return std::make_shared<const Journale>();
    auto t = store::Transaktion::beginnen(db.verbindung);
    if (!t) return kontext::aus_speicher(t.error());
    const auto alt = vorrat ? journalvorrat.nehmen(db.datenordner, db.gespraech) : nullptr;
    const Journale* alte = alt ? &alt->journale : nullptr;
    // None when the sources cannot be told: then every journal is built and none kept.
    std::shared_ptr<const Protokollquellen> quellen;
    if (vorrat) {
        auto q = protokollquellen_lesen(db, arbeiten);
        if (!q) return std::unexpected(q.error());
        quellen = std::move(*q);
    }
    if (alt && quellen) {
        auto bleiben = journale_bleiben(r, db, *alt, *quellen);
        if (!bleiben) return std::unexpected(bleiben.error());
        if (*bleiben) {
            if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
            return std::shared_ptr<const Journale>(alt, &alt->journale);
        }
    }
    std::vector<Journalgrund> gruende;
    if (quellen) {
        auto g = journalgruende(r, db, arbeiten, *quellen, alte);
        if (!g) return std::unexpected(g.error());
        gruende = std::move(*g);
    }
    auto jetzt = std::make_shared<Journalstock>(Journalstock{&r, {}});
    jetzt->journale.reserve(arbeiten.size());
    for (std::size_t i = 0; i < arbeiten.size(); ++i) {
        const auto id = arbeiten[i];
        Journalgrund grund = quellen ? std::move(gruende[i]) : Journalgrund{};
        std::optional<Eintrag> e;
        if (quellen && alte)
            if (const auto* k = nach_id(*alte, id); k && k->grund.gleich(grund)) e = k->eintrag;
        if (!e) {
            auto zeilen = auftragsjournal_zeilen(db, id, r);
            if (!zeilen) return std::unexpected(zeilen.error());
            e = zeilen->empty() ? nullptr : std::make_shared<const json>(std::move(*zeilen));
        }
        jetzt->journale.emplace_back(id, Journal{std::move(grund), std::move(*e)});
    }
    if (auto c = t->commit(); !c) return kontext::aus_speicher(c.error());
    if (quellen) journalvorrat.ablegen(db.datenordner, db.gespraech, 0, jetzt);
    return std::shared_ptr<const Journale>(jetzt, &jetzt->journale);
}

// The parts a shown message was made of: the message as read, the calendar check's text, its
// job's journal and whether it is hidden.
struct Gezeigteteile {
    Eintrag aus;
    std::optional<std::string> text;
    Eintrag journal;
    bool verborgen = false;
    bool operator==(const Gezeigteteile&) const = default;
};
// The messages as the last build showed them, by id, each with the parts it was made of. The
// parts are held, so an address names one entry for as long as it is compared; a message made of
// the same parts is the entry the last report pointed to.
using Gezeigte = std::vector<std::pair<std::int64_t, std::pair<Gezeigteteile, Eintrag>>>;
Gespraechsvorrat<Gezeigte> gezeigte;

// The fields of the messages as read, once for every pass over them.
Eintragsblick<Nachrichtenblick> gelesene;

// Every shown message gets what the calendar check, its job's journal and the briefings' hiding
// give it; one that gets nothing stays the entry as read.
Ergebnis<void> nachrichten_zeigen(
    const Standanfrage& anfrage, MitarbeiterDb& db, Eintragsliste& nachrichten,
    const Markenliste& marken,
    const std::function<Ergebnis<void>(std::string_view, std::function<Ergebnis<void>()>)>&
        messen) {
    const bool vorrat = !anfrage.ganz;
    // A whole build's entries are new ones, read once.
    const auto ansehen = [](const json& n) { return nachricht_ansehen(n); };
    std::vector<Nachrichtenblick> blicke;
    if (vorrat) {
        blicke = gelesene.lesen(nachrichten, ansehen);
    } else {
        for (const auto& n : nachrichten) blicke.push_back(ansehen(*n));
    }
    std::vector<std::optional<std::string>> texte(nachrichten.size());
    if (auto r = messen("verlauf-bereinigen",
                        [&]() -> Ergebnis<void> {
                            // Only the zone is read, so the record as stored will do.
                            auto e = gespeicherte_einstellungen_laden(db);
                            if (!e) return std::unexpected(e.error());
                            auto t = kalenderbelege_finden(werkzeugregister(), db, blicke,
                                                           e->briefing.zeitzone, vorrat, &marken);
                            if (!t) return std::unexpected(t.error());
                            for (auto& [i, text] : *t) texte[i] = std::move(text);
                            return {};
                        });
        !r)
        return r;
    std::shared_ptr<const Journale> journale;
    if (auto r = messen("verlauf-journal",
                        [&]() -> Ergebnis<void> {
                            auto j = auftragsjournale(werkzeugregister(), db, blicke, vorrat);
                            if (!j) return std::unexpected(j.error());
                            journale = std::move(*j);
                            return {};
                        });
        !r)
        return r;
    std::vector<bool> verborgen(nachrichten.size());
    if (auto r = messen("verlauf-briefing",
                        [&]() -> Ergebnis<void> {
                            auto v = veraltete_briefings_finden(db, anfrage.betrieb, blicke,
                                                                vorrat ? &marken : nullptr);
                            if (!v) return std::unexpected(v.error());
                            for (const auto i : *v) verborgen[i] = true;
                            return {};
                        });
        !r)
        return r;
    const auto alt = vorrat ? gezeigte.nehmen(db.datenordner, db.gespraech) : nullptr;
    // The messages shown otherwise than read are all that stays, kept or made anew.
    Gezeigte jetzt;
    for (std::size_t i = 0; i < nachrichten.size(); ++i) {
        auto& n = nachrichten[i];
        // A message that gets nothing is not touched: it stays the entry as read.
        const Eintrag* journal =
            blicke[i].auftragsantwort() ? &nach_id(*journale, *blicke[i].arbeit)->eintrag : nullptr;
        if (!texte[i] && !(journal && *journal) && !verborgen[i]) continue;
        Gezeigteteile teile{n, std::move(texte[i]), journal ? *journal : nullptr, verborgen[i]};
        const auto id = blicke[i].id;
        Eintrag gezeigt;
        if (const auto* k = alt && id ? nach_id(*alt, *id) : nullptr; k && k->first == teile)
            gezeigt = k->second;
        if (!gezeigt) {
            json kopie = *n;
            if (teile.text) kopie["text"] = *teile.text;
            if (teile.journal) kopie["journal"] = *teile.journal;
            if (teile.verborgen) briefing_verbergen(kopie);
            gezeigt = std::make_shared<const json>(std::move(kopie));
        }
        if (vorrat && id) jetzt.emplace_back(*id, std::pair{std::move(teile), gezeigt});
        n = std::move(gezeigt);
    }
    if (vorrat) {
        nach_id_ordnen(jetzt);
        gezeigte.ablegen(db.datenordner, db.gespraech, 0,
                         std::make_shared<const Gezeigte>(std::move(jetzt)));
    }
    return {};
}

// Whether each job's entry has a mail reference not resolved yet.
Eintragsblick<bool> unaufgeloeste;

// A job whose mail reference is not resolved yet gets an entry of its own with it resolved; the
// others stay the kept entries.
void mailbezuege_aufloesen(app::Betrieb& b, Eintragsliste& auftraege) {
    json offen = json::array();
    std::vector<std::size_t> stellen;
    const auto unaufgeloest = unaufgeloeste.lesen(auftraege, [](const json& a) {
        const auto* k = core::json::feld(a, "context");
        if (!k || !k->is_object()) return false;
        const auto* r = core::json::feld(*k, "resolved");
        return !r || *r != true;
    });
    for (std::size_t i = 0; i < auftraege.size(); ++i) {
        if (!unaufgeloest[i]) continue;
        offen.push_back(*auftraege[i]);
        stellen.push_back(i);
    }
    if (stellen.empty()) return;
    auftrag_mailbezug_aufloesen(b, offen);
    for (std::size_t k = 0; k < stellen.size(); ++k)
        auftraege[stellen[k]] = std::make_shared<const json>(std::move(offen[k]));
}

// Each shown action's preview, kept with the entry it was made of and the state of the mail store
// the preview reads (nothing else; one text for the whole list): the stock gives an action's entry
// anew whenever its row moved, so a poll after a change previews only the actions whose entry or
// whose store moved, and the others stay the entries the last report pointed to.
Adressvorrat<Eintrag> vorschauvorrat;

void vorschauen(app::Betrieb& b, MitarbeiterDb& db, Eintragsliste& aktionen, bool vorrat) {
    std::optional<Leserzugriff> zugriff;
    if (auto s = leser_sperren(b)) zugriff.emplace(std::move(*s));
    std::optional<std::string> stand;
    if (vorrat) stand = zugriff ? vorschaustand(**zugriff) : std::optional<std::string>("-");
    Adressblock<Eintrag> alt;
    if (stand) alt = vorschauvorrat.nehmen(db.datenordner, db.gespraech);
    if (stand && alt.unter != *stand) alt = {};
    Adresssuche<Eintrag> suche(alt);
    Adressblock<Eintrag> jetzt{stand.value_or(std::string()), {}, {}};
    jetzt.eintraege.reserve(aktionen.size());
    jetzt.werte.reserve(aktionen.size());
    json offen = json::array();
    std::vector<std::size_t> stellen;
    for (std::size_t i = 0; i < aktionen.size(); ++i) {
        auto& e = aktionen[i];
        if (const auto k = suche.finden(i, e.get())) {
            jetzt.eintraege.push_back(std::move(alt.eintraege[*k]));
            jetzt.werte.push_back(std::move(alt.werte[*k]));
            e = jetzt.werte.back();
            continue;
        }
        offen.push_back(*e);
        stellen.push_back(i);
        jetzt.eintraege.push_back(e);
        jetzt.werte.emplace_back();
    }
    if (!offen.empty()) aktion_vorschau_bauen(zugriff ? &**zugriff : nullptr, offen);
    for (std::size_t k = 0; k < stellen.size(); ++k) {
        auto v = std::make_shared<const json>(std::move(offen[k]));
        jetzt.werte[stellen[k]] = v;
        aktionen[stellen[k]] = std::move(v);
    }
    if (stand) vorschauvorrat.ablegen(db.datenordner, db.gespraech, std::move(jetzt));
}

}  // namespace

std::optional<std::int64_t> freigabe_aktion_id(const json& nachricht) {
    const auto* rolle = core::json::feld(nachricht, "rolle");
    const auto* text = core::json::textfeld(nachricht, "text");
    if (!rolle || *rolle != "freigabe" || !text) return std::nullopt;
    auto wert = core::json::parse(*text);
    if (!wert) return std::nullopt;
    return json_ganzzahl(core::json::feld(*wert, "id"));
}

std::pair<std::int64_t, std::int64_t> aktion_zeitschluessel(const json& aktion) {
    return {json_ganzzahl(aktion, "zeit").value_or(0), json_ganzzahl(aktion, "id").value_or(0)};
}

namespace {

// What the thinning reads of an action: its (`zeit`, `id`) and whether it is done.
struct Aktionsblick {
    std::pair<std::int64_t, std::int64_t> zeitschluessel;
    bool fertig = false;
};

Aktionsblick aktion_ansehen(const json& aktion) {
    const auto* s = core::json::feld(aktion, "status");
    return {aktion_zeitschluessel(aktion),
            s && (*s == "abgelaufen" || *s == "abgelehnt" || *s == "erledigt")};
}

bool aktion_bleibt(const Aktionsblick& aktion, const std::unordered_set<std::int64_t>& a,
                   const std::unordered_set<std::int64_t>& b) {
    const auto id = aktion.zeitschluessel.second;
    return !aktion.fertig || a.contains(id) || b.contains(id);
}

// The five newest actions by their (`zeit`, `id`).
std::unordered_set<std::int64_t> neueste_aktionen(
    std::vector<std::pair<std::int64_t, std::int64_t>> paare) {
    const auto n = std::min<std::size_t>(paare.size(), 5);
    std::partial_sort(paare.begin(), paare.begin() + static_cast<std::ptrdiff_t>(n), paare.end(),
                      std::greater<>());
    std::unordered_set<std::int64_t> neueste;
    for (std::size_t i = 0; i < n; ++i) neueste.insert(paare[i].second);
    return neueste;
}

}  // namespace

void abgeschlossene_aktionen_ausduennen(json& aktionen, const std::unordered_set<std::int64_t>& a,
                                        const std::unordered_set<std::int64_t>& b) {
    if (!aktionen.is_array()) return;
    json behalten = json::array();
    for (auto& aktion : aktionen)
        if (aktion_bleibt(aktion_ansehen(aktion), a, b)) behalten.push_back(std::move(aktion));
    aktionen = std::move(behalten);
}

void aktionen_ausduennen(json& aktionen, const json& nachrichten) {
    if (!aktionen.is_array()) return;
    std::vector<std::pair<std::int64_t, std::int64_t>> paare;
    paare.reserve(aktionen.size());
    for (const auto& a : aktionen) paare.push_back(aktion_zeitschluessel(a));
    std::unordered_set<std::int64_t> genannt;
    if (nachrichten.is_array())
        for (const auto& n : nachrichten)
            if (auto id = freigabe_aktion_id(n)) genannt.insert(*id);
    abgeschlossene_aktionen_ausduennen(aktionen, genannt, neueste_aktionen(std::move(paare)));
}

namespace {

// The action each approval message names and what the thinning reads of each action, kept by
// their shared entries: an entry that stayed is the one the last report pointed to, so its text is
// not read again.
Eintragsblick<std::optional<std::int64_t>> genannte;
Eintragsblick<Aktionsblick> aktionsblicke;

}  // namespace

void aktionen_ausduennen(Eintragsliste& aktionen, const Eintragsliste& nachrichten) {
    const auto blicke = aktionsblicke.lesen(aktionen, aktion_ansehen);
    std::vector<std::pair<std::int64_t, std::int64_t>> paare;
    paare.reserve(blicke.size());
    for (const auto& a : blicke) paare.push_back(a.zeitschluessel);
    std::unordered_set<std::int64_t> genannt;
    for (const auto& id : genannte.lesen(nachrichten, freigabe_aktion_id))
        if (id) genannt.insert(*id);
    const auto neueste = neueste_aktionen(std::move(paare));
    std::size_t behalten = 0;
    for (std::size_t i = 0; i < aktionen.size(); ++i)
        if (aktion_bleibt(blicke[i], genannt, neueste))
            aktionen[behalten++] = std::move(aktionen[i]);
    aktionen.resize(behalten);
}

void gespraeche_ausduennen(json& gespraeche, std::int64_t gezeigt,
                           std::optional<std::int64_t> briefing) {
    if (!gespraeche.is_array()) return;
    json behalten = json::array();
    for (auto& g : gespraeche) {
        const auto id = json_ganzzahl(g, "id");
        if (id && (*id == gezeigt || id == briefing)) behalten.push_back(std::move(g));
    }
    gespraeche = std::move(behalten);
}

bool aktion_unbereinigt(store::Verbindung& v, const json& aktion) {
    return aktionsarbeit_unbereinigt(v, json_ganzzahl(aktion, "id"));
}

Ergebnis<json> arbeitsstand_laden(MitarbeiterDb& db, std::optional<std::int64_t> arbeit) {
    auto wert = meta_lesen(db, "doing:" + std::to_string(db.gespraech));
    if (!wert) return std::unexpected(wert.error());
    if (!arbeit || !*wert) return json();
    auto liste = core::json::parse(**wert);
    if (!liste || !liste->is_array()) return json();
    json behalten = json::array();
    for (const auto& e : *liste)
        if (json_ganzzahl(core::json::feld(e, "job")) == arbeit) behalten.push_back(e);
    return behalten.empty() ? json() : behalten;
}

Ergebnis<std::string> standmarke_lesen(const Standanfrage& anfrage, const Standumgebung& umgebung) {
    auto geliehen = GelieheneDb::leihen(anfrage.betrieb.datenordner);
    if (!geliehen) return std::unexpected(geliehen.error());
    MitarbeiterDb& db = **geliehen;
    if (auto r =
            reconcile_action_receipts(db, anfrage.betrieb, core::jetzt_ms(), umgebung.belegquellen);
        !r)
        return std::unexpected(r.error());
    // Read before everything the build reads, so that a commit after it changes the next mark.
    const auto schreibstand = store::schreibstand();
    const auto sync = anfrage.betrieb.stand ? app::sync_stand(anfrage.betrieb) : 0;
    auto fremde = fremde_festschreibungen(*geliehen);
    if (!fremde) return std::unexpected(fremde.error());
    std::string marke = std::to_string(schreibstand) + "/" + std::to_string(*fremde) + "/" +
                        std::to_string(sync) + "/" +
                        std::to_string(tagesbudget_verbraucht(db, core::jetzt_ms())) + "/";
    // Beside the databases: the model, the Kel-Server's live state and the connections' file.
    marke += json(anfrage.modell ? json(*anfrage.modell) : json()).dump();
    auto kel = kel_gespraech_laeufe_stand(anfrage.gespraech.value_or(1), db);
    if (!kel) return std::unexpected(kel.error());
    marke += kel->dump();
    auto k = app::anbindungen_laden(anfrage.betrieb.datenordner);
    marke += (k ? anbindungen_uebersicht(k->verbindungen) : json::array()).dump();
    return marke;
}

Ergebnis<json> chat_stand_bauen(const Standanfrage& anfrage, const Standumgebung& umgebung) {
    auto b = chat_stand_stuecke(anfrage, umgebung);
    if (!b) return std::unexpected(b.error());
    return als_json(*b);
}

Ergebnis<Standstuecke> chat_stand_stuecke(const Standanfrage& anfrage,
                                          const Standumgebung& umgebung) {
    const auto beginn = umgebung.uhr();
    std::vector<std::pair<std::string_view, std::uint64_t>> zeiten;
    auto messen = [&](std::string_view phase, auto&& schritt) {
        const auto a = umgebung.uhr();
        auto r = schritt();
        zeiten.emplace_back(
            phase,
            static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::milliseconds>(umgebung.uhr() - a).count()));
        return r;
    };
    // The chat panel polls this often: a kept connection spares the schema check.
    auto geliehen =
        messen("öffnen", [&] { return GelieheneDb::leihen(anfrage.betrieb.datenordner); });
    if (!geliehen) return std::unexpected(geliehen.error());
    MitarbeiterDb* const db = &**geliehen;
    if (auto r = gespraech_vorhanden_pruefen(*db, anfrage.gespraech.value_or(1)); !r)
        return std::unexpected(r.error());
    auto kel_stand = messen("kel-server", [&] {
        return kel_gespraech_laeufe_stand(anfrage.gespraech.value_or(1), *db);
    });
    if (!kel_stand) return std::unexpected(kel_stand.error());
    const json kel_server = json::parse(kel_stand->dump());
    json modell = nullptr;
    if (const auto* c = core::json::feld(kel_server, "connected"); c && *c == true)
        modell = "Kel-Server";
    else if (anfrage.modell)
        modell = *anfrage.modell;
    auto offen = offene_arbeiten_zaehlen(*db);
    if (!offen) return std::unexpected(offen.error());
    const std::int64_t lokal_offen = *offen;
    const std::int64_t aufrufe = tagesbudget_verbraucht(*db, core::jetzt_ms());
    // No external connections are configured in this program yet.
    // A broken configuration shows no connections rather than failing the poll.
    const json anbindungen = messen("anbindungen", [&] {
        auto k = app::anbindungen_laden(anfrage.betrieb.datenordner);
        return k ? anbindungen_uebersicht(k->verbindungen) : json::array();
    });
    auto kontext_text = meta_lesen(*db, "kontextStand:" + std::to_string(db->gespraech));
    if (!kontext_text) return std::unexpected(kontext_text.error());
    const json kontext = json_oder_null(*kontext_text);
    if (!anfrage.belege_abgeglichen)
        if (auto r = messen("belege",
                            [&] {
                                return reconcile_action_receipts(
                                    *db, anfrage.betrieb, core::jetzt_ms(), umgebung.belegquellen);
                            });
            !r)
            return std::unexpected(r.error());
    auto aktionen =
        messen("aktionen", [&] { return letzte_aktionen_teilen(*db, 100, !anfrage.ganz); });
    if (!aktionen) return std::unexpected(aktionen.error());
    auto auftraege = messen(
        "aufträge", [&] { return auftragsliste_teilen(*db, werkzeugregister(), !anfrage.ganz); });
    if (!auftraege) return std::unexpected(auftraege.error());
    messen("aufträge-mails", [&] {
        mailbezuege_aufloesen(anfrage.betrieb, *auftraege);
        return 0;
    });
    auto themen = messen("themen", [&] {
        // Cards whose mail is gone are left out only while the reader can be had.
        auto leser = leser_sperren(anfrage.betrieb);
        return themenkarten_laden(*db, leser ? &**leser : nullptr);
    });
    if (!themen) return std::unexpected(themen.error());
    messen("themen-quellen", [&] {
        kartenquellen_aufloesen(anfrage.betrieb, *themen);
        return 0;
    });
    auto stand = aktueller_auftrag_stand(*db);
    if (!stand) return std::unexpected(stand.error());
    std::int64_t wartend = lokal_offen;
    json status = stand->contains("status") ? (*stand)["status"] : json();
    if (auto aktiv = json_ganzzahl(core::json::feld(kel_server, "active"))) {
        wartend += *aktiv;
        if (lokal_offen == 0 && *aktiv >= 1) {
            const auto* s = core::json::feld(kel_server, "status");
            status = s ? *s : json();
        }
    }
    Markenliste verlaufsmarken;
    auto nachrichten = messen("verlauf", [&] {
        return gespraech_nachrichten_teilen(*db, 150, !anfrage.ganz, &verlaufsmarken);
    });
    if (!nachrichten) return std::unexpected(nachrichten.error());
    if (auto r = nachrichten_zeigen(anfrage, *db, *nachrichten, verlaufsmarken,
                                    [&](std::string_view phase, std::function<Ergebnis<void>()> f) {
                                        return messen(phase, f);
                                    });
        !r)
        return std::unexpected(r.error());
    auto einstellungen = mitarbeiter_einstellungen_laden(*db);
    if (!einstellungen) return std::unexpected(einstellungen.error());
    auto einstellungen_json = core::json::parse(core::json::to_json(*einstellungen));
    if (!einstellungen_json) return kontext::ohne_art(einstellungen_json.error().text());
    if (anfrage.lean) aktionen_ausduennen(aktionen->eintraege, *nachrichten);
    messen("aktionen-vorschau", [&] {
        vorschauen(anfrage.betrieb, *db, aktionen->eintraege, !anfrage.ganz);
        return 0;
    });
    auto gespraeche = messen("gespräche", [&] { return gespraeche_auflisten(*db); });
    if (!gespraeche) return std::unexpected(gespraeche.error());
    const auto gespraeche_zahl = laenge(*gespraeche);
    // The briefing record holds a plain integer, so it always names one.
    if (anfrage.lean)
        gespraeche_ausduennen(*gespraeche, db->gespraech, einstellungen->briefing.gespraech);
    auto wissen = messen("wissen", [&] { return regeln_und_erinnerungen_laden(*db); });
    if (!wissen) return std::unexpected(wissen.error());
    auto bericht = messen("rest", [&]() -> Ergebnis<json> {
        json b;
        b["kelServer"] = kel_server;
        b["topicCards"] = std::move(*themen);
        auto akte = themenakte_kontext(*db);
        if (!akte) return std::unexpected(akte.error());
        b["topicContext"] = std::move(*akte);
        auto dokumente = arbeitsdokumente_auflisten(db->verbindung, db->gespraech);
        if (!dokumente) return std::unexpected(dokumente.error());
        b["dokumente"] = std::move(*dokumente);
        auto ablaeufe = ablaeufe_des_gespraechs_laden(db->verbindung, db->gespraech);
        if (!ablaeufe) return std::unexpected(ablaeufe.error());
        b["ablaeufe"] = std::move(*ablaeufe);
        auto hinweise = arbeitsplan_hinweise_laden(*db);
        if (!hinweise) return std::unexpected(hinweise.error());
        b["arbeitsplanHinweise"] = std::move(*hinweise);
        auto wiedervorlagen = wiedervorlagen_seite(*db, false, 0);
        if (!wiedervorlagen) return std::unexpected(wiedervorlagen.error());
        b["wiedervorlagen"] = std::move(*wiedervorlagen);
        b["kontext"] = kontext;
        auto live = live_zustand_lesen(*db);
        if (!live) return std::unexpected(live.error());
        b["entstehend"] = live->value_or(json());
        b["gespraech"] = db->gespraech;
        b["gespraeche"] = std::move(*gespraeche);
        b["anbindungen"] = anbindungen;
        b["einstellungen"] = std::move(*einstellungen_json);
        b["modell"] = modell;
        const auto job = json_ganzzahl(core::json::feld(*stand, "jobId"));
        b["activeJobId"] = job ? json(*job) : json();
        b["status"] = status;
        if (lokal_offen <= 0) {
            b["doing"] = nullptr;
        } else {
            auto doing = arbeitsstand_laden(*db, job);
            if (!doing) return std::unexpected(doing.error());
            b["doing"] = std::move(*doing);
        }
        b["wartend"] = wartend;
        b["aufrufe"] = aufrufe;
        b["wissen"] = std::move(*wissen);
        return b;
    });
    if (!bericht) return std::unexpected(bericht.error());
    const auto dauer = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(umgebung.uhr() - beginn);
    };
    if (dauer() >= kLangsamerStand && umgebung.leistung) {
        std::string phasen;
        for (const auto& [name, ms] : zeiten)
            if (ms >= 5)
                phasen +=
                    (phasen.empty() ? "" : ", ") + std::string(name) + " " + std::to_string(ms);
        if (phasen.empty()) phasen = "alles unter 5";
        const auto detail = std::to_string(nachrichten->size()) + " Nachrichten, " +
                            std::to_string(auftraege->size()) + " Aufträge, " +
                            std::to_string(aktionen->eintraege.size()) + " Aktionen, " +
                            std::to_string(gespraeche_zahl) + " Gespräche; ms: " + phasen;
        umgebung.leistung("chat-stand", static_cast<std::uint64_t>(dauer().count()), detail);
    }
    Standstuecke stuecke{std::move(*bericht), {}};
    stuecke.listen.emplace("aktionen", std::move(aktionen->eintraege));
    stuecke.listen.emplace("nachrichten", std::move(*nachrichten));
    stuecke.listen.emplace("jobs", std::move(*auftraege));
    return stuecke;
}

}  // namespace kelvo::mitarbeiter
