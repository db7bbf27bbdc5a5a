/*
 * Turns a server's push stream into at most one change hint per signal. JmapPushSignal::next sends
 * one streaming request and hands each arriving part to Ereignisstrom, which cuts it into events;
 * jmap_mailstand_aus_ereignis takes the account's mail state from a "state" event, and Pushstand
 * decides whether that state is news. Pushstand is shared between signals and guarded by its own
 * mutex, while the parser lives for a single request. The address has to come from
 * jmap_ereignisquelle first, which fills in the session's template.
 */
#include "standards/jmap/push.hpp"

#include <nlohmann/json.hpp>

#include "core/json.hpp"
#include "platform/netz/http_client.hpp"
#include "platform/text.hpp"

namespace kelvo::jmap {

core::BackendResult<std::vector<Ereignisstrom::Ereignis>> Ereignisstrom::lesen(
    std::string_view teil) {
    std::vector<Ereignis> aus;
    for (const char c : teil) {
        // The flag outlives the call, so a CRLF cut between two parts still counts as one line
        // end. Without it the LF would read as a blank line and end the event early.
        if (nach_cr_ && c == '\n') {
            nach_cr_ = false;
            continue;
        }
        nach_cr_ = c == '\r';
        if (c == '\r' || c == '\n') {
            std::string_view z = zeile_;
            // A byte order mark may open the stream.
            if (anfang_ && z.starts_with("\xEF\xBB\xBF")) z.remove_prefix(3);
            // Tested on the first whole line, not the first part, so a mark split across parts is
            // still found.
            anfang_ = false;
            zeile(z, aus);
            // Cleared only now because z is a view into zeile_.
            zeile_.clear();
            continue;
        }
        zeile_.push_back(c);
        // With a limit of 64, a first data line of 40 bytes leaves 41 in daten_, LF included; the
        // 24th byte of the next line makes 65 and fails.
        if (zeile_.size() + daten_.size() + typ_.size() > grenze_)
            return std::unexpected(jmap_protokollfehler("Ereignis des Push-Kanals zu gross"));
    }
    return aus;
}

void Ereignisstrom::zeile(std::string_view z, std::vector<Ereignis>& aus) {
    if (z.empty()) {
        // An event counts once a data field was seen, even an empty one: "data" alone yields an
        // event with empty text, "event: state" alone yields none.
        if (mit_daten_) {
            // Each data line added its own LF, so "a" and "b" stand here as "a\nb\n". Just the
            // last LF goes; those from empty data lines stay.
            if (daten_.ends_with('\n')) daten_.pop_back();
            aus.push_back({typ_.empty() ? "message" : std::move(typ_), std::move(daten_)});
        }
        // Reset even when nothing was emitted, or the type would carry over to the next event.
        typ_.clear();
        daten_.clear();
        mit_daten_ = false;
        return;
    }
    if (z.front() == ':') return;
    const auto doppelpunkt = z.find(':');
    const std::string_view name = z.substr(0, doppelpunkt);
    std::string_view wert =
        doppelpunkt == std::string_view::npos ? std::string_view() : z.substr(doppelpunkt + 1);
    // One space belongs to the syntax; further ones are part of the value.
    if (wert.starts_with(' ')) wert.remove_prefix(1);
    if (name == "event") {
        typ_ = std::string(wert);
    } else if (name == "data") {
        daten_.append(wert);
        daten_.push_back('\n');
        mit_daten_ = true;
    }
}

std::optional<std::string> jmap_mailstand_aus_ereignis(std::string_view daten,
                                                       std::string_view account_id) {
    // The server's bytes go through the strict reader, whose depth limit keeps a deep event
    // from overflowing the stack.
    const auto gelesen = core::json::from_json<nlohmann::json>(daten);
    if (!gelesen || !gelesen->is_object()) return std::nullopt;
    const auto& j = *gelesen;
    const auto art = j.find("@type");
    const auto geaendert = j.find("changed");
    // The end checks come before each dereference, so their order matters. An "@type" that is no
    // string simply compares unequal.
    if (art == j.end() || *art != "StateChange" || geaendert == j.end() || !geaendert->is_object())
        return std::nullopt;
    const auto konto = geaendert->find(account_id);
    if (konto == geaendert->end() || !konto->is_object()) return std::nullopt;
    const auto stand = konto->find("Email");
    if (stand == konto->end() || !stand->is_string()) return std::nullopt;
    return stand->get<std::string>();
}

core::BackendResult<std::optional<core::Url>> jmap_ereignisquelle(const JmapZugang& zugang,
                                                                  const JmapSitzung& sitzung) {
    // contains has to come first: operator[] on a const object requires the key to exist.
    const auto* vorlage =
        sitzung.dokument.is_object() && sitzung.dokument.contains("eventSourceUrl")
            ? &sitzung.dokument["eventSourceUrl"]
            : nullptr;
    if (vorlage == nullptr || !vorlage->is_string()) return std::optional<core::Url>{};
    std::string t = vorlage->get<std::string>();
    // Filled in before the address is parsed, giving for example
    // types=Email&closeafter=no&ping=30. The pings also bring parts on a quiet stream, which next
    // needs to notice that its interval has passed.
    for (const auto& [platzhalter, wert] :
         {std::pair<std::string_view, std::string_view>{"{types}", "Email"},
          {"{closeafter}", "no"},
          {"{ping}", "30"}}) {
        platform::alle_ersetzen(t, platzhalter, wert);
    }
    const auto basis = core::Url::lesen(sitzung.adresse);
    const auto aufgeloest = basis ? core::Url::lesen(t, *basis) : std::nullopt;
    if (!aufgeloest) return std::unexpected(jmap_protokollfehler("eventSourceUrl ungültig"));
    // Checks the resolved address, so a relative template is judged by where it finally leads.
    auto geprueft = jmap_dienst_pruefen(zugang.einstellungen, aufgeloest->text());
    if (!geprueft) return std::unexpected(std::move(geprueft.error()));
    return std::optional<core::Url>(std::move(*geprueft));
}

// Compares and stores under one lock, so two streams given the same state cannot both report it.
// Only the latest state is kept: after s1 and s2, s1 is news again.
bool Pushstand::neu(const std::string& stand) {
    const std::lock_guard l(mutex_);
    if (stand_ == stand) return false;
    stand_ = stand;
    return true;
}

void Pushstand::ohne_push_merken() {
    const std::lock_guard l(mutex_);
    ohne_push_ = true;
}

bool Pushstand::ohne_push() const {
    const std::lock_guard l(mutex_);
    return ohne_push_;
}

bool JmapPushSignal::bis_zum_takt(std::chrono::steady_clock::time_point anfang,
                                  const std::stop_token& stop) {
    std::unique_lock l(mutex_);
    return !cv_.wait_until(l, stop, anfang + takt_, [] { return false; });
}

core::BackendResult<std::optional<core::ChangeHint>> JmapPushSignal::next(std::stop_token stop) {
    if (fertig_ || stop.stop_requested()) return std::optional<core::ChangeHint>{};
    // Set before the request, so a signal that failed is spent too and later calls return an empty
    // result.
    fertig_ = true;
    const auto anfang = std::chrono::steady_clock::now();
    const core::ChangeHint hinweis{folder_};

    platform::HttpAnfrage a;
    a.url = quelle_.text();
    a.kopfzeilen = jmap_anmeldung(zugang_);
    a.kopfzeilen.emplace_back("Accept", "text/event-stream");
    a.kopfzeilen.emplace_back("Cache-Control", "no-cache");
    long status = 0;
    bool strom = false;
    bool geaendert = false;
    std::optional<core::BackendError> fehler;
    Ereignisstrom leser;
    platform::HttpStrom s;
    // The poll interval bounds every stream: checked at each part (a ping
    // comes every 30 s), with room beyond it for the connection itself.
    s.gesamt = takt_ + std::chrono::seconds(30);
    bool abgelaufen = false;
    s.stopp = stop;
    // Runs before the body parts and decides how they are treated. The prefix match also accepts a
    // content type with parameters, such as a charset.
    s.kopf = [&](const platform::HttpKopf& k) {
        status = k.status;
        const auto typ = platform::kopfzeile_als_text(k.kopfzeilen, "content-type");
        strom =
            status == 200 && typ && platform::beginnt_ohne_ascii_gross(*typ, "text/event-stream");
    };
    s.teil = [&](std::string_view t) {
        if (!strom) return true;  // read to its end, as any answer
        // With an interval of 45 s and pings at 30 s and 60 s, the second ping ends the stream,
        // ahead of the total limit of 75 s.
        if (std::chrono::steady_clock::now() - anfang >= takt_) {
            abgelaufen = true;
            return false;
        }
        auto ereignisse = leser.lesen(t);
        if (!ereignisse) {
            // The handler can only answer yes or no, so the error is kept here until the transfer
            // has returned.
            fehler = std::move(ereignisse.error());
            return false;
        }
        for (const auto& e : *ereignisse) {
            if (e.typ != "state") continue;
            // neu also records the state, so it is called only for a state really found. A known
            // one leaves the stream open.
            if (auto stand = jmap_mailstand_aus_ereignis(e.daten, account_id_);
                stand && stand_->neu(*stand)) {
                geaendert = true;
                return false;
            }
        }
        return true;
    };
    auto r = zugang_.http.senden_strom(a, s);
    if (stop.stop_requested()) return std::optional<core::ChangeHint>{};
    // Read before r: the handler itself broke off the transfer in these cases, so whatever r
    // reports about that is no failure.
    if (geaendert || abgelaufen) return std::optional<core::ChangeHint>(hinweis);
    if (fehler) return std::unexpected(std::move(*fehler));
    if (!r) {
        using K = platform::HttpFehler::Kind;
        // The interval ran out while the stream was open: the poll's turn.
        if (r.error().kind == K::Zeitlimit) return std::optional<core::ChangeHint>(hinweis);
        if (r.error().kind == K::Abgebrochen) return std::optional<core::ChangeHint>{};
        return std::unexpected(jmap_transportfehler(r.error()));
    }
    // Comes before the wait, so a refused sign-in is reported at once.
    if (status == 401 || status == 403)
        return std::unexpected(core::BackendError::auth(std::string(jmap_anmeldung_fehlt_text)));
    // Cyrus 3.6 names an event source and answers it with 204; a server
    // without the route answers 404 or 405: polled from now on. Anything
    // else (a busy server) only costs this interval.
    if (!strom &&
        ((status >= 200 && status <= 299) || status == 404 || status == 405 || status == 501))
        stand_->ohne_push_merken();
    // A stream the server ended early: at most one look per interval.
    if (!bis_zum_takt(anfang, stop)) return std::optional<core::ChangeHint>{};
    // A 404 or a 503 ends here as well, so the folder is still named although no event did so.
    return std::optional<core::ChangeHint>(hinweis);
}

}  // namespace kelvo::jmap
