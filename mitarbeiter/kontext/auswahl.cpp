/*
 * Decides which stored statements matter for a query and in what order, and splits message
 * histories into rounds. Statements are ranked by how many query words their search text contains,
 * then by newer version; rangkandidaten_laden applies the same measure while reading versions in
 * descending order, so it can stop early instead of loading a whole topic. A second ordering puts
 * memory ids by pinned, contested and decision. Several functions exist for JSON and for typed
 * statements, and both forms have to give the same order.
 */
#include "mitarbeiter/kontext/auswahl.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/text.hpp"
#include "mitarbeiter/kontext/erinnerungen.hpp"
#include "mitarbeiter/kontext/gedaechtnis.hpp"
#include "mitarbeiter/kontext/tabellen/erinnerungen.hpp"
#include "mitarbeiter/kontext/wortsuche.hpp"

namespace kelvo::kontext {

namespace {

using nlohmann::json;

// Invalid UTF-8 is replaced, so a damaged text can still be ranked instead of throwing.
std::string kompakt(const json& wert) {
    return wert.dump(-1, ' ', false, json::error_handler_t::replace);
}

// A missing member or a non-object yields a shared null, which lets lookups be nested without
// checks in between. The reference otherwise points into `objekt`, so that must outlive it.
const json& feld(const json& objekt, std::string_view name) {
    static const json kNichts;
    if (!objekt.is_object()) return kNichts;
    const auto it = objekt.find(name);
    return it == objekt.end() ? kNichts : *it;
}

// Counts just the JSON value true; a missing member, 1 or "true" does not pass.
bool wahr(const json& objekt, std::string_view name) { return feld(objekt, name) == true; }

bool angeheftet(const json& aussage) { return wahr(feld(aussage, "pflege"), "wichtig"); }

// Keeps order and duplicates and leaves out entries without the number, so positions do not match
// those in `aussagen`.
std::vector<std::int64_t> nummern(const json& aussagen, std::string_view name) {
    std::vector<std::int64_t> aus;
    if (aussagen.is_array())
        for (const auto& a : aussagen)
            if (const auto n = ganzzahl_feld(a, name)) aus.push_back(*n);
    return aus;
}

// A text member as the ranking writes it: its JSON form, quotes and escapes included. Plain
// ASCII needs no escape, which spares the common case a copy.
void kompakt_anfuegen(std::string& ziel, const std::string& text) {
    const bool schlicht = std::ranges::all_of(text, [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b >= 0x20 && b < 0x7f && c != '"' && c != '\\';
    });
    // An umlaut also comes this way, although it is written unescaped, because the dump replaces
    // invalid bytes as well and the plain path does not check for them.
    if (!schlicht) {
        ziel += kompakt(json(text));
        return;
    }
    ziel += '"';
    ziel += text;
    ziel += '"';
}

// The text the ranking searches: text, thread title and key as JSON texts, blank between.
std::string rangtext(const Aussagekopf& a) {
    std::string text;
    // The 8 extra bytes are three pairs of quotes and two blanks.
    text.reserve(a.text.size() + a.thema.size() + a.schluessel.size() + 8);
    kompakt_anfuegen(text, a.text);
    text += ' ';
    kompakt_anfuegen(text, a.thema);
    text += ' ';
    kompakt_anfuegen(text, a.schluessel);
    return text;
}

// Counts how many different entries of `woerter` occur, not how often. The match is a substring:
// "plan" is found in "Planung". The text is lowercased here but the words are not, so they have to
// arrive in lower case.
std::size_t anfragetreffer(const std::string& text, const std::vector<std::string>& woerter) {
    const auto klein = core::klein(text);
    return static_cast<std::size_t>(std::ranges::count_if(
        woerter, [&](const std::string& w) { return klein.find(w) != std::string::npos; }));
}

// Positions in ranking order: the most query words in the search text, then the newest
// version, then as loaded. `suchtext(i)` and `version(i)` describe the statement at i.
template <class Suchtext, class Version>
std::vector<std::size_t> rangfolge(std::size_t anzahl, std::string_view anfrage, Suchtext suchtext,
                                   Version version) {
    // Split once here, not once per statement.
    const auto woerter = suchbegriffe(anfrage);
    struct Rang {
        std::size_t treffer;
        std::int64_t version;
        std::size_t position;
    };
    std::vector<Rang> raenge;
    raenge.reserve(anzahl);
    for (std::size_t i = 0; i < anzahl; ++i)
        raenge.push_back({anfragetreffer(suchtext(i), woerter), version(i), i});
    // The position as last criterion leaves no ties, so the result is fixed although this sort is
    // not stable.
    std::ranges::sort(raenge, [](const Rang& x, const Rang& y) {
        if (x.treffer != y.treffer) return x.treffer > y.treffer;
        if (x.version != y.version) return x.version > y.version;
        return x.position < y.position;
    });
    std::vector<std::size_t> folge;
    folge.reserve(anzahl);
    for (const auto& r : raenge) folge.push_back(r.position);
    return folge;
}

using Vorrang = std::array<int, 3>;

// Pinned, contested, decision: 0 leads.
Vorrang vorrang(bool wichtig, bool widerspruch, bool entscheidung) {
    // Arrays compare from the front, so the first flag outweighs the others: a pinned statement
    // (0,1,1) comes before a contested decision (1,0,0).
    return {wichtig ? 0 : 1, widerspruch ? 0 : 1, entscheidung ? 0 : 1};
}

// `ids` sorted stably by the key of each id's first statement; (1,1,1) without one.
std::vector<std::int64_t> nach_vorrang_sortieren(
    std::vector<std::int64_t> ids, const std::unordered_map<std::int64_t, Vorrang>& rang) {
    if (ids.size() < 2) return ids;
    std::vector<std::pair<Vorrang, std::int64_t>> geordnet;
    geordnet.reserve(ids.size());
    for (const auto id : ids) {
        const auto r = rang.find(id);
        // An id without a statement ranks like a plain statement, so it keeps its place among
        // those.
        geordnet.emplace_back(r != rang.end() ? r->second : Vorrang{1, 1, 1}, id);
    }
    // Compares the key alone. Comparing whole pairs would order equal keys by id and lose the
    // incoming order.
    std::ranges::stable_sort(geordnet, {}, &std::pair<Vorrang, std::int64_t>::first);
    for (std::size_t i = 0; i < ids.size(); ++i) ids[i] = geordnet[i].second;
    return ids;
}

}  // namespace

namespace {

// A null role, meaning none was found, is no answer.
bool ist_antwortrolle(const std::string* r) {
    return r && (*r == "assistent" || *r == "briefing" || *r == "wiedervorlagen");
}

// The pointer refers into `n` and is null when there is no role as a string.
const std::string* rolle_von(const json& n) {
    if (!n.is_object()) return nullptr;
    const auto r = n.find("rolle");
    return r != n.end() && r->is_string() ? &r->get_ref<const std::string&>() : nullptr;
}

const std::string* rolle_von(const Verlaufsnachricht& n) { return &n.rolle; }

// Returns the index at which each round starts. A round opens with the first user message after an
// answer, so several questions in a row stay together, as do several answers. For nutzer, nutzer,
// assistent, assistent, nutzer the starts are 0 and 4.
template <class Nachricht>
std::vector<std::size_t> anfaenge_der_runden(std::span<const Nachricht> nachrichten) {
    std::vector<std::size_t> anfaenge;
    bool beantwortet = false;
    for (std::size_t i = 0; i < nachrichten.size(); ++i) {
        const auto* r = rolle_von(nachrichten[i]);
        // The first message opens a round whatever its role, so nothing lies before the first
        // start.
        if (anfaenge.empty() || (r && *r == "nutzer" && beantwortet)) {
            anfaenge.push_back(i);
            beantwortet = false;
        }
        // Set after the check above, so an answer affects the messages that follow it.
        if (ist_antwortrolle(r)) beantwortet = true;
    }
    return anfaenge;
}

}  // namespace

bool ist_antwort(const json& n) { return ist_antwortrolle(rolle_von(n)); }

std::vector<std::size_t> rundenanfaenge(std::span<const json> nachrichten) {
    return anfaenge_der_runden(nachrichten);
}

std::vector<std::size_t> rundenanfaenge(std::span<const Verlaufsnachricht> nachrichten) {
    return anfaenge_der_runden(nachrichten);
}

// Copies the messages into their rounds. As the starts begin at 0 and each round runs up to the
// next start, no message is lost or doubled; an empty history gives no rounds.
std::vector<std::vector<json>> verlauf_in_runden(const std::vector<json>& nachrichten) {
    const auto anfaenge = rundenanfaenge(nachrichten);
    std::vector<std::vector<json>> runden;
    runden.reserve(anfaenge.size());
    for (std::size_t r = 0; r < anfaenge.size(); ++r) {
        const auto ende = r + 1 < anfaenge.size() ? anfaenge[r + 1] : nachrichten.size();
        runden.emplace_back(nachrichten.begin() + static_cast<std::ptrdiff_t>(anfaenge[r]),
                            nachrichten.begin() + static_cast<std::ptrdiff_t>(ende));
    }
    return runden;
}

// Keeps the full list and changes just its order; limits are left to the caller.
Ergebnis<json> erinnerungen_nach_anfrage(store::Verbindung& v, std::int64_t gespraech,
                                         std::string_view anfrage) {
    auto aussagen = erinnerungen_des_themas(v, gespraech);
    if (!aussagen) return aussagen;
    return erinnerungen_ordnen(std::move(*aussagen), anfrage);
}

json erinnerungen_ordnen(json aussagen, std::string_view anfrage) {
    // Anything but an array comes back unchanged, as does a list with nothing to order.
    if (!aussagen.is_array() || aussagen.size() < 2) return aussagen;
    const auto folge = rangfolge(
        aussagen.size(), anfrage,
        [&](std::size_t i) {
            // Must stay the same text form as rangtext builds, or the two overloads would rank the
            // same statements differently.
            const auto& a = aussagen[i];
            return kompakt(feld(a, "text")) + ' ' + kompakt(feld(a, "thema")) + ' ' +
                   kompakt(feld(a, "schluessel"));
        },
        [&](std::size_t i) { return ganzzahl_feld(aussagen[i], "version").value_or(0); });
    json sortiert = json::array();
    sortiert.get_ref<json::array_t&>().reserve(folge.size());
    // Moving is possible because the order is complete by now and each index occurs in it once.
    for (const auto i : folge) sortiert.push_back(std::move(aussagen[i]));
    return sortiert;
}

// Returns pointers into `aussagen`, whose storage has to outlive the result.
std::vector<const Themenaussage*> erinnerungen_ordnen(std::span<const Themenaussage> aussagen,
                                                      std::string_view anfrage) {
    std::vector<const Themenaussage*> geordnet;
    geordnet.reserve(aussagen.size());
    if (aussagen.size() < 2) {
        for (const auto& a : aussagen) geordnet.push_back(&a);
        return geordnet;
    }
    const auto folge = rangfolge(
        aussagen.size(), anfrage, [&](std::size_t i) { return rangtext(aussagen[i]); },
        [&](std::size_t i) { return aussagen[i].version; });
    for (const auto i : folge) geordnet.push_back(&aussagen[i]);
    return geordnet;
}

namespace {

// A contested entry still needs an answer, so it does not count as settled.
bool erledigt(const Aussagekopf& a) { return a.einordnung_zustand == "erledigt" && !a.widerspruch; }

// A statement's place in the ranking: more query words, then the newer version, first.
struct Rangplatz {
    // The default comparison follows the order of the members, so `treffer` has to stay ahead of
    // `version`.
    std::size_t treffer = 0;
    std::int64_t version = 0;
    auto operator<=>(const Rangplatz&) const = default;
};

}  // namespace

namespace {

// Serves as the size of a piece from the text index and of a batch of rows read together.
constexpr std::size_t kStapel = 64;

// The versions one query word may occur in, highest first: the text index's matches read in
// pieces, and the versions of entries whose key or thread title match.
class Wortfolge {
  public:
    // Both sources are filled before the object is handed out, so kopf() is valid at once.
    static Ergebnis<Wortfolge> oeffnen(store::Verbindung& v, std::string ausdruck) {
        Wortfolge f(v, std::move(ausdruck));
        auto eintraege = versionen_ueber_eintraege(v, f.ausdruck_);
        if (!eintraege) return std::unexpected(eintraege.error());
        f.eintraege_ = std::move(*eintraege);
        // kopf() looks at the front of each list alone, so both must run from highest to lowest.
        std::ranges::sort(f.eintraege_, std::greater<>());
        if (auto r = f.nachladen(); !r) return std::unexpected(r.error());
        return f;
    }
    [[nodiscard]] std::optional<std::int64_t> kopf() const {
        std::optional<std::int64_t> k;
        if (t_ < text_.size()) k = text_[t_];
        // value_or covers an exhausted text list: the entry's own version then stands on both
        // sides of the comparison.
        if (e_ < eintraege_.size()) k = std::max(k.value_or(eintraege_[e_]), eintraege_[e_]);
        return k;
    }
    // Past `id`, which is the head.
    Ergebnis<void> weiter(std::int64_t id) {
        // A version found in both lists moves both cursors, so it appears as the head once.
        if (t_ < text_.size() && text_[t_] == id) ++t_;
        if (e_ < eintraege_.size() && eintraege_[e_] == id) ++e_;
        // Refills as soon as the piece is used up. Otherwise kopf() could report a lower version,
        // or none, while the index still held higher ones.
        if (t_ == text_.size() && !ende_) return nachladen();
        return {};
    }

  private:
    Wortfolge(store::Verbindung& v, std::string ausdruck)
        : v_(&v), ausdruck_(std::move(ausdruck)) {}
    Ergebnis<void> nachladen() {
        // The next piece continues below the last version of the current one, so this has to be
        // read before `text_` is replaced. The first call starts from the largest possible number.
        const auto unter = text_.empty() ? std::numeric_limits<std::int64_t>::max() : text_.back();
        auto stueck =
            versionen_im_textindex(*v_, ausdruck_, unter, static_cast<std::int64_t>(kStapel));
        if (!stueck) return std::unexpected(stueck.error());
        // A piece shorter than 64 is the last. If the matches end exactly at 64, one further read
        // returns nothing and sets the flag.
        ende_ = stueck->size() < kStapel;
        text_ = std::move(*stueck);
        t_ = 0;
        return {};
    }
    // Not owned; the connection has to outlive the sequence.
    store::Verbindung* v_;
    std::string ausdruck_;
    std::vector<std::int64_t> text_, eintraege_;
    std::size_t t_ = 0, e_ = 0;
    bool ende_ = false;
};

}  // namespace

// Loads the statements of entries that can lead, without reading the whole topic where the bound
// allows it. The ids are passed on in ascending order, so the result still has to be ranked.
Ergebnis<std::vector<Themenaussage>> rangkandidaten_laden(store::Verbindung& v,
                                                          std::int64_t gespraech,
                                                          std::string_view anfrage,
                                                          const json& treffer,
                                                          std::size_t hoechstens) {
    const auto woerter = suchbegriffe(anfrage);
    std::vector<Wortfolge> folgen;
    for (const auto& w : woerter) {
        auto f = Wortfolge::oeffnen(v, woerterausdruck({w}));
        if (!f) return std::unexpected(f.error());
        folgen.push_back(std::move(*f));
    }
    // A row the indexes may miss could hold every word.
    std::vector<std::int64_t> sonder;
    // Without query words nothing can score above 0, and the second loop below covers the versions
    // by itself.
    if (!woerter.empty()) {
        auto ids = versionen_ausser_wortindex(v);
        if (!ids) return std::unexpected(ids.error());
        sonder = std::move(*ids);
        std::ranges::sort(sonder, std::greater<>());
    }
    std::size_t s = 0;
    // The next version some word may occur in, and the most words any version from it on may
    // hold.
    const auto naechste = [&]() -> std::optional<Rangplatz> {
        std::optional<std::int64_t> id;
        // Counts the words that still have any version left, not those found at `id`, because the
        // bound must also hold for lower versions. With heads 90 and 70 and a third word
        // exhausted, the bound is 2 words at version 90.
        std::size_t offen = 0;
        for (const auto& f : folgen)
            if (const auto k = f.kopf()) {
                id = std::max(id.value_or(*k), *k);
                ++offen;
            }
        // While such a row remains, the bound has to assume the full number of words.
        if (s < sonder.size()) {
            id = std::max(id.value_or(sonder[s]), sonder[s]);
            offen = woerter.size();
        }
        if (!id) return std::nullopt;
        return Rangplatz{offen, *id};
    };

    // The best place of each unsettled entry read so far. A version's place is at most its
    // number of words and its id; versions are read highest first, and once the next one's bound
    // cannot beat the `hoechstens`-th entry, no later one can.
    std::unordered_map<std::int64_t, Rangplatz> beste;
    // A buffer kept between calls, since nth_element reorders its input and a map cannot be
    // reordered.
    std::vector<Rangplatz> plaetze;
    // The place a newcomer has to beat, or none while fewer than `hoechstens` entries are known.
    // The check for 0 also keeps `hoechstens - 1` from wrapping.
    const auto schranke = [&]() -> std::optional<Rangplatz> {
        if (beste.size() < hoechstens || hoechstens == 0) return std::nullopt;
        plaetze.clear();
        for (const auto& [_, p] : beste) plaetze.push_back(p);
        std::ranges::nth_element(plaetze,
                                 plaetze.begin() + static_cast<std::ptrdiff_t>(hoechstens - 1),
                                 std::greater<>());
        return plaetze[hoechstens - 1];
    };
    std::unordered_set<std::int64_t> gelesen;
    const auto lesen = [&](std::span<const std::int64_t> ids) -> Ergebnis<void> {
        if (ids.empty()) return {};
        // Marked before loading, so versions that return no row for this topic are not asked for
        // again.
        gelesen.insert(ids.begin(), ids.end());
        auto zeilen = rangzeilen_der_versionen(v, gespraech, json(ids).dump());
        if (!zeilen) return std::unexpected(zeilen.error());
        for (const auto& z : *zeilen) {
            // Settled entries must not take up places, or the search would stop before enough open
            // ones were found.
            if (erledigt(z)) continue;
            const Rangplatz p{anfragetreffer(rangtext(z), woerter), z.version};
            // An entry may be met through several versions; its best place counts.
            auto [it, neu] = beste.try_emplace(z.erinnerung, p);
            if (!neu) it->second = std::max(it->second, p);
        }
        return {};
    };
    std::vector<std::int64_t> stapel;
    // With a limit of 0 both search loops are skipped, while hits and priority entries are still
    // loaded.
    bool fertig = hoechstens == 0;
    while (!fertig) {
        auto n = naechste();
        if (!n) break;
        // If the last place in question holds 2 words at version 500, a bound of 2 at 480 ends the
        // search, but 3 at 480 does not. The second loop is then skipped too: the bound counts at
        // least one word, so a version with none ranks lower still.
        if (const auto grenze = schranke(); grenze && *n < *grenze) {
            fertig = true;
            break;
        }
        stapel.clear();
        for (; n && stapel.size() < kStapel; n = naechste()) {
            const auto id = n->version;
            // Each sequence standing at this version moves on, so a version containing several
            // query words enters the batch once.
            for (auto& f : folgen)
                if (f.kopf() == id)
                    if (auto r = f.weiter(id); !r) return std::unexpected(r.error());
            if (s < sonder.size() && sonder[s] == id) ++s;
            stapel.push_back(id);
        }
        if (auto r = lesen(stapel); !r) return std::unexpected(r.error());
    }
    // Then the versions without any query word, the newest first.
    for (std::int64_t vor = std::numeric_limits<std::int64_t>::max(); !fertig;) {
        auto ids = versionen_unter(v, vor, static_cast<std::int64_t>(4 * kStapel));
        if (!ids) return std::unexpected(ids.error());
        if (ids->empty()) break;
        // The next piece goes on below the lowest version of this one, which also guarantees
        // progress.
        vor = ids->back();
        stapel.clear();
        for (const auto id : *ids) {
            // Leaves just the inner loop; versions collected before this point are still read
            // below.
            if (const auto grenze = schranke(); grenze && Rangplatz{0, id} < *grenze) {
                fertig = true;
                break;
            }
            // The first loop has already rated these with their real number of words.
            if (!gelesen.contains(id)) stapel.push_back(id);
        }
        if (auto r = lesen(stapel); !r) return std::unexpected(r.error());
    }

    // The entries that may lead: the hits, the pinned, contested and decisions, and the best
    // ranked; each with all its statements.
    std::vector<std::int64_t> erinnerungen;
    if (treffer.is_array())
        for (const auto& t : treffer)
            if (const auto id = ganzzahl_feld(t, "erinnerung")) erinnerungen.push_back(*id);
    auto vorrangig = vorrangige_erinnerungen(v, gespraech);
    if (!vorrangig) return std::unexpected(vorrangig.error());
    erinnerungen.insert(erinnerungen.end(), vorrangig->begin(), vorrangig->end());
    std::vector<std::pair<Rangplatz, std::int64_t>> gereiht;
    gereiht.reserve(beste.size());
    for (const auto& [id, p] : beste) gereiht.emplace_back(p, id);
    // The id breaks ties between equal places, so the unordered map's order has no influence.
    std::ranges::sort(gereiht, std::greater<>());
    for (std::size_t i = 0; i < gereiht.size() && i < hoechstens; ++i)
        erinnerungen.push_back(gereiht[i].second);
    // unique removes neighbouring duplicates alone, so the ids have to be sorted first.
    std::ranges::sort(erinnerungen);
    erinnerungen.erase(std::ranges::unique(erinnerungen).begin(), erinnerungen.end());
    return themenaussagen_der_erinnerungen(v, gespraech, erinnerungen);
}

// Unlike the ordering above, anything but an array becomes an empty array here.
json erledigte_ausblenden(json aussagen) {
    if (!aussagen.is_array()) return json::array();
    auto& liste = aussagen.get_ref<json::array_t&>();
    std::erase_if(liste, [](const json& a) {
        return feld(feld(a, "einordnung"), "zustand") == "erledigt" && !wahr(a, "widerspruch");
    });
    return aussagen;
}

// Drops pointers from the list; the statements themselves stay with their owner.
void erledigte_ausblenden(std::vector<const Themenaussage*>& aussagen) {
    std::erase_if(aussagen, [](const Themenaussage* a) { return erledigt(*a); });
}

// Hits come first, then the remaining statements, and within equal priority that order holds. Hits
// 7 and 3 with statements for a pinned 5 and a plain 3 give 7, 3, 5 and after sorting 5, 7, 3.
std::vector<std::int64_t> erinnerungen_nach_vorrang(const json& treffer, const json& aussagen) {
    std::vector<std::int64_t> ids;
    std::unordered_set<std::int64_t> gesehen;
    for (const json* liste : {&treffer, &aussagen})
        for (const auto id : nummern(*liste, "erinnerung"))
            if (gesehen.insert(id).second) ids.push_back(id);
    if (ids.size() < 2) return ids;
    // The first statement of each memory decides, read once.
    std::unordered_map<std::int64_t, Vorrang> rang;
    if (aussagen.is_array())
        for (const auto& a : aussagen)
            if (const auto id = ganzzahl_feld(a, "erinnerung"); id && !rang.contains(*id))
                rang.emplace(*id, vorrang(angeheftet(a), wahr(a, "widerspruch"),
                                          feld(feld(a, "einordnung"), "art") == "entscheidung"));
    return nach_vorrang_sortieren(std::move(ids), rang);
}

std::vector<std::int64_t> erinnerungen_nach_vorrang(
    const json& treffer, std::span<const Themenaussage* const> aussagen) {
    std::vector<std::int64_t> ids;
    std::unordered_set<std::int64_t> gesehen;
    for (const auto id : nummern(treffer, "erinnerung"))
        if (gesehen.insert(id).second) ids.push_back(id);
    std::unordered_map<std::int64_t, Vorrang> rang;
    // One pass does both jobs: it appends ids not seen among the hits, and try_emplace keeps the
    // priority of an entry's first statement when further ones follow.
    for (const auto* a : aussagen) {
        if (gesehen.insert(a->erinnerung).second) ids.push_back(a->erinnerung);
        // An entry without an order is a fact.
        rang.try_emplace(a->erinnerung, vorrang(a->pflege.zeile.wichtig, a->widerspruch,
                                                a->einordnung_art == "entscheidung"));
    }
    return nach_vorrang_sortieren(std::move(ids), rang);
}

// Describes one loaded entry with the reason it was chosen. Being pinned is checked first, so a
// pinned entry that is also a hit is reported as pinned.
json geladene_erinnerung(const Versionsgruppe& gruppe, const json& treffer) {
    std::string_view grund = "Themenbezug und Aktualität";
    if (std::ranges::any_of(gruppe.aussagen,
                            [](const Themenaussage* a) { return a->pflege.zeile.wichtig; }))
        grund = "angeheftet";
    else if (treffer.is_array() && std::ranges::any_of(treffer, [&](const json& t) {
                 return ganzzahl_feld(t, "erinnerung") == gruppe.erinnerung;
             }))
        grund = "Suchtreffer zur aktuellen Frage";
    // Stays null for a group without statements; otherwise the first statement names the thread.
    json thema = nullptr;
    if (!gruppe.aussagen.empty()) thema = gruppe.aussagen.front()->thema;
    // Filled in step: the same index in both lists belongs to the same statement.
    std::vector<std::int64_t> belege, versionen;
    for (const auto* a : gruppe.aussagen) {
        belege.push_back(a->beleg);
        versionen.push_back(a->version);
    }
    return {{"belege", std::move(belege)},
            {"grund", grund},
            {"id", gruppe.erinnerung},
            {"thema", std::move(thema)},
            {"versionen", std::move(versionen)}};
}

}  // namespace kelvo::kontext
