#include "standards/jmap/anfrage.hpp"

#include <chrono>

#include "core/base64url.hpp"
#include "core/zeit/zeit.hpp"

namespace kelvo::jmap {

namespace {

constexpr std::string_view voll_text = "Bitte eine vollständige JMAP-HTTPS-Adresse eintragen.";
constexpr std::string_view https_text =
    "JMAP benötigt HTTPS ohne Zugangsdaten oder Fragment in der Adresse.";
constexpr int max_anfragen = 5;

std::string ursprung_text(const core::Url& url) {
    std::string t = url.schema() + "://" + url.host();
    if (url.port()) t += ":" + std::to_string(*url.port());
    return t;
}

}  // namespace

core::BackendError jmap_transportfehler(const platform::HttpFehler& f) {
    using K = platform::HttpFehler::Kind;
    core::BackendError e;
    switch (f.kind) {
        case K::Zeitlimit:
            e = core::BackendError::timeout(90'000);
            break;
        case K::ZuGross:
            e = jmap_protokollfehler("Antwort überschreitet die Abrufgrenze");
            break;
        case K::Empfang:
            e = core::BackendError::network("JMAP-Antwort unvollständig.");
            break;
        default:
            e = core::BackendError::network(
                "JMAP-Verbindung unterbrochen. Server und Netzwerk prüfen.");
    }
    e.nicht_angekommen = f.nicht_gesendet;
    return e;
}

platform::Kopfzeilen jmap_anmeldung(const JmapZugang& zugang) {
    platform::Kopfzeilen anmeldung;
    if (zugang.einstellungen.anmeldung == JmapAnmeldung::token) {
        anmeldung.emplace_back("Authorization", "Bearer " + zugang.geheimnis);
    } else {
        anmeldung.emplace_back(
            "Authorization", "Basic " + core::base64_kodieren(zugang.einstellungen.benutzer + ":" +
                                                              zugang.geheimnis));
    }
    return anmeldung;
}

core::BackendError jmap_protokollfehler(std::string_view text) {
    return core::BackendError::protocol("JMAP: " + std::string(text));
}

core::BackendResult<core::Url> jmap_adresse_pruefen(std::string_view text) {
    auto url = core::Url::lesen(text);
    if (!url) return std::unexpected(core::BackendError::other(std::string(voll_text)));
    if (url->schema() != "https" || url->host().empty() || !url->benutzer().empty() ||
        !url->passwort().empty() || url->fragment()) {
        return std::unexpected(core::BackendError::other(std::string(https_text)));
    }
    return std::move(*url);
}

core::BackendResult<core::Url> jmap_dienst_pruefen(const JmapEinstellungen& einstellungen,
                                                   std::string_view text) {
    auto kandidat = jmap_adresse_pruefen(text);
    if (!kandidat) return kandidat;
    const auto eigen = jmap_adresse_pruefen(einstellungen.url);
    if (!eigen) return std::unexpected(eigen.error());
    if (kandidat->gleicher_ursprung(*eigen)) return kandidat;
    for (const auto& o : einstellungen.erlaubte_origins) {
        const auto erlaubt = jmap_adresse_pruefen(o);
        if (erlaubt && kandidat->gleicher_ursprung(*erlaubt)) return kandidat;
    }
    return std::unexpected(
        core::BackendError::other("JMAP nennt einen weiteren Dienst (" + ursprung_text(*kandidat) +
                                  "). Dessen Ursprung zuerst unter den erweiterten "
                                  "JMAP-Einstellungen eintragen; Zugangsdaten "
                                  "wurden nicht dorthin gesendet."));
}

core::BackendResult<platform::HttpKlient> jmap_http_klient() {
    platform::HttpOptionen o;
    o.verbindungs_zeitlimit = std::chrono::seconds(15);
    o.gesamt_zeitlimit = std::chrono::seconds(90);
    o.max_antwort_bytes = jmap_antwortgrenze;
    o.weiterleitungen_folgen = false;
    o.nur_https = true;
    auto k = platform::HttpKlient::neu(std::move(o));
    if (!k)
        return std::unexpected(
            core::BackendError::network("JMAP-HTTP-Verbindung konnte nicht vorbereitet werden."));
    return std::move(*k);
}

std::uint64_t jmap_wartezeit(std::optional<std::string_view> retry_after, std::int64_t jetzt_ms) {
    const auto text = platform::kopfwert_als_text(retry_after);
    return (text ? core::retry_after_sekunden(*text, jetzt_ms) : std::nullopt).value_or(60);
}

core::BackendResult<JmapAntwort> jmap_anfrage_ausfuehren(
    const JmapZugang& zugang, std::string_view methode, std::string_view adresse,
    std::optional<std::string_view> body, std::string_view content_type, std::size_t grenze) {
    auto ziel = jmap_dienst_pruefen(zugang.einstellungen, adresse);
    if (!ziel) return std::unexpected(std::move(ziel.error()).vor_dem_senden());

    const platform::Kopfzeilen anmeldung = jmap_anmeldung(zugang);
    for (int anfragen = 0;; ++anfragen) {
        if (anfragen == max_anfragen)
            return std::unexpected(jmap_protokollfehler("Zu viele Weiterleitungen"));
        platform::HttpAnfrage a;
        a.methode = std::string(methode);
        a.url = ziel->text();
        a.kopfzeilen = anmeldung;
        if (body) {
            a.kopfzeilen.emplace_back("Content-Type", std::string(content_type));
            a.body = std::string(*body);
        }
        a.max_antwort_bytes = grenze;
        auto antwort = zugang.http.senden(a);
        if (!antwort) return std::unexpected(jmap_transportfehler(antwort.error()));

        const long status = antwort->status;
        if (status >= 300 && status <= 399) {
            if (methode != "GET") {
                return std::unexpected(jmap_protokollfehler(
                    "Schreibaufruf wurde umgeleitet und wird nicht wiederholt."));
            }
            const auto ort = platform::kopfwert_als_text(antwort->kopfzeile("location"));
            if (!ort) return std::unexpected(jmap_protokollfehler("Weiterleitungsziel fehlt"));
            const auto aufgeloest = core::Url::lesen(*ort, *ziel);
            if (!aufgeloest)
                return std::unexpected(jmap_protokollfehler("Weiterleitungsziel ungültig"));
            auto weiter = jmap_dienst_pruefen(zugang.einstellungen, aufgeloest->text());
            if (!weiter) return std::unexpected(std::move(weiter.error()));
            ziel = std::move(weiter);
            continue;
        }
        if (status == 401 || status == 403) {
            auto e = core::BackendError::auth(std::string(jmap_anmeldung_fehlt_text));
            // A refused sign-in carried out nothing.
            if (status == 401) return std::unexpected(std::move(e).vor_dem_senden());
            return std::unexpected(std::move(e));
        }
        if (status == 429) {
            return std::unexpected(core::BackendError::rate_limited(
                jmap_wartezeit(antwort->kopfzeile("retry-after"), core::jetzt_ms())));
        }
        if (status < 200 || status > 299) {
            return std::unexpected(core::BackendError::server(static_cast<std::uint16_t>(status),
                                                              "JMAP-Anfrage fehlgeschlagen."));
        }
        return JmapAntwort{std::move(antwort->body), ziel->text()};
    }
}

}  // namespace kelvo::jmap
