/*
 * Synchronises a mail folder over JMAP in batches, fetches full messages and chooses how to wait
 * for changes. `sync_folder` resumes a kept output, reads the token, asks Email/changes or lists
 * the folder anew; each route that yields changes ends in `schritt_ausgeben`, which hands out a
 * batch and a token that describes the rest. Two stores are shared between calls, each under its
 * own mutex: unfinished outputs in `ausgaben_` and mail properties in `vorab_`, which a delta
 * fills and `fetch_message` uses up. Losing either store costs repeated work but no data, since
 * the token is complete in itself.
 */
#include "standards/jmap/abgleich.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "core/zeit/zeit.hpp"
#include "standards/jmap/adapter.hpp"
#include "standards/jmap/anhang.hpp"
#include "standards/jmap/methode.hpp"
#include "standards/mail/mime.hpp"

namespace kelvo::jmap {

namespace {

// Upper limit of changes in one batch; what is left over moves into the token.
constexpr std::size_t stapelgroesse = 100;

constexpr Abfragetexte mailtexte{
    "Das JMAP-Postfach hat sich während der Aufzählung verändert; der Abgleich startet erneut.",
    "Gesamtzahl der Suchtreffer fehlt",
    "Unpassende Suchposition",
    "Ungültige E-Mail-Kennung",
    "Aufzählung ist widersprüchlich oder zu groß",
    "Aufzählung unvollständig oder zu groß",
    1'000'000,
};

// JMAP writes mailboxIds and keywords as sets, with `true` behind every key. A number or text
// there fails the comparison, and an empty object passes, so a caller that needs an entry has to
// check for that itself.
bool alle_wahr(const nlohmann::json& objekt) {
    return std::all_of(objekt.begin(), objekt.end(), [](const auto& w) { return w == true; });
}

// Email/get's list by id; jmap_mails_abrufen has checked that every entry has one.
std::unordered_map<std::string, nlohmann::json> nach_id(std::vector<nlohmann::json> mails) {
    std::unordered_map<std::string, nlohmann::json> m;
    m.reserve(mails.size());
    for (auto& mail : mails) {
        // Copied out before the mail is moved into the map. If an id came twice, the first entry
        // would stay.
        auto id = mail["id"].get<std::string>();
        m.emplace(std::move(id), std::move(mail));
    }
    return m;
}

// A missing date, a value that is not text and a date that cannot be read all give no result, so
// callers need a single check.
std::optional<std::int64_t> eingang_ms(const nlohmann::json& mail) {
    const auto it = mail.find("receivedAt");
    if (it == mail.end() || !it->is_string()) return std::nullopt;
    return core::iso_zeit_zu_ms(it->get_ref<const std::string&>());
}

// `contains` has to come before the index: on a constant object, `[]` with a missing key is
// undefined.
bool im_postfach(const nlohmann::json& mail, const std::string& postfach) {
    const auto it = mail.find("mailboxIds");
    return it != mail.end() && it->is_object() && it->contains(postfach) && (*it)[postfach] == true;
}

// JMAP keywords as the IMAP flags that the MIME reader turns into read, answered and categories.
std::string als_imap_flag(const std::string& schluesselwort) {
    if (schluesselwort == "$seen") return "\\Seen";
    if (schluesselwort == "$flagged") return "\\Flagged";
    if (schluesselwort == "$answered") return "\\Answered";
    if (schluesselwort == "$forwarded") return "$Forwarded";
    // Any other keyword keeps its spelling.
    return schluesselwort;
}

}  // namespace

core::BackendError leerlauf_fehler() {
    return core::BackendError::other(std::string(leerlauf_text));
}

// Compares the whole error, so this case must be raised through `leerlauf_fehler` to be
// recognised.
bool ist_leerlauf(const core::BackendError& e) { return e == leerlauf_fehler(); }

// An unreadable token is not an error: `sync_folder` answers an empty result with a new listing.
std::optional<Stand> stand_lesen(std::string_view text) {
    auto s = core::json::from_json<Stand>(text);
    if (!s) return std::nullopt;
    return std::move(*s);
}

// Serialises everything once, so that each later token is just three pieces joined: `vorn_` up to
// the opening bracket, the remaining entries, and `hinten_` from the closing bracket. `stellen_`
// holds where each entry starts plus the end: entries of 10 and 12 bytes with their commas give 0,
// 11 and 24.
Standausgabe::Standausgabe(Stand stand) {
    auto pending = std::move(stand.pending);
    // A moved-from vector has no guaranteed content, and the search below relies on an empty
    // array.
    stand.pending.clear();
    // Only `more` and the chain's bookkeeping follow `pending` in the record, and none of them
    // can hold that text unescaped, so its last occurrence is the field itself.
    const auto leer = core::json::to_json(stand);
    constexpr std::string_view feld = R"("pending":[])";
    const auto stelle = leer.rfind(feld);
    // The -1 cuts between the two brackets, leaving "[" in front and "]" behind.
    vorn_ = leer.substr(0, stelle + feld.size() - 1);
    hinten_ = leer.substr(stelle + feld.size() - 1);
    kopf_ = std::move(stand);
    stellen_.reserve(pending.size() + 1);
    for (const auto& c : pending) {
        stellen_.push_back(eintraege_.size());
        core::json::write(eintraege_, c);
        eintraege_.push_back(',');
    }
    // The closing offset lets the last entry be measured like the others and makes the number of
    // entries `stellen_.size() - 1`.
    stellen_.push_back(eintraege_.size());
}

// The view points into `eintraege_`. With nothing left, the length would come out as 0 - 1 and
// wrap around, hence the early return. In the example above, after one entry it is 24 - 11 - 1 =
// 12 bytes.
std::string_view Standausgabe::rest() const {
    if (leer()) return {};
    // Without the comma after the last entry.
    return std::string_view(eintraege_)
        .substr(stellen_[ab_], eintraege_.size() - stellen_[ab_] - 1);
}

// Compares piece by piece and so avoids building a large token. Equal total length means that the
// three pieces cover the token without gap or overlap, and the check of the start keeps `substr`
// within range.
bool Standausgabe::gleich(std::string_view token) const {
    const auto r = rest();
    return token.size() == vorn_.size() + r.size() + hinten_.size() && token.starts_with(vorn_) &&
           token.substr(vorn_.size(), r.size()) == r && token.ends_with(hinten_);
}

// Moves `ab_` forward and then forms the token from what remains, so a call cannot be repeated for
// the same batch. 250 entries come out as 100, 100 and 50.
core::BackendResult<core::SyncBatch> Standausgabe::naechster_schritt(bool neu_begonnen) {
    const auto bis = std::min(ab_ + stapelgroesse, stellen_.size() - 1);
    core::SyncBatch b;
    b.changes.reserve(bis - ab_);
    for (; ab_ < bis; ++ab_) {
        // The offsets include the comma, so one byte is taken off to leave plain JSON.
        const auto text = std::string_view(eintraege_)
                              .substr(stellen_[ab_], stellen_[ab_ + 1] - stellen_[ab_] - 1);
        auto c = core::json::from_json<core::Change>(text);
        if (!c)
            return std::unexpected(
                jmap_protokollfehler("Gespeicherter Abgleichstand ist unlesbar"));
        b.changes.push_back(std::move(*c));
    }
    const auto r = rest();
    b.new_state.reserve(vorn_.size() + r.size() + hinten_.size());
    b.new_state.append(vorn_).append(r).append(hinten_);
    // More is also due when the entries are used up but the server has announced further changes.
    b.has_more = kopf_.more || !leer();
    b.reset_baseline = neu_begonnen;
    return b;
}

// `ausgaben_.bytes` is raised and lowered by this figure, so it must not change while an output is
// stored there. The texts in `gesehen` count with the size of their string objects alone.
std::size_t Standausgabe::bytes() const {
    return sizeof *this + vorn_.capacity() + hinten_.capacity() + eintraege_.capacity() +
           stellen_.capacity() * sizeof(std::size_t) + kopf_.scope.capacity() +
           kopf_.folder.capacity() + kopf_.mail_state.capacity() +
           kopf_.gesehen.capacity() * sizeof(std::string);
}

// For a single step without keeping the output: the rest survives in the `new_state` of the batch.
core::BackendResult<core::SyncBatch> stand_stapel_abtrennen(Stand stand, bool neu_begonnen) {
    return Standausgabe(std::move(stand)).naechster_schritt(neu_begonnen);
}

core::BackendResult<std::vector<std::string>> jmap_mails_aufzaehlen(const JmapZugang& zugang,
                                                                    const JmapSitzung& sitzung,
                                                                    const nlohmann::json& filter) {
    // Oldest first, so newly received mail sorts behind what earlier pages have listed.
    const nlohmann::json argumente = {
        {"filter", filter}, {"sort", {{{"property", "receivedAt"}, {"isAscending", true}}}}};
    auto ids = jmap_abfrage_seiten(zugang, sitzung, "Email/query", argumente, mailtexte);
    if (!ids) return ids;
    // The views point into `ids`, which stays unchanged while the set is in use.
    std::unordered_set<std::string_view> gesehen;
    gesehen.reserve(ids->size());
    for (const auto& id : *ids) {
        if (!gesehen.insert(id).second)
            return std::unexpected(jmap_protokollfehler("Doppelte Kennungen in der Aufzählung"));
    }
    return ids;
}

// Asks in parts of at most `max_objects_in_get`; 250 ids at a limit of 100 take three calls. The
// result follows the server's order and leaves out ids reported as notFound, so callers look mails
// up by id and read absence as "no longer there".
core::BackendResult<std::vector<nlohmann::json>> jmap_mails_abrufen(
    const JmapZugang& zugang, const JmapSitzung& sitzung, const std::vector<std::string>& ids) {
    static const nlohmann::json eigenschaften = {"id",       "blobId",     "threadId", "mailboxIds",
                                                 "keywords", "receivedAt", "size"};
    std::vector<nlohmann::json> mails;
    for (std::size_t ab = 0; ab < ids.size(); ab += sitzung.max_objects_in_get) {
        const auto bis = std::min<std::size_t>(ids.size(), ab + sitzung.max_objects_in_get);
        const std::vector<std::string> teil(ids.begin() + static_cast<std::ptrdiff_t>(ab),
                                            ids.begin() + static_cast<std::ptrdiff_t>(bis));
        auto antwort = jmap_methode_aufrufen(zugang, sitzung, "Email/get",
                                             {{"ids", teil}, {"properties", eigenschaften}});
        if (!antwort) return std::unexpected(std::move(antwort.error()));
        auto liste = jmap_liste_holen(*antwort, "list");
        if (!liste) return std::unexpected(std::move(liste.error()));
        auto fehlt = jmap_liste_holen(*antwort, "notFound");
        if (!fehlt) return std::unexpected(std::move(fehlt.error()));
        const auto& l = **liste;
        // First check: each id asked must turn up in the list or in notFound. A silently missing
        // one would otherwise be taken for a deleted mail.
        std::unordered_set<std::string> erhalten;
        for (const auto& m : l) {
            if (m.is_object() && m.contains("id") && m["id"].is_string())
                erhalten.insert(m["id"].get<std::string>());
        }
        for (const auto& f : **fehlt) {
            if (f.is_string()) erhalten.insert(f.get<std::string>());
        }
        if (!std::all_of(teil.begin(), teil.end(),
                         [&](const auto& id) { return erhalten.contains(id); })) {
            return std::unexpected(jmap_protokollfehler("Email/get ist unvollständig"));
        }
        // Second check, the other way round: an entry that was not asked for, or has no usable id,
        // fails the whole call.
        const std::unordered_set<std::string> gefragt(teil.begin(), teil.end());
        for (const auto& m : l) {
            if (!m.is_object() || !m.contains("id") || !m["id"].is_string() ||
                !gefragt.contains(m["id"].get<std::string>())) {
                return std::unexpected(jmap_protokollfehler("Email/get liefert fremde Kennungen"));
            }
            // A missing property becomes null and is refused as not being an object. mailboxIds
            // must also have an entry, since a mail lies in at least one mailbox, while empty
            // keywords are normal.
            const auto& postfaecher = m.value("mailboxIds", nlohmann::json());
            const auto& schluessel = m.value("keywords", nlohmann::json());
            if (!postfaecher.is_object() || postfaecher.empty() || !alle_wahr(postfaecher) ||
                !schluessel.is_object() || !alle_wahr(schluessel) || !eingang_ms(m)) {
                return std::unexpected(jmap_protokollfehler(
                    "Email/get liefert unvollständige Nachrichteneigenschaften"));
            }
            mails.push_back(m);
        }
    }
    return mails;
}

// Puts separators into the compact form: 20240501T080000Z becomes 2024-05-01T08:00:00Z. No result
// means that the time cannot be written.
std::optional<std::string> jmap_after_text(std::int64_t ms) {
    const auto kompakt = core::kompakte_utc_zeit(ms);
    if (!kompakt) return std::nullopt;
    const std::string& k = *kompakt;  // YYYYMMDDTHHMMSSZ
    std::string t = k.substr(0, 4) + "-" + k.substr(4, 2) + "-" + k.substr(6, 2) + "T" +
                    k.substr(9, 2) + ":" + k.substr(11, 2) + ":" + k.substr(13, 2);
    // Keeps the remainder positive for times before 1970: -1 gives 999, which fits the seconds
    // already rounded down, hence 1969-12-31T23:59:59.999Z.
    const auto rest = ((ms % 1000) + 1000) % 1000;
    if (rest != 0) {
        char bruch[8];
        std::snprintf(bruch, sizeof bruch, ".%03d", static_cast<int>(rest));
        t += bruch;
    }
    return t + "Z";
}

core::BackendResult<Stand> jmap_ordnerinhalt_laden(const JmapZugang& zugang,
                                                   const JmapSitzung& sitzung,
                                                   std::string_view postfach,
                                                   std::optional<std::int64_t> seit) {
    // The state before the listing: what changes meanwhile comes again through Email/changes.
    auto zustand = jmap_methode_aufrufen(
        zugang, sitzung, "Email/get", {{"ids", nlohmann::json::array()}, {"properties", {"id"}}});
    if (!zustand) return std::unexpected(std::move(zustand.error()));
    auto state = jmap_text_holen(*zustand, "state");
    if (!state) return std::unexpected(std::move(state.error()));
    nlohmann::json filter = {{"inMailbox", postfach}};
    if (seit) {
        // If the limit cannot be written as text, the filter stays without it and the whole folder
        // is listed.
        if (auto after = jmap_after_text(*seit)) filter["after"] = *after;
    }
    auto ids = jmap_mails_aufzaehlen(zugang, sitzung, filter);
    if (!ids) return std::unexpected(std::move(ids.error()));
    // The listing is complete, so `more` is false and everything still to be handed out sits in
    // `pending`. The entries carry an id without content; messages are read through
    // `fetch_message`.
    Stand s{sitzung.scope, std::string(postfach), seit, std::move(*state), {}, false};
    s.pending.reserve(ids->size());
    for (const auto& id : *ids)
        s.pending.emplace_back(
            core::change::Upsert{kennung_bilden(sitzung, postfach, id), std::nullopt});
    return s;
}

// Takes the step first and keeps the output only if it succeeded and entries remain. Each folder
// has one kept output, so an older one for the same folder gives way.
core::BackendResult<core::SyncBatch> JmapAdapter::schritt_ausgeben(std::unique_ptr<Standausgabe> a,
                                                                   bool neu_begonnen) {
    auto b = a->naechster_schritt(neu_begonnen);
    if (!b || a->leer()) return b;
    const auto groesse = a->bytes();
    // Declared before the lock and therefore destroyed after it, which keeps the freeing of large
    // outputs from holding up other threads.
    std::vector<std::unique_ptr<Standausgabe>> weg;  // freed outside the lock
    std::lock_guard lock(ausgaben_.mutex);
    auto& offen = ausgaben_.offen;
    for (auto it = offen.begin(); it != offen.end();) {
        if ((*it)->kopf().folder == a->kopf().folder) {
            ausgaben_.bytes -= (*it)->bytes();
            weg.push_back(std::move(*it));
            it = offen.erase(it);
        } else {
            ++it;
        }
    }
    // The outputs kept longest go first. The loop also ends when none are left, so a single output
    // above the limit is still kept.
    while (!offen.empty() && ausgaben_.bytes + groesse > Ausgaben::hoechstens_bytes) {
        ausgaben_.bytes -= offen.front()->bytes();
        weg.push_back(std::move(offen.front()));
        offen.erase(offen.begin());
    }
    ausgaben_.bytes += groesse;
    offen.push_back(std::move(a));
    return b;
}

// Takes the output out of the store, so two calls with the same token cannot advance the same
// object. A miss is no error: the caller then reads the token itself.
std::unique_ptr<Standausgabe> JmapAdapter::ausgabe_nehmen(std::string_view postfach,
                                                          std::string_view token) {
    std::lock_guard lock(ausgaben_.mutex);
    auto& offen = ausgaben_.offen;
    const auto it = std::find_if(offen.begin(), offen.end(), [&](const auto& a) {
        return a->kopf().folder == postfach && a->gleich(token);
    });
    if (it == offen.end()) return nullptr;
    auto a = std::move(*it);
    ausgaben_.bytes -= a->bytes();
    offen.erase(it);
    return a;
}

core::BackendResult<core::SyncBatch> JmapAdapter::sync_folder(std::string_view folder_id,
                                                              core::SyncAnfrage anfrage) {
    auto s = sitzung();
    if (!s) return std::unexpected(std::move(s.error()));
    auto k = kennung_pruefen(*s, folder_id);
    if (!k) return std::unexpected(std::move(k.error()));
    const std::string& postfach = k->folder;
    // Used whenever the token cannot be continued. The `true` marks the first batch as a new
    // baseline; the batches after it come with false.
    const auto neu_auflisten = [&]() -> core::BackendResult<core::SyncBatch> {
        auto neu = jmap_ordnerinhalt_laden(zugang_, *s, postfach, anfrage.seit_ms);
        if (!neu) return std::unexpected(std::move(neu.error()));
        return schritt_ausgeben(std::make_unique<Standausgabe>(std::move(*neu)), true);
    };
    // The token of the last step goes on from what that step kept, without reading it again.
    if (anfrage.stand) {
        // The match of the text is not enough: account scope and time limit must still be those of
        // this request. Otherwise the output taken is dropped and the checks below lead to a new
        // listing.
        if (auto a = ausgabe_nehmen(postfach, *anfrage.stand);
            a && a->kopf().scope == s->scope && a->kopf().min == anfrage.seit_ms)
            return schritt_ausgeben(std::move(a), false);
    }
    auto stand = anfrage.stand ? stand_lesen(*anfrage.stand) : std::nullopt;
    if (!stand || stand->scope != s->scope || stand->folder != postfach ||
        stand->min != anfrage.seit_ms)
        return neu_auflisten();
    // What an earlier answer left over goes out before the server is asked again, so there is
    // never more than one delta in the token.
    if (!stand->pending.empty())
        return schritt_ausgeben(std::make_unique<Standausgabe>(std::move(*stand)), false);

    auto delta = jmap_methode_aufrufen(zugang_, *s, "Email/changes",
                                       {{"sinceState", stand->mail_state}, {"maxChanges", 100}});
    if (!delta) {
        // The server no longer knows the old state, so a full listing replaces the delta. Other
        // errors are passed on and leave the caller's token usable.
        if (delta.error() == jmap_protokollfehler("cannotCalculateChanges")) return neu_auflisten();
        return std::unexpected(std::move(delta.error()));
    }
    const auto& d = *delta;
    // A delta counted from another state would leave a gap, so the server must repeat the state
    // asked for.
    if (d.value("oldState", nlohmann::json()) != stand->mail_state) {
        return std::unexpected(jmap_protokollfehler("Delta-Zustand passt nicht zur Anfrage"));
    }
    std::vector<std::string> geaendert;
    std::unordered_set<std::string> schon;
    for (const auto* key : {"created", "updated"}) {
        auto liste = jmap_liste_holen(d, key);
        if (!liste) return std::unexpected(std::move(liste.error()));
        for (const auto& id : **liste) {
            if (!id.is_string())
                return std::unexpected(jmap_protokollfehler("Ungültige Delta-Kennung"));
            const auto& t = id.get_ref<const std::string&>();
            // An id can be both created and updated; it is taken once, at its first place.
            if (schon.insert(t).second) geaendert.push_back(t);
        }
    }
    auto zerstoert = jmap_liste_holen(d, "destroyed");
    if (!zerstoert) return std::unexpected(std::move(zerstoert.error()));
    // Checked up front because the later reads as text would throw on any other type.
    for (const auto& id : **zerstoert) {
        if (!id.is_string()) return std::unexpected(jmap_protokollfehler("Ungültige Löschkennung"));
    }
    auto neu = jmap_text_holen(d, "newState");
    if (!neu) return std::unexpected(std::move(neu.error()));
    const auto mehr = d.find("hasMoreChanges");
    if (mehr == d.end() || !mehr->is_boolean())
        return std::unexpected(jmap_protokollfehler("Delta-Abschluss fehlt"));
    // More to come from the very state asked: the next page would be this one again.
    if (mehr->get<bool>() && *neu == stand->mail_state)
        return std::unexpected(jmap_protokollfehler("Delta-Zustand rückt nicht vor"));
    std::unordered_map<std::string, nlohmann::json> mails;
    if (!geaendert.empty()) {
        auto geladen = jmap_mails_abrufen(zugang_, *s, geaendert);
        if (!geladen) return std::unexpected(std::move(geladen.error()));
        mails = nach_id(std::move(*geladen));
    }
    // A new state alone is no progress: a server may move it on (or back and forth) for ever
    // while it hands out nothing, the same ids again, or new ids that Email/get never finds.
    if (mehr->get<bool>()) {
        bool neues = false;
        // `gesehen` and `leerlauf` travel in the token, so the count goes on across calls. A page
        // with one unknown id sets it back to 0; `leerlauf_hoechstens` pages in a row without one
        // end in the idle error.
        const auto merken = [&](const std::string& id) {
            if (std::find(stand->gesehen.begin(), stand->gesehen.end(), id) != stand->gesehen.end())
                return;
            neues = true;
            stand->gesehen.push_back(id);
        };
        for (const auto& id : geaendert)
            if (mails.contains(id)) merken(id);
        for (const auto& id : **zerstoert) merken(id.get_ref<const std::string&>());
        // Drops the oldest ids so that the token cannot grow without limit.
        if (stand->gesehen.size() > gesehen_hoechstens)
            stand->gesehen.erase(
                stand->gesehen.begin(),
                stand->gesehen.end() - static_cast<std::ptrdiff_t>(gesehen_hoechstens));
        stand->leerlauf = neues ? 0 : stand->leerlauf + 1;
        if (stand->leerlauf >= leerlauf_hoechstens) return std::unexpected(leerlauf_fehler());
    } else {
        stand->leerlauf = 0;
        stand->gesehen.clear();
    }

    std::vector<std::pair<std::string, nlohmann::json>> bleibende;
    // Email/changes covers the whole account, not this folder. A changed mail that is gone, lies
    // elsewhere or is older than the limit becomes a Delete, even if this folder never held it, so
    // the receiver has to accept deletes for unknown ids.
    for (const auto& id : geaendert) {
        const auto m = mails.find(id);
        bool bleibt = m != mails.end() && im_postfach(m->second, postfach);
        if (bleibt && stand->min) {
            const auto eingang = eingang_ms(m->second);
            bleibt = eingang && *eingang >= *stand->min;
        }
        auto kennung = kennung_bilden(*s, postfach, id);
        if (bleibt) {
            stand->pending.emplace_back(core::change::Upsert{std::move(kennung), std::nullopt});
            // Moving out of `mails` works because `geaendert` has no duplicates, so no entry is
            // visited twice.
            bleibende.emplace_back(m->first, std::move(m->second));
        } else {
            stand->pending.emplace_back(core::change::Delete{std::move(kennung)});
        }
    }
    {
        std::lock_guard lock(vorab_.mutex);
        // Mails of another scope must not mix with these, and a store that would grow too large is
        // emptied as a whole rather than entry by entry.
        if (vorab_.scope != s->scope ||
            vorab_.mails.size() + bleibende.size() > Vorabmails::hoechstens)
            vorab_.mails.clear();
        vorab_.scope = s->scope;
        const auto jetzt = std::chrono::steady_clock::now();
        for (auto& [id, mail] : bleibende)
            vorab_.mails.insert_or_assign(std::move(id),
                                          Vorabmails::Eintrag{std::move(mail), jetzt});
    }
    // Appended last, so an id that is also among the changed ones ends as deleted.
    for (const auto& id : **zerstoert) {
        stand->pending.emplace_back(
            core::change::Delete{kennung_bilden(*s, postfach, id.get<std::string>())});
    }
    // The new state and the changes leading to it enter the token together. If the run stops
    // between batches, the rest is still in `pending`.
    stand->mail_state = std::move(*neu);
    stand->more = mehr->get<bool>();
    return schritt_ausgeben(std::make_unique<Standausgabe>(std::move(*stand)), false);
}

// Returns the messages in the order asked, without those that are gone or have left their folder,
// so the result can be shorter than the request. Any other failure ends the whole call.
core::BackendResult<std::vector<core::Item>> JmapAdapter::fetch_message(
    const std::vector<std::string>& message_ids) {
    auto s = sitzung();
    if (!s) return std::unexpected(std::move(s.error()));
    std::vector<Kennung> kennungen;
    kennungen.reserve(message_ids.size());
    for (const auto& id : message_ids) {
        auto k = kennung_pruefen(*s, id);
        if (!k) return std::unexpected(std::move(k.error()));
        kennungen.push_back(std::move(*k));
    }
    // What the last delta read already is not asked for again.
    std::unordered_map<std::string, nlohmann::json> mails;
    std::vector<std::string> email_ids;
    {
        std::unordered_set<std::string_view> gefragt;
        std::lock_guard lock(vorab_.mutex);
        const bool gleich = vorab_.scope == s->scope;
        const auto frueheste = std::chrono::steady_clock::now() - Vorabmails::frist;
        for (const auto& k : kennungen) {
            // `extract` removes the entry even when it turns out to be too old, so kept properties
            // serve one fetch at most. If the same mail is asked for through a second folder, it
            // is already found in `mails`.
            auto v = gleich ? vorab_.mails.extract(k.email) : decltype(vorab_.mails)::node_type{};
            if (v && v.mapped().gelesen >= frueheste) {
                mails.emplace(k.email, std::move(v.mapped().mail));
            } else if (!mails.contains(k.email) && gefragt.insert(k.email).second) {
                email_ids.push_back(k.email);
            }
        }
    }
    // Email/get in parts; the next part is asked beside the downloads of the one before.
    const std::size_t je_teil = std::max<std::uint64_t>(s->max_objects_in_get, 1);
    // Rounds up: 250 ids at 100 per part give 349 / 100 = 3 parts; no ids give 0.
    const std::size_t teile = (email_ids.size() + je_teil - 1) / je_teil;
    std::unordered_map<std::string_view, std::size_t> teil_von;
    teil_von.reserve(email_ids.size());
    // The keys are views into `email_ids`, which must not change from here on.
    for (std::size_t i = 0; i < email_ids.size(); ++i) teil_von.emplace(email_ids[i], i / je_teil);
    const auto teil_lesen =
        [&](std::size_t t) -> core::BackendResult<std::unordered_map<std::string, nlohmann::json>> {
        const auto ab = email_ids.begin() + static_cast<std::ptrdiff_t>(t * je_teil);
        // The last part is shorter: with 250 ids, part 2 takes min(100, 250 - 200) = 50.
        const std::vector<std::string> ids(ab, ab + static_cast<std::ptrdiff_t>(std::min(
                                                        je_teil, email_ids.size() - t * je_teil)));
        auto geladen = jmap_mails_abrufen(zugang_, *s, ids);
        if (!geladen) return std::unexpected(std::move(geladen.error()));
        return nach_id(std::move(*geladen));
    };
    if (teile > 0) {
        // The first part has no earlier downloads to run beside, so it is read before the loop.
        auto erster = teil_lesen(0);
        if (!erster) return std::unexpected(std::move(erster.error()));
        mails.merge(std::move(*erster));
    }

    const auto verarbeiten = [&](std::size_t i, const nlohmann::json& m,
                                 const std::string& roh) -> core::BackendResult<core::Item> {
        const auto& k = kennungen[i];
        const auto schluessel = m.find("keywords");
        if (schluessel == m.end() || !schluessel->is_object())
            return std::unexpected(jmap_protokollfehler("Schlagworte fehlen"));
        std::vector<std::string> flags;
        for (const auto& [wort, _] : schluessel->items()) flags.push_back(als_imap_flag(wort));
        auto eingang_text = jmap_text_holen(m, "receivedAt");
        if (!eingang_text) return std::unexpected(std::move(eingang_text.error()));
        const auto eingang = core::iso_zeit_zu_ms(*eingang_text);
        if (!eingang) return std::unexpected(jmap_protokollfehler("Ungültiges Eingangsdatum"));
        auto nachricht = mail::nachricht_aus_mime(
            zugang_.konto, message_ids[i], kennung_bilden(*s, k.folder, ""), roh, flags, *eingang);
        if (!nachricht) return std::unexpected(std::move(nachricht.error()));
        auto faden = jmap_text_holen(m, "threadId");
        if (!faden) return std::unexpected(std::move(faden.error()));
        // The scope in front keeps equal thread ids of different accounts apart.
        nachricht->thread = s->scope + ":" + *faden;
        // The flags passed to the reader were derived from JMAP keywords, so they are not kept as
        // flags of an IMAP server.
        nachricht->extensions.erase("imap.flags");
        nachricht->extensions["jmap.emailId"] = k.email;
        return core::Item(std::move(*nachricht));
    };

    // Each part's mails that are there, in the order asked; what was kept comes with the first.
    std::vector<std::vector<std::size_t>> stellen(std::max<std::size_t>(teile, 1));
    for (std::size_t i = 0; i < kennungen.size(); ++i) {
        const auto teil = teil_von.find(kennungen[i].email);
        stellen[teil == teil_von.end() ? 0 : teil->second].push_back(i);
    }
    // One place per id asked. Results are put in by index, so the order of the downloads does not
    // affect the order returned.
    std::vector<std::optional<core::Item>> plaetze(kennungen.size());
    for (std::size_t t = 0; t < stellen.size(); ++t) {
        // The pointers lead into `mails`. An unordered map keeps its elements in place when it
        // grows, and they are not used beyond this round.
        std::vector<std::pair<std::size_t, const nlohmann::json*>> treffer;
        for (const std::size_t i : stellen[t]) {
            const auto& k = kennungen[i];
            const auto m = mails.find(k.email);
            if (m != mails.end() && im_postfach(m->second, k.folder))
                treffer.emplace_back(i, &m->second);
        }
        std::vector<const nlohmann::json*> zu_laden;
        zu_laden.reserve(treffer.size());
        for (const auto& [_, m] : treffer) zu_laden.push_back(m);
        // The next part is collected separately, since the downloads read `mails` through those
        // pointers in the meantime; it is merged once they are done.
        std::unordered_map<std::string, nlohmann::json> naechster;
        std::function<core::BackendResult<void>()> nebenbei;
        // For the last part `nebenbei` stays empty.
        if (t + 1 < teile) {
            nebenbei = [&]() -> core::BackendResult<void> {
                auto r = teil_lesen(t + 1);
                if (!r) return std::unexpected(std::move(r.error()));
                naechster = std::move(*r);
                return {};
            };
        }
        auto geladen = jmap_blobs_laden(
            zugang_, *s, zu_laden,
            [&](std::size_t n, std::string roh) -> core::BackendResult<void> {
                // `n` counts within `zu_laden`, which has the same order as `treffer`; `i` is the
                // place in the original request.
                const auto [i, m] = treffer[n];
                auto item = verarbeiten(i, *m, roh);
                if (!item) return std::unexpected(std::move(item.error()));
                plaetze[i] = std::move(*item);
                return {};
            },
            nebenbei);
        if (!geladen) return std::unexpected(std::move(geladen.error()));
        mails.merge(std::move(naechster));
    }
    std::vector<core::Item> items;
    for (auto& p : plaetze)
        if (p) items.push_back(std::move(*p));
    return items;
}

core::BackendResult<std::unique_ptr<core::ChangeSignal>> JmapAdapter::watch_changes(
    std::string_view folder_id) {
    // Without a session this round polls; the pass that follows names the fault.
    if (auto sitzung =
            push_->ohne_push() ? std::nullopt : std::optional(jmap_sitzung_laden(zugang_, cache_));
        sitzung && *sitzung) {
        // Three outcomes: an error is remembered so that later rounds skip push, an empty result
        // polls for this round, and a source gives the push signal.
        auto quelle = jmap_ereignisquelle(zugang_, **sitzung);
        // An event source outside the allowed origins is never asked.
        if (!quelle) push_->ohne_push_merken();
        if (quelle && *quelle)
            return std::make_unique<JmapPushSignal>(zugang_, std::move(**quelle),
                                                    (*sitzung)->account_id, std::string(folder_id),
                                                    takt_, push_);
    }
    // Also reached when push was ruled out earlier, in which case no session is loaded at all.
    return std::make_unique<core::AbfrageChangeSignal>(std::string(folder_id), takt_);
}

}  // namespace kelvo::jmap
