/*
 * Keeps one live entry per run and pushes to each conversation's subscribers the difference
 * between what they were last sent and what the entry holds now. Callers take the lock, change an
 * entry and refresh its conversation; the refresh picks the entry to show and sends state first,
 * then text. Some setters change the entry without sending, so their effect reaches the page with
 * the next refresh. Apart from this state, with a mutex of its own, stands the wake-up signal,
 * whose counter and clock decide when waiting threads go on.
 */
#include "mitarbeiter/kel_server/live.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>

#include "core/json.hpp"
#include "core/utf8.hpp"
#include "core/zeit/zeit.hpp"
#include "platform/fenster/fenster_kanal.hpp"

namespace kelvo::mitarbeiter {

namespace {

using nlohmann::ordered_json;

constexpr std::size_t kTrailLaenge = 6;
// Counted in bytes of UTF-8, while the `base` sent with a piece counts UTF-16 units, so the two
// must not be mixed.
constexpr std::size_t kStueck = 3'000;

// Allocated once and left alive for the same reason as the state below: a late thread must still
// find a mutex it can lock.
std::mutex& live_mutex() {
    static auto* m = new std::mutex;
    return *m;
}

KelLiveZustand& live_zustand() {
    // Never destroyed: run tasks and command threads may still reach it while the process ends.
    static auto* z = new KelLiveZustand;
    return *z;
}

ordered_json text_oder_null(const std::optional<std::string>& t) {
    return t ? ordered_json(*t) : ordered_json(nullptr);
}

ordered_json trail_json(const std::vector<KelLaufHinweis>& trail) {
    auto a = ordered_json::array();
    for (const auto& h : trail)
        a.push_back(
            ordered_json{{"seq", h.seq}, {"phase", h.phase}, {"text", h.text}, {"at", h.at}});
    return a;
}

// The dump of this object is compared with the last one sent, so a field added here makes each of
// its changes send a new "state" message. The text and `seq` stay out, otherwise every extension
// of the answer would resend the whole state.
ordered_json zustandsobjekt(const KelLiveEintrag& e) {
    auto ids = ordered_json::array();
    for (const auto& f : e.approvals) {
        const auto it = f.find("id");
        // An approval without an id still takes a place as null, so the list is as long as the
        // entry's approvals.
        ids.push_back(it == f.end() ? ordered_json(nullptr) : *it);
    }
    return ordered_json{
        {"run", e.run},
        {"conversation", e.conversation},
        {"status", e.status},
        {"statusText", kel_eintrag_hinweis(e).text},
        {"waiting", e.waiting ? ordered_json(*e.waiting) : ordered_json(nullptr)},
        {"notice", text_oder_null(e.notice)},
        {"mode", text_oder_null(e.mode)},
        {"writing", e.writing},
        {"trail", trail_json(e.trail)},
        {"behind", e.behind},
        {"approvalIds", std::move(ids)},
    };
}

// A subscriber without a channel counts as a failed send, which gets it removed by the refresh.
bool senden(KelAbonnent& a, const ordered_json& nachricht) {
    return a.kanal && a.kanal->senden(nachricht.dump());
}

// Sends the subscriber what it lacks of the view; false when a send failed.
bool beliefern(KelAbonnent& a, const KelLiveEintrag* ansicht) {
    if (!ansicht) {
        // "gone" goes out once: the record is cleared after it, and a page that was never sent a
        // run gets nothing.
        if (!a.zuletzt) return true;
        const bool gut = senden(a, ordered_json{{"type", "gone"}, {"run", a.zuletzt->run}});
        a.zuletzt.reset();
        return gut;
    }
    const auto& e = *ansicht;
    const auto objekt = zustandsobjekt(e);
    auto s = objekt.dump();
    // A different run shares nothing with what was sent before. Forgetting the record forces both
    // a full state and a text reset.
    if (a.zuletzt && a.zuletzt->run != e.run) a.zuletzt.reset();
    bool gut = true;
    if (!a.zuletzt || a.zuletzt->zustand != s) {
        // `seq` is added to the message after the comparison, so a higher number alone sends
        // nothing.
        ordered_json m{{"type", "state"}, {"seq", e.seq}};
        for (const auto& [k, v] : objekt.items()) m[k] = v;
        // The send stands before `&& gut` so that it is still tried after an earlier failure,
        // while the result stays false.
        gut = senden(a, m) && gut;
    }
    // Within one text generation the text only grows, so the subscriber's text is a prefix
    // exactly when its generation is the entry's and it is not longer.
    const bool fortsetzung =
        a.zuletzt && a.zuletzt->textstand == e.textstand && a.zuletzt->bytes <= e.text.size();
    // Units the page holds before the next piece, sent as `base`. For a text of one ASCII letter,
    // one two-byte character and one four-byte character, 7 bytes were sent but the next base is 1
    // + 1 + 2 = 4.
    std::size_t utf16 = 0;
    if (fortsetzung) {
        utf16 = a.zuletzt->utf16;
        // With no new text the remainder is empty, there are no pieces and no message is sent. The
        // size check above also keeps `substr` within the text.
        for (const auto stueck :
             kel_text_stuecke(std::string_view(e.text).substr(a.zuletzt->bytes))) {
            gut = senden(a, ordered_json{{"type", "text"},
                                         {"run", e.run},
                                         {"base", utf16},
                                         {"text", stueck},
                                         {"seq", e.seq}}) &&
                  gut;
            utf16 += kel_utf16_laenge(stueck);
        }
    } else {
        const auto stuecke = kel_text_stuecke(e.text);
        // Sent even for an empty text, because the page must drop what it shows. The first piece
        // travels in the reset and the others follow as "text": 7,000 ASCII bytes give a reset
        // with 3,000, then 3,000 at base 3,000 and 1,000 at base 6,000.
        gut = senden(a, ordered_json{{"type", "reset"},
                                     {"run", e.run},
                                     {"text", stuecke.empty() ? std::string_view() : stuecke[0]},
                                     {"seq", e.seq}}) &&
              gut;
        for (std::size_t i = 0; i < stuecke.size(); ++i) {
            if (i > 0)
                gut = senden(a, ordered_json{{"type", "text"},
                                             {"run", e.run},
                                             {"base", utf16},
                                             {"text", stuecke[i]},
                                             {"seq", e.seq}}) &&
                      gut;
            utf16 += kel_utf16_laenge(stuecke[i]);
        }
    }
    // Recorded even when a send failed. That does no harm as long as the caller drops the
    // subscriber on false, as the refresh does.
    a.zuletzt = KelGesendet{e.run, e.textstand, e.text.size(), utf16, std::move(s)};
    return gut;
}

// The entry shown for a conversation and how many others it has, without copying.
std::pair<const KelLiveEintrag*, std::uint64_t> ansicht_finden(const KelLiveZustand& z,
                                                               std::int64_t gespraech) {
    // The result points into the map, so it holds until that entry is erased. The map has no
    // order, hence the explicit search for the lowest run: with runs 9, 4 and 7 the view is 4 and
    // two others stand behind it. Entries must be stored under their own `run`, since the key is
    // compared with that field.
    const KelLiveEintrag* beste = nullptr;
    std::uint64_t zahl = 0;
    for (const auto& [id, e] : z.laeufe) {
        if (e.conversation != gespraech) continue;
        ++zahl;
        if (!beste || id < beste->run) beste = &e;
    }
    // The count is unsigned, so zero entries must not reach the subtraction.
    return {beste, zahl == 0 ? 0 : zahl - 1};
}

// `stand` is a counter and not a flag: each waiter compares it with the value it saw at its start,
// so one wake-up ends all wakeable waits and nobody has to reset anything.
// `condition_variable_any` is needed for waits that take a stop token.
struct Wecksignal {
    std::mutex m;
    std::condition_variable_any cv;
    std::uint64_t stand = 0;
    bool testuhr = false;
    KelUhrzeit testzeit{};
    std::map<std::uint64_t, std::chrono::milliseconds> wartende;  // by the order they began
    std::uint64_t wartezahl = 0;
};

Wecksignal& wecksignal() {
    static auto* w = new Wecksignal;
    return *w;
}

}  // namespace

// The mutex is not recursive. A thread that holds this guard must not call a function that takes
// it again; the functions that receive a `KelLiveZustand&` are the ones to use then.
KelLiveSperre::KelLiveSperre() : lock_(live_mutex()), zustand_(&live_zustand()) {}

// Unlike the pushed state object this carries the text, the activity and the whole approvals,
// because it answers a page that asks for everything at once.
ordered_json kel_live_eintrag_json(const KelLiveEintrag& e) {
    auto aktivitaet = ordered_json::array();
    for (const auto& a : e.activity)
        aktivitaet.push_back(
            ordered_json{{"callId", a.call_id}, {"tool", a.tool}, {"done", a.done}});
    auto freigaben = ordered_json::array();
    for (const auto& f : e.approvals) freigaben.push_back(f);
    return ordered_json{
        {"run", e.run},
        {"conversation", e.conversation},
        {"status", e.status},
        {"text", e.text},
        {"seq", e.seq},
        {"waiting", e.waiting ? ordered_json(*e.waiting) : ordered_json(nullptr)},
        {"activity", std::move(aktivitaet)},
        {"approvals", std::move(freigaben)},
        {"notice", text_oder_null(e.notice)},
        {"mode", text_oder_null(e.mode)},
        {"writing", e.writing},
        {"trail", trail_json(e.trail)},
        {"behind", e.behind},
    };
}

KelWartehinweis kel_eintrag_hinweis(const KelLiveEintrag& e) {
    return kel_wartehinweis_text(e.waiting, e.status, e.activity, e.writing, e.mode);
}

void kel_lauf_hinweis_anhaengen(KelLiveEintrag& e) {
    auto h = kel_eintrag_hinweis(e);
    // Compared with the last notice alone, so a text that returns after a different one is
    // recorded again.
    if (!e.trail.empty() && e.trail.back().text == h.text) return;
    // Numbering goes on from the newest notice, and trimming takes the oldest, so numbers are not
    // reused: with 1 to 6 present, the next is 7 and 2 to 7 remain.
    const std::uint64_t seq = e.trail.empty() ? 1 : e.trail.back().seq + 1;
    e.trail.push_back(KelLaufHinweis{seq, h.phase, std::move(h.text), kel_jetzt_ms()});
    if (e.trail.size() > kTrailLaenge) e.trail.erase(e.trail.begin());
}

std::optional<KelLiveEintrag> kel_live_eintrag_suchen(const KelLiveZustand& z,
                                                      std::int64_t gespraech) {
    const auto [e, hinter] = ansicht_finden(z, gespraech);
    if (!e) return std::nullopt;
    KelLiveEintrag kopie = *e;
    kopie.behind = hinter;
    return kopie;
}

void kel_live_gespraech_aktualisieren(KelLiveZustand& z, std::int64_t gespraech) {
    // Without a watcher there is no need to search the entries or build any JSON.
    if (std::none_of(z.abonnenten.begin(), z.abonnenten.end(),
                     [&](const KelAbonnent& a) { return a.gespraech == gespraech; }))
        return;
    const auto [e, hinter] = ansicht_finden(z, gespraech);
    // `behind` is the view's, not the stored entry's: set it for the sends and put it back.
    auto* eintrag = const_cast<KelLiveEintrag*>(e);
    const std::uint64_t vorher = eintrag ? eintrag->behind : 0;
    if (eintrag) eintrag->behind = hinter;
    // Delivery happens inside the predicate, so a failed subscriber leaves in the same pass. Those
    // of other conversations are kept without being sent anything; a null entry makes the watchers
    // see "gone".
    std::erase_if(z.abonnenten, [&](KelAbonnent& a) {
        return a.gespraech == gespraech && !beliefern(a, eintrag);
    });
    if (eintrag) eintrag->behind = vorher;
}

void kel_live_abonnenten_aktualisieren(KelLiveZustand& z) {
    // Collected first because a refresh may erase subscribers, which would break a loop over them.
    // The set also gives two windows on one conversation a single refresh.
    std::set<std::int64_t> gespraeche;
    for (const auto& a : z.abonnenten) gespraeche.insert(a.gespraech);
    for (const auto g : gespraeche) kel_live_gespraech_aktualisieren(z, g);
}

void kel_live_laeufe_leeren(KelLiveZustand& z) {
    // The entries must be gone before the refresh, which then finds no view and reports "gone".
    z.laeufe.clear();
    kel_live_abonnenten_aktualisieren(z);
}

void kel_live_eintrag_aktualisieren(std::int64_t run) {
    auto z = kel_live_zustand_sperren();
    const auto it = z->laeufe.find(run);
    if (it == z->laeufe.end()) return;
    // Copied before the erase, which destroys the entry it is read from. If runs 4 and 7 exist and
    // 4 ends, the refresh then shows 7 with nothing behind it.
    const auto gespraech = it->second.conversation;
    z->laeufe.erase(it);
    kel_live_gespraech_aktualisieren(*z, gespraech);
}

void kel_live_zustand_zuruecksetzen(std::int64_t run, std::optional<std::string_view> grund) {
    auto z = kel_live_zustand_sperren();
    // No reason clears both problems. "key" leaves reachability as it was, "server" marks the link
    // unreachable, and any other reason marks it reachable but leaves the rejected key flag alone.
    // The flags are set even when the run has no entry.
    if (!grund) {
        z->schluessel_abgelehnt = false;
        z->erreichbar = true;
    } else if (*grund == "key") {
        z->schluessel_abgelehnt = true;
    } else if (*grund == "server") {
        z->erreichbar = false;
    } else {
        z->erreichbar = true;
    }
    const auto it = z->laeufe.find(run);
    if (it == z->laeufe.end()) return;
    // The entry keeps a view and not a copy, so the reason must refer to text that outlives it,
    // such as a literal. It is set before the notice, which is worked out from it.
    it->second.waiting = grund;
    kel_lauf_hinweis_anhaengen(it->second);
    kel_live_gespraech_aktualisieren(*z, it->second.conversation);
}

void kel_live_werkzeugaufruf_vermerken(const nlohmann::json& daten, std::int64_t run, bool fertig) {
    const auto text = [&](const char* k) {
        // Data that is no object, a missing key and a value that is no string all end as an empty
        // string instead of an exception.
        const auto it = daten.is_object() ? daten.find(k) : daten.end();
        return it != daten.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    auto call_id = text("call_id");
    auto tool = text("tool");
    auto z = kel_live_zustand_sperren();
    const auto it = z->laeufe.find(run);
    if (it == z->laeufe.end()) return;
    auto& e = it->second;
    // The call id ties the events of one call together: a start and a later finish with the same
    // id leave one activity, now done, with the tool name from the first event.
    const auto a = std::find_if(e.activity.begin(), e.activity.end(),
                                [&](const KelLaufAktivitaet& x) { return x.call_id == call_id; });
    if (a != e.activity.end())
        a->done = fertig;
    else
        e.activity.push_back(KelLaufAktivitaet{std::move(call_id), std::move(tool), fertig});
    // Cleared before the notice is appended, because the notice depends on it.
    e.writing = false;
    kel_lauf_hinweis_anhaengen(e);
}

// Adds no notice and sends nothing; an unknown run is ignored.
void kel_live_schreibt_setzen(std::int64_t run, bool schreibt) {
    auto z = kel_live_zustand_sperren();
    if (const auto it = z->laeufe.find(run); it != z->laeufe.end()) it->second.writing = schreibt;
}

void kel_live_modus_setzen(std::int64_t run, std::optional<std::string> modus) {
    auto z = kel_live_zustand_sperren();
    if (const auto it = z->laeufe.find(run); it != z->laeufe.end()) {
        it->second.mode = std::move(modus);
        it->second.writing = false;
    }
}

std::vector<ordered_json> kel_freigabeliste_bauen(const std::vector<auth::Approval>& freigaben,
                                                  std::string_view job, bool darf_entscheiden) {
    std::vector<ordered_json> aus;
    for (const auto& f : freigaben) {
        // An approval of another job or one already decided is left out, and the rest keep their
        // order.
        if (f.job_id != job || f.decision != "pending") continue;
        aus.push_back(ordered_json{
            {"id", f.id},
            {"title", kel_server_werkzeug_einordnen(f.tool)},
            {"tool", f.tool},
            {"args", ordered_json::parse(f.args.dump())},
            {"canDecide", f.can_decide.value_or(darf_entscheiden)},
            {"requiredApprover",
             f.required_approver ? ordered_json(*f.required_approver) : ordered_json(nullptr)},
        });
    }
    return aus;
}

std::uint64_t kel_live_abonnieren(std::string_view fenster, std::int64_t gespraech,
                                  std::shared_ptr<platform::Kanal> kanal) {
    auto z = kel_live_zustand_sperren();
    // Raised before use, so the first subscription gets 1.
    const auto nummer = ++z->letzte_nummer;
    std::erase_if(z->abonnenten, [&](const KelAbonnent& a) { return a.fenster == fenster; });
    // The new subscriber starts without a record of sent data, so the refresh below sends it the
    // full state and text if the conversation has an entry, and nothing otherwise.
    z->abonnenten.push_back(
        KelAbonnent{std::string(fenster), std::nullopt, std::move(kanal), nummer, gespraech});
    kel_live_gespraech_aktualisieren(*z, gespraech);
    return nummer;
}

void kel_live_abbestellen(std::uint64_t nummer) {
    auto z = kel_live_zustand_sperren();
    // Matched by number and not by window, so a late call with an old number cannot end the
    // window's newer subscription. An unknown number changes nothing.
    std::erase_if(z->abonnenten, [&](const KelAbonnent& a) { return a.nummer == nummer; });
}

ordered_json kel_live_antwort(std::int64_t gespraech) {
    auto z = kel_live_zustand_sperren();
    const auto ansicht = kel_live_eintrag_suchen(*z, gespraech);
    if (!ansicht) return nullptr;
    return ordered_json{{"status", kel_eintrag_hinweis(*ansicht).text},
                        {"run", kel_live_eintrag_json(*ansicht)}};
}

// The pieces are views into `text`, which must stay alive and unchanged while they are used.
// Exactly 3,000 bytes still make one piece.
std::vector<std::string_view> kel_text_stuecke(std::string_view text) {
    std::vector<std::string_view> stuecke;
    while (text.size() > kStueck) {
        auto ende = core::utf8::grenze_davor(text, kStueck);
        if (ende == 0) ende = kStueck;  // never stall on bytes that are no character
        stuecke.push_back(text.substr(0, ende));
        text.remove_prefix(ende);
    }
    if (!text.empty()) stuecke.push_back(text);
    return stuecke;
}

std::size_t kel_utf16_laenge(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        // Eight ASCII bytes at a time: memory texts are long and mostly ASCII.
        if (pos + 8 <= text.size()) {
            // Copied with `memcpy` because the position need not be aligned. The mask tests the
            // top bit of each byte; if none is set, the eight bytes are eight characters of one
            // unit each.
            std::uint64_t w = 0;
            std::memcpy(&w, text.data() + pos, 8);
            if ((w & 0x8080808080808080ULL) == 0) {
                n += 8;
                pos += 8;
                continue;
            }
        }
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++n;
            ++pos;
            continue;
        }
        // Decoding also moves `pos` on. Code points above 0xFFFF take a surrogate pair in UTF-16,
        // hence two units.
        n += core::utf8::naechstes(text, pos) > 0xFFFF ? 2 : 1;
    }
    return n;
}

std::string_view kel_utf16_kuerzen(std::string_view text, std::size_t n) {
    std::size_t einheiten = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Decodes ahead on a copy, so `pos` moves on only for a character that fits. With n = 2, a
        // letter followed by a four-byte character gives 1 + 2 = 3 units, and just the letter is
        // returned.
        std::size_t weiter = pos;
        const auto c = core::utf8::naechstes(text, weiter);
        const std::size_t breite = c > 0xFFFF ? 2 : 1;
        if (einheiten + breite > n) break;
        einheiten += breite;
        pos = weiter;
    }
    return text.substr(0, pos);
}

KelUhrzeit kel_uhr_jetzt() {
    auto& w = wecksignal();
    std::lock_guard lock(w.m);
    // The test clock starts at the zero time point and not at the present, so its values must not
    // be compared with real ones.
    return w.testuhr ? w.testzeit : std::chrono::steady_clock::now();
}

std::int64_t kel_jetzt_ms() { return std::max<std::int64_t>(core::jetzt_ms(), 0); }

void kel_server_wecken() {
    auto& w = wecksignal();
    {
        std::lock_guard lock(w.m);
        // Changed under the mutex, so a waiter cannot miss it between checking its condition and
        // falling asleep. The notification follows after the unlock, so woken threads do not run
        // into a held mutex.
        ++w.stand;
    }
    w.cv.notify_all();
}

namespace {

void warten(std::chrono::milliseconds dauer, const std::stop_token& stop, bool weckbar) {
    auto& w = wecksignal();
    std::unique_lock lock(w.m);
    // Read under the lock at the start: a wake-up given earlier does not shorten this wait. If it
    // begins at 4, the change to 5 ends it.
    const auto stand = w.stand;
    // The raised counter makes each key unique, and a map iterator stays valid while other waits
    // come and go, so the erase at the end removes exactly this one.
    const auto eintrag = w.wartende.emplace(++w.wartezahl, dauer).first;
    const auto geweckt = [&] { return weckbar && w.stand != stand; };
    // The clock is chosen once here. A wait already running on the real clock stays on it, so
    // tests must switch the clock before the wait begins.
    if (w.testuhr) {
        const auto ende = w.testzeit + dauer;
        w.cv.notify_all();  // tests wait for a waiter to appear
        // The end is fixed in test time: for a delay of 500 ms, moving the clock by 200 leaves the
        // wait running, and a further 300 ends it. A stop request ends it as well.
        w.cv.wait(lock, stop, [&] { return geweckt() || w.testzeit >= ende; });
    } else {
        w.cv.wait_until(lock, stop, std::chrono::steady_clock::now() + dauer, geweckt);
    }
    // The wait has taken the lock again by now, so the list is changed under the mutex however the
    // wait ended.
    w.wartende.erase(eintrag);
}

}  // namespace

void kel_warten_oder_wecken(std::chrono::milliseconds dauer, const std::stop_token& stop) {
    warten(dauer, stop, true);
}

void kel_pause(std::chrono::milliseconds dauer, const std::stop_token& stop) {
    warten(dauer, stop, false);
}

std::uint64_t kel_weckstand() {
    auto& w = wecksignal();
    std::lock_guard lock(w.m);
    return w.stand;
}

void kel_testuhr_einschalten() {
    auto& w = wecksignal();
    std::lock_guard lock(w.m);
    w.testuhr = true;
}

void kel_testuhr_vorstellen(std::chrono::milliseconds dauer) {
    auto& w = wecksignal();
    {
        std::lock_guard lock(w.m);
        // Moves the time even while the test clock is off, but has no effect on waits or readings
        // until it is switched on.
        w.testzeit += dauer;
    }
    w.cv.notify_all();
}

std::vector<std::pair<std::uint64_t, std::chrono::milliseconds>> kel_wartende() {
    auto& w = wecksignal();
    std::lock_guard lock(w.m);
    // A copy made under the lock, in the order the waits began; some of them may have ended by the
    // time the caller looks at it.
    return {w.wartende.begin(), w.wartende.end()};
}

}  // namespace kelvo::mitarbeiter
