/*
 * Sends one Anfrage as a streaming HTTP POST and turns the event stream that comes back into one
 * checked JSON text or a ModellFehler. Both public calls lead to anfordern, which applies the key
 * rule, builds the body, lets the HTTP client push parts into a local Stromleser and judges the
 * outcome once the transfer is over. State that changes during a call lives in locals of
 * anfordern; the object supplies settings, the client and a random stamp. When several things went
 * wrong at once, the order of the checks decides which error the caller sees.
 */
#include "agent/ki_verbindung.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <random>

#include "agent/strom.hpp"
#include "core/utf8.hpp"
#include "platform/zufall.hpp"

namespace kelvo::agent {

namespace {

// Above the client's default, so that a long answer ends as a damaged one.
constexpr std::size_t max_strom_bytes = 64u * 1024 * 1024;
// Of an error answer only the start is read; the rest is dropped.
constexpr std::size_t max_fehlerkoerper_bytes = 1024u * 1024;

platform::HttpKlient client_bauen(std::chrono::seconds zeitlimit) {
    platform::HttpOptionen o;
    // Connecting gets ten seconds at most and less if the whole call has less: a limit of 600 s
    // gives 10 s, one of 2 s gives 2 s.
    o.verbindungs_zeitlimit =
        std::min<std::chrono::milliseconds>(zeitlimit, std::chrono::seconds(10));
    o.gesamt_zeitlimit = zeitlimit;
    o.max_antwort_bytes = max_strom_bytes;
    auto client = platform::HttpKlient::neu(std::move(o));
    // If no client can be made with these options, a default-constructed one takes its place and
    // the constructor goes on; the options do not reach that one.
    return client ? std::move(*client) : platform::HttpKlient();
}

Verbindungsstempel stempel_wuerfeln() {
    Verbindungsstempel s{};
    // If the platform source fails, each byte is drawn anew from std::random_device, keeping the
    // low eight bits of a draw.
    if (!platform::zufall_fuellen(s)) {
        std::random_device zufall;
        for (auto& b : s) b = static_cast<std::uint8_t>(zufall());
    }
    return s;
}

}  // namespace

EndpunktVerbindung::EndpunktVerbindung(std::string_view basis_url, std::string modell,
                                       std::optional<std::string> schluessel,
                                       std::chrono::seconds zeitlimit,
                                       std::chrono::seconds stillstandslimit)
    : modell_(std::move(modell)),
      schluessel_(std::move(schluessel)),
      zeitlimit_(zeitlimit),
      stillstandslimit_(stillstandslimit),
      client_(client_bauen(zeitlimit)),
      stempel_(stempel_wuerfeln()) {
    while (!basis_url.empty() && basis_url.back() == '/') basis_url.remove_suffix(1);
    basis_url_ = std::string(basis_url);
}

std::shared_ptr<EndpunktVerbindung> modellverbindung_neu(std::string_view basis_url,
                                                         std::string modell,
                                                         std::optional<std::string> schluessel,
                                                         std::chrono::seconds zeitlimit,
                                                         std::chrono::seconds stillstandslimit) {
    return std::make_shared<EndpunktVerbindung>(basis_url, std::move(modell), std::move(schluessel),
                                                zeitlimit, stillstandslimit);
}

std::string EndpunktVerbindung::anfragekoerper(const Anfrage& anfrage) const {
    // nlohmann's objects keep their keys sorted, so the body is written in byte order.
    nlohmann::json body = {
        {"model", modell_},
        {"messages", nlohmann::json::array({{{"role", "system"}, {"content", anfrage.system}},
                                            {{"role", "user"}, {"content", anfrage.nutzer}}})},
        {"response_format",
         {{"type", "json_schema"},
          {"json_schema", {{"name", "antwort"}, {"strict", true}, {"schema", anfrage.schema}}}}},
        {"max_tokens", anfrage.max_token},
        {"temperature", 0.2},
        {"stream", true},
        {"stream_options", {{"include_usage", true}}},
    };
    // With thinking on, both keys are left out instead of being sent as "on", so the endpoint's
    // own default applies.
    if (!denken_) {
        body["chat_template_kwargs"] = {{"enable_thinking", false}};
        body["reasoning_effort"] = "none";
    }
    // The replace handler turns invalid UTF-8 in a prompt into U+FFFD; the default handler would
    // throw here. The -1 keeps the body on one line.
    return body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::expected<Modellantwort, ModellFehler> EndpunktVerbindung::antwort_holen(
    const Anfrage& anfrage, std::stop_token stopp) const {
    return anfordern(anfrage, nullptr, std::move(stopp));
}

std::expected<Modellantwort, ModellFehler> EndpunktVerbindung::antwort_holen_mit_fortschritt(
    const Anfrage& anfrage, Fortschritt fortschritt, std::stop_token stopp) const {
    return anfordern(anfrage, fortschritt, std::move(stopp));
}

std::expected<Modellantwort, ModellFehler> EndpunktVerbindung::anfordern(
    const Anfrage& anfrage, const Fortschritt& fortschritt, std::stop_token stopp) const {
    using std::unexpected;
    const std::string url = basis_url_ + "/chat/completions";
    // The key travels only where nobody on the way can read it.
    if (schluessel_ && !platform::url_schuetzt_zugangsdaten(url)) {
        // Returns before the request exists, so the key is never put into a header. The message
        // names the address but not the key.
        return unexpected(ModellFehler::nicht_erreichbar(fmt::format(
            "Der Schlüssel wird nur über HTTPS oder an diesen Rechner gesendet (Endpunkt {})",
            url)));
    }

    platform::HttpAnfrage http;
    http.methode = "POST";
    http.url = url;
    http.kopfzeilen.emplace_back("Content-Type", "application/json");
    if (schluessel_) http.kopfzeilen.emplace_back("Authorization", "Bearer " + *schluessel_);
    http.body = anfragekoerper(anfrage);

    // The callbacks below hold references to these locals, so they must not run after this
    // function has returned.
    Stromleser leser;
    long status = 0;
    std::string fehlerkoerper;
    platform::HttpStrom strom;
    strom.stillstand = stillstandslimit_;
    strom.gesamt = zeitlimit_;
    strom.stopp = std::move(stopp);
    // Noted as soon as the head arrives, because the part callback depends on it. A status still
    // at 0 later means that no head came.
    strom.kopf = [&](const platform::HttpKopf& kopf) { status = kopf.status; };
    strom.teil = [&](std::string_view teil) {
        if (status < 200 || status > 299) {
            // Takes just what still fits: with 1048000 bytes kept, 576 more are taken. The size
            // never passes the limit, so the subtraction cannot wrap.
            fehlerkoerper.append(teil.substr(0, max_fehlerkoerper_bytes - fehlerkoerper.size()));
            return fehlerkoerper.size() < max_fehlerkoerper_bytes;
        }
        strom_bytes_anfuegen(leser, teil);
        if (fortschritt && *fortschritt) {
            if (auto teilantwort = teilantwort_lesen(leser.inhalt)) (*fortschritt)(*teilantwort);
        }
        // Once the reader is done, false ends the transfer, so the call does not wait for the
        // server to close the connection.
        return !leser.fertig;
    };

    const auto ergebnis = client_.senden_strom(http, strom);
    using K = platform::HttpFehler::Kind;
    if (!ergebnis) {
        const auto& f = ergebnis.error();
        // Tested first, so a stopped call gives the same message before and after the head.
        if (f.kind == K::Abgebrochen) {
            return unexpected(ModellFehler::nicht_erreichbar("Die Anfrage wurde angehalten."));
        }
        if (status == 0) {
            if (f.kind == K::Zeitlimit) {
                return unexpected(ModellFehler::nicht_erreichbar(
                    fmt::format("Das Modell hat innerhalb von {} Sekunden nicht geantwortet.",
                                zeitlimit_.count())));
            }
            return unexpected(ModellFehler::nicht_erreichbar(f.text()));
        }
        if (status < 200 || status > 299) {
            // An error body that cannot be read counts as empty.
            return unexpected(ModellFehler::mit_status(
                static_cast<std::uint16_t>(status),
                http_fehler_deuten(static_cast<std::uint16_t>(status), "")));
        }
        // The model did answer, so this counts as unreadable, not unreachable, and carries the
        // usage read so far.
        if (f.kind == K::ZuGross) {
            return unexpected(ModellFehler::unlesbar(
                "Die KI-Antwort wurde nicht vollständig und fehlerfrei übertragen.",
                leser.verbrauch));
        }
        if (f.kind == K::Stillstand || f.kind == K::Zeitlimit) {
            return unexpected(ModellFehler::nicht_erreichbar(fmt::format(
                "Vom Modell kam {} Sekunden lang nichts mehr — der Strom steht. (Spätestens nach "
                "{} Minuten wird ohnehin abgebrochen.)",
                stillstandslimit_.count(), zeitlimit_.count() / 60)));
        }
        return unexpected(
            ModellFehler::nicht_erreichbar("Der Strom des Modells riss ab: " + f.text()));
    }
    status = ergebnis->status;
    if (status < 200 || status > 299) {
        const auto s = static_cast<std::uint16_t>(status);
        // Repaired first, since the cut at the byte limit can split a multi-byte character.
        return unexpected(ModellFehler::mit_status(
            s, http_fehler_deuten(s, core::utf8::reparieren(fehlerkoerper))));
    }

    strom_abschliessen(leser);
    auto teilung = gedanken_abtrennen(leser.inhalt);
    if (core::utf8::ist_leer(teilung.antwort)) {
        // Thoughts may have been kept apart by the reader or stood inside the content; either kind
        // selects the explanation for a model that only thought.
        const bool gedacht =
            !core::utf8::ist_leer(leser.gedanken) || !core::utf8::ist_leer(teilung.gedanken);
        return unexpected(ModellFehler::unlesbar(leere_antwort_deuten(leser.abbruchgrund, gedacht),
                                                 leser.verbrauch));
    }
    // Comes before the damage check, so an answer that is both cut off and damaged reports the
    // output limit.
    if (leser.abbruchgrund == "length") {
        return unexpected(ModellFehler::unlesbar(
            "Die KI-Antwort wurde am Ausgabelimit abgeschnitten.", leser.verbrauch));
    }
    if (leser.kaputt) {
        return unexpected(ModellFehler::unlesbar(
            "Die KI-Antwort wurde nicht vollständig und fehlerfrei übertragen.", leser.verbrauch));
    }
    // The whole text must parse, so prose around a JSON value is refused. This checks syntax only;
    // the schema is not compared here.
    if (!nlohmann::json::accept(teilung.antwort)) {
        return unexpected(ModellFehler::unlesbar(
            "Die KI hat keine vollständige, gültige JSON-Antwort geliefert.", leser.verbrauch));
    }
    return Modellantwort{std::move(teilung.antwort), leser.verbrauch};
}

}  // namespace kelvo::agent
