#include "app/konten/ersteinrichtung.hpp"

#include <exception>
#include <utility>

#include "core/url.hpp"
#include "core/utf8.hpp"
#include "ews/entdecken.hpp"
#include "ews/xml.hpp"
#include "platform/netz/http_client.hpp"
#include "platform/system.hpp"
#include "platform/verzeichnis.hpp"

namespace kelvo::app {

namespace {

using Uhr = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr milliseconds kAnfrageFrist{6'000};
constexpr int kMaxAnfragen = 2;
// The whole directory session; the rest of the limit is the Autodiscover requests'.
constexpr milliseconds kVerzeichnisFrist{3'000};
// Less than this left: no request is started.
constexpr milliseconds kRestMindestens{500};

std::string_view nach_at(std::string_view adresse) {
    const auto at = adresse.rfind('@');
    return at == std::string_view::npos ? std::string_view{} : adresse.substr(at + 1);
}

std::optional<std::string> ews_adresse_suchen(std::string_view adresse,
                                              const std::vector<std::string>& punkte,
                                              Uhr::time_point ende) {
    const auto domaene = nach_at(adresse);
    if (domaene.empty()) return std::nullopt;
    platform::HttpOptionen optionen;
    optionen.nur_https = true;
    optionen.weiterleitungen_folgen = false;
    auto klient = platform::HttpKlient::neu(optionen);
    if (!klient) return std::nullopt;
    const std::string body = ews::ews_autodiscover_body(adresse);
    int anfragen = 0;
    for (const auto& punkt : punkte) {
        const auto ziel = autodiscover_ziel(punkt, domaene);
        if (!ziel) continue;
        if (anfragen == kMaxAnfragen) break;
        const auto rest = std::chrono::duration_cast<milliseconds>(ende - Uhr::now());
        if (rest < kRestMindestens) break;
        ++anfragen;
        platform::HttpAnfrage a;
        a.methode = "POST";
        a.url = *ziel;
        a.kopfzeilen = {{"Content-Type", "text/xml"}};
        a.body = body;
        a.zeitlimit = std::min(kAnfrageFrist, rest);
        a.anmeldung = platform::HttpAnmeldung{
            .art = platform::HttpAnmeldung::Art::Negotiate, .benutzer = {}, .kennwort = {}};
        auto antwort = klient->senden(a);
        if (!antwort || antwort->status != 200) continue;
        if (auto ews = ews_adresse_aus_antwort(antwort->body, domaene)) return ews;
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> autodiscover_ziel(std::string_view url, std::string_view maildomaene) {
    // The domain goes through the same host parser (case, IDNA); only a bare host name may.
    if (maildomaene.empty() || maildomaene.find_first_of("/\\?#@:[]% ") != std::string_view::npos)
        return std::nullopt;
    const auto bezug = core::Url::lesen("https://" + std::string(maildomaene) + "/");
    const auto u = core::Url::lesen(url);
    if (!bezug || !u || u->schema() != "https" || !u->benutzer().empty() || !u->passwort().empty())
        return std::nullopt;
    const std::string& domaene = bezug->host();
    const std::string& host = u->host();
    const bool passt =
        host == domaene || (host.size() > domaene.size() + 1 && host.ends_with(domaene) &&
                            host[host.size() - domaene.size() - 1] == '.');
    if (!passt) return std::nullopt;
    return u->text();
}

std::optional<std::string> ews_adresse_aus_antwort(std::string_view antwort,
                                                   std::string_view maildomaene) {
    auto baum = ews::ews_xml_reader(antwort);
    if (!baum) return std::nullopt;
    for (const auto* e : ews::ews_xml_elemente_sammeln(*baum, "EwsUrl"))
        if (auto ziel = autodiscover_ziel(core::utf8::trimmen(e->text), maildomaene)) return ziel;
    return std::nullopt;
}

Identitaet identitaet_lesen(milliseconds frist) {
    const auto ende = Uhr::now() + frist;
    const auto kerberos = platform::kerberos_anmeldung();
    Identitaet i;
    // The domain's user is the ticket's principal; the Unix login only without a ticket cache.
    i.benutzer = kerberos.inhaber.value_or(platform::anmeldename());
    i.domaene = kerberos.bereich;
    i.windows = kerberos.gueltig;
    if (!kerberos.gueltig || !kerberos.inhaber || !kerberos.bereich) return i;
    auto auskunft = platform::verzeichnis_lesen(
        *kerberos.inhaber + "@" + *kerberos.bereich,
        std::min(kVerzeichnisFrist, std::chrono::duration_cast<milliseconds>(ende - Uhr::now())));
    if (!auskunft.mail) return i;
    i.adresse = std::move(auskunft.mail);
    i.ewsServer = ews_adresse_suchen(*i.adresse, auskunft.autodiscover, ende);
    return i;
}

Identitaetsermittlung::Identitaetsermittlung(Probe probe, std::chrono::milliseconds frist)
    : probe_(std::move(probe)), frist_(frist) {}

std::expected<Identitaet, std::string> Identitaetsermittlung::ermitteln() {
    // What failed (a thread that could not start, a probe that threw) is the system's own
    // English text; the user only needs to know to type the address.
    std::shared_future<Identitaet> probe;
    try {
        std::lock_guard lock(m_);
        // A finished probe is released here (its thread already ended).
        if (!laufend_.valid() ||
            laufend_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            laufend_ = std::async(std::launch::async, probe_).share();
        probe = laufend_;
    } catch (...) {
        return std::unexpected(std::string(kIdentitaetNichtVerfuegbar));
    }
    if (probe.wait_for(frist_) != std::future_status::ready)
        return std::unexpected(std::string(kIdentitaetZuSpaet));
    try {
        return probe.get();
    } catch (...) {
        return std::unexpected(std::string(kIdentitaetNichtVerfuegbar));
    }
}

std::expected<Identitaet, std::string> windows_identitaet() {
    // One for the program's life: at exit it waits for a probe still running.
    static Identitaetsermittlung ermittlung([] { return identitaet_lesen(); });
    return ermittlung.ermitteln();
}

}  // namespace kelvo::app
