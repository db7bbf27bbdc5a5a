/*
 * Waits on a loopback listener for the browser's redirect, judges each request by its first line
 * alone and answers with a small HTML page. The receiver loop accepts one connection at a time,
 * reads the line and lets a pure decision function sort it into one of four outcomes. Two of them
 * answer and keep waiting, the other two answer and end the wait with a result or an error. The
 * sign-in variant wraps the same loop and accepts nothing but a code.
 */
#include "auth/rueckruf.hpp"

#include <map>
#include <optional>
#include <thread>

#include "auth/formular.hpp"
#include "core/url.hpp"
#include "platform/utf8.hpp"

namespace kelvo::auth {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t kZeilenGrenze = 8192;
// A browser sends its request line at once; a silent client must not hold
// the one-at-a-time receiver for long.
constexpr auto kJeVerbindung = 1s;
// The redirect address is "http://localhost:<port>", so the browser asks for "/".
constexpr std::string_view kRueckrufPfad = "/";
// The listener does not block, so this is the pause between two attempts to accept, and also about
// how late an idle wait notices its deadline.
constexpr auto kAbfrage = 25ms;

// Both texts go into the page unescaped, and seite_freigabe_fertig relies on that for its <br>.
// The callers pass fixed text; request data must not be handed in here.
std::string seite(std::string_view titel, std::string_view absatz) {
    return std::string("<!doctype html><meta charset=utf-8><title>Fenra Kelvo</title>") +
           "<body style=\"font-family:system-ui;display:grid;place-items:center;height:100vh;"
           "margin:0\"><div style=\"text-align:center\"><h1 style=\"font-size:1.25rem\">" +
           std::string(titel) + "</h1><p style=\"color:#666\">" + std::string(absatz) +
           "</p></div></body>";
}

// Content-Length needs bytes, which size() gives: an umlaut in the UTF-8 page counts as two.
std::string antwort(std::string_view seite, std::string_view status = "200 OK") {
    return "HTTP/1.1 " + std::string(status) +
           "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
           std::to_string(seite.size()) + "\r\nConnection: close\r\n\r\n" + std::string(seite);
}

// What one request line asks for.
struct Entscheidung {
    // Ungueltig: the callback path without a redirect of this sign-in (a
    // wrong or missing state included); NichtGefunden: any other path. Both
    // are answered and the wait goes on, so no local page can end it.
    enum class Art { Ungueltig, NichtGefunden, Ergebnis, Fehler };
    // The default makes every early return in entscheiden a 400 answer.
    Art art = Art::Ungueltig;
    Rueckruf ergebnis;
    Anmeldefehler fehler;
};

// Example: "GET /?code=abc&state=s HTTP/1.1" has the target "/?code=abc&state=s"; if state is "s",
// the outcome is Ergebnis with the code "abc".
Entscheidung entscheiden(std::string_view zeile, std::string_view state) {
    Entscheidung e;
    // The second word is the target; method, version and headers do not matter.
    std::size_t pos = 0;
    // Returns the next word after skipping blanks and line ends, and an empty view at the end of
    // the line. A line of a single word therefore has an empty target.
    auto wort = [&]() -> std::string_view {
        while (pos < zeile.size() && (zeile[pos] == ' ' || zeile[pos] == '\t' ||
                                      zeile[pos] == '\r' || zeile[pos] == '\n'))
            ++pos;
        const auto anfang = pos;
        while (pos < zeile.size() && zeile[pos] != ' ' && zeile[pos] != '\t' &&
               zeile[pos] != '\r' && zeile[pos] != '\n')
            ++pos;
        return zeile.substr(anfang, pos - anfang);
    };
    (void)wort();
    const auto ziel = wort();
    if (ziel.empty()) return e;
    const auto url = core::Url::lesen("http://localhost" + std::string(ziel));
    if (!url) return e;
    // The host is checked too, because a target without a leading slash would run on into it:
    // ".test/" makes "localhost.test".
    if (url->host() != "localhost" || url->pfad() != kRueckrufPfad) {
        e.art = Entscheidung::Art::NichtGefunden;
        return e;
    }
    if (!url->query()) return e;
    std::map<std::string, std::string> werte;
    // A repeated name overwrites the earlier value, so "code=eins&code=zwei" yields "zwei".
    for (auto& [name, wert] : formular_dekodieren(*url->query())) werte[name] = std::move(wert);
    // The pointer leads into werte and is null when the name is absent, which keeps an absent
    // field distinct from an empty one.
    const auto holen = [&](const char* name) -> const std::string* {
        const auto it = werte.find(name);
        return it == werte.end() ? nullptr : &it->second;
    };
    const auto* fehler = holen("error");
    const auto* freigabe = holen("admin_consent");
    const auto* code = holen("code");
    if (!fehler && !freigabe && !code) return e;

    // The state decides first, for every outcome: without it any local page
    // could end the sign-in with a refusal text of its own.
    const auto* gesendet = holen("state");
    if (!gesendet || *gesendet != state) return e;
    // An error outranks a consent or code sent along with it.
    if (fehler) {
        const auto* beschreibung = holen("error_description");
        e.art = Entscheidung::Art::Fehler;
        e.fehler =
            Anmeldefehler::abgelehnt(*fehler, beschreibung ? *beschreibung : "ohne nähere Angabe");
        return e;
    }
    e.art = Entscheidung::Art::Ergebnis;
    // A consent outranks a code. Without one, code cannot be null here: the check above required
    // one of the three fields, and an error has already returned.
    e.ergebnis =
        freigabe ? Rueckruf{Rueckruf::Art::Freigabe, {}} : Rueckruf{Rueckruf::Art::Code, *code};
    return e;
}

}  // namespace

std::string seite_anmeldung_fertig() {
    return seite("Anmeldung abgeschlossen",
                 "Sie können dieses Fenster schliessen und zu Fenra Kelvo zurückkehren.");
}
std::string seite_freigabe_fertig() {
    return seite("Fenra Kelvo ist freigegeben",
                 "Alle Mitarbeiter dieses Mandanten koennen sich ab jetzt anmelden.<br>Sie "
                 "koennen dieses Fenster schliessen.");
}
std::string seite_nicht_fertig() {
    return seite("Anmeldung nicht abgeschlossen", "Fenra Kelvo zeigt Ihnen, was fehlt.");
}
std::string seite_ungueltig() {
    return seite("Anfrage abgelehnt", "Diese Anfrage gehört nicht zur laufenden Anmeldung.");
}
std::string seite_nicht_gefunden() {
    return seite("Seite nicht gefunden",
                 "Hier wartet Fenra Kelvo nur auf die Rückkehr der Anmeldung.");
}

std::expected<Lauscher, Anmeldefehler> rueckruf_listener_binden() {
    auto l = Lauscher::binden();
    if (!l) return std::unexpected(Anmeldefehler::ein_ausgabe(l.error()));
    return std::move(*l);
}

std::uint16_t rueckruf_port(const Lauscher& lauscher) { return lauscher.port(); }

std::expected<Rueckruf, Anmeldefehler> oauth_rueckruf_empfangen(Lauscher& lauscher,
                                                                std::string_view state,
                                                                std::chrono::nanoseconds zeitlimit,
                                                                std::string_view erfolgsseite) {
    // A blocking accept would never come back to the deadline check while no client connects.
    if (auto r = lauscher.nicht_blockierend(); !r)
        return std::unexpected(Anmeldefehler::ein_ausgabe(r.error()));
    const auto frist = Uhr::now() + zeitlimit;
    for (;;) {
        // Checked between connections only. The error carries whole seconds, rounded down: a limit
        // of 1500 ms is reported as 1.
        if (Uhr::now() >= frist)
            return std::unexpected(Anmeldefehler::zeitablauf(static_cast<std::uint64_t>(
                std::chrono::duration_cast<std::chrono::seconds>(zeitlimit).count())));
        auto angenommen = lauscher.annehmen();
        if (!angenommen) return std::unexpected(Anmeldefehler::ein_ausgabe(angenommen.error()));
        if (!*angenommen) {
            std::this_thread::sleep_for(kAbfrage);
            continue;
        }
        // Refers into angenommen, which lives for one pass of the loop; leaving the pass ends the
        // connection.
        auto& verbindung = **angenommen;
        // The absolute end holds for reading and answering together, so a client that sends slowly
        // gains no time. The byte count stays open here because zeile_lesen sets its own limit.
        verbindung.grenzen_setzen(kJeVerbindung, Uhr::now() + kJeVerbindung, SIZE_MAX);
        const auto zeile = verbindung.zeile_lesen(kZeilenGrenze);
        // A failed read is closed unanswered; the wait goes on.
        if (!zeile || !platform::utf8_gueltig(*zeile)) continue;
        const auto e = entscheiden(*zeile, state);
        switch (e.art) {
            case Entscheidung::Art::Ungueltig:
                verbindung.alles_schreiben(antwort(seite_ungueltig(), "400 Bad Request"));
                continue;
            case Entscheidung::Art::NichtGefunden:
                verbindung.alles_schreiben(antwort(seite_nicht_gefunden(), "404 Not Found"));
                continue;
            case Entscheidung::Art::Fehler:
                // The browser gets a general page with status 200, while the reason goes to the
                // caller. Results of writing are ignored: a browser that has gone away does not
                // change the outcome.
                verbindung.alles_schreiben(antwort(seite_nicht_fertig()));
                return std::unexpected(e.fehler);
            case Entscheidung::Art::Ergebnis:
                verbindung.alles_schreiben(antwort(erfolgsseite));
                return e.ergebnis;
        }
    }
}

std::expected<std::string, Anmeldefehler> auf_code_warten(Lauscher& lauscher,
                                                          std::string_view state,
                                                          std::chrono::nanoseconds zeitlimit) {
    auto r = oauth_rueckruf_empfangen(lauscher, state, zeitlimit, seite_anmeldung_fertig());
    if (!r) return std::unexpected(r.error());
    // A consent with the right state ends the wait as well, but as an error, since it brings no
    // code to hand back.
    if (r->art != Rueckruf::Art::Code) return std::unexpected(Anmeldefehler::fremder_rueckruf());
    return std::move(r->code);
}

}  // namespace kelvo::auth
