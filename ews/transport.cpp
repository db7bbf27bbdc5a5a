/*
 * Sends envelopes over HTTP in two ways: `ews_transport_senden` waits for the whole answer, while
 * `ews_transport_lauschen` keeps the answer open and passes envelopes on as they arrive. For the
 * open answer a `Strom` runs the request on its own thread, whose callbacks feed an
 * `Umschlagschneider`; the caller's thread takes the envelopes out with `naechster`, and one mutex
 * guards what both threads touch. `kopf_abwarten` must come first, because the status decides
 * whether the body is cut into envelopes or collected as the text of a refusal.
 */
#include "ews/transport.hpp"

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "ews/windows_anmeldung.hpp"
#include "platform/text.hpp"
#include "platform/utf8.hpp"

namespace kelvo::ews {

namespace {

constexpr std::string_view kZertifikat =
    "Dem Zertifikat des Servers wird nicht vertraut. Bei einem eigenen Exchange muss das "
    "Stammzertifikat der Firma auf diesem Rechner installiert sein.";

// The colon counts as part of the name, so a walk back over a tag name also covers its prefix.
bool namenszeichen(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ':';
}

// The end of the first envelope at or after `ab`: the offset just behind its
// "Envelope>", or none.
std::optional<std::size_t> umschlagende(std::string_view puffer, std::size_t ab) {
    // The marker leaves out the `</` and the prefix, because the server chooses the prefix.
    constexpr std::string_view marke = "Envelope>";
    for (auto p = puffer.find(marke, ab); p != std::string_view::npos;
         p = puffer.find(marke, p + 1)) {
        // Walks back to the start of the name to tell a closing tag from an opening one. In
        // `</s:Envelope>` the marker is at 4 and the walk stops at 2, behind `</`, so the result
        // is 4 + 9 = 13. The walk may go back before `ab`.
        std::size_t a = p;
        while (a > 0 && namenszeichen(puffer[a - 1])) --a;
        if (a >= 2 && puffer[a - 2] == '<' && puffer[a - 1] == '/') return p + marke.size();
    }
    return std::nullopt;
}

// How many bytes at the end of `text` begin a UTF-8 character that is not complete yet.
std::size_t offener_schluss(std::string_view text) {
    const std::size_t n = text.size();
    // Three bytes are enough: the longest character has four, so an incomplete one shows at most
    // three.
    for (std::size_t k = 1; k <= 3 && k <= n; ++k) {
        const auto b = static_cast<unsigned char>(text[n - k]);
        if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const std::size_t laenge = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        // With the first two of the three bytes of a euro sign (E2 82) at the end, k is 2 and
        // `laenge` 3, so 2 bytes are held back. Bytes from 0xF5 up never start a valid character
        // and are not waited for.
        return laenge > k && b < 0xF5 ? k : 0;
    }
    return 0;
}

std::string erste_zeichen(std::string_view text, std::size_t n) {
    return std::string(core::utf8::zeichen_anfang(text, n));
}

// Both callers come here only with a non-empty password, and each sets its own time limit.
platform::HttpAnfrage post(const std::string& endpunkt, std::string_view umschlag,
                           const std::string& benutzer, const std::string& kennwort) {
    platform::HttpAnfrage a;
    a.methode = "POST";
    a.url = endpunkt;
    a.kopfzeilen = {{"Content-Type", "text/xml; charset=utf-8"}};
    a.body = std::string(umschlag);
    a.anmeldung = platform::HttpAnmeldung{platform::HttpAnmeldung::Art::Basic, benutzer, kennwort};
    return a;
}

class Strom final : public EwsUmschlagstrom {
  public:
    Strom(platform::HttpKlient http, platform::HttpAnfrage anfrage)
        : http_(std::move(http)), anfrage_(std::move(anfrage)) {
        faden_ = std::jthread([this](std::stop_token stop) { laufen(stop); });
    }

    // Waits for the head of the answer or the failure before it.
    std::expected<long, platform::HttpFehler> kopf_abwarten() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return kopf_da_ || ende_; });
        // The head is checked before the end: a short answer may already be over when the waiter
        // wakes, and its status still counts.
        if (kopf_da_) return status_;
        // A cancelled request leaves `fehler_` empty, hence the default value.
        return std::unexpected(fehler_.value_or(platform::HttpFehler{}));
    }

    // The body of a refusal, once it has ended.
    std::string fehlerrumpf() {
        // Useful only after a status outside 200 to 299; otherwise the body went to `schneider_`
        // and this text is empty.
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return ende_; });
        return core::utf8::reparieren(fehlerrumpf_);
    }

    Eintrag naechster(std::chrono::milliseconds frist, std::stop_token stop) override {
        // Fixed once, so that wake-ups without a complete envelope do not extend the wait.
        const auto bis = std::chrono::steady_clock::now() + frist;
        std::unique_lock lock(m_);
        while (true) {
            // Buffered envelopes come before the end and the failure, so nothing that arrived
            // complete is lost when the connection breaks.
            if (auto u = schneider_.naechster()) return {std::move(*u), false};
            if (ende_) {
                // The failure is reported once; later calls get the empty entry that marks the
                // end.
                if (fehler_ && !fehler_gemeldet_) {
                    fehler_gemeldet_ = true;
                    return {std::unexpected(fehler_->text()), false};
                }
                return {};
            }
            if (stop.stop_requested()) return {};
            if (!cv_.wait_until(lock, stop, bis, [&] { return neu_ || ende_; })) {
                // The wait also ends without news when `stop` is requested. The clock tells the
                // two apart: before the deadline the loop goes round once more and returns at the
                // stop check.
                if (std::chrono::steady_clock::now() >= bis) return {std::nullopt, true};
            }
            // A chunk need not complete an envelope. If the flag stayed set, the next wait would
            // return at once and the loop would spin. The lock is held here, so no chunk slips in
            // between.
            neu_ = false;
        }
    }

  private:
    void laufen(std::stop_token stop) {
        platform::HttpStrom s;
        s.stopp = stop;
        s.kopf = [this](const platform::HttpKopf& k) {
            std::lock_guard lock(m_);
            status_ = k.status;
            kopf_da_ = true;
            cv_.notify_all();
        };
        s.teil = [this](std::string_view teil) {
            std::lock_guard lock(m_);
            if (status_ >= 200 && status_ <= 299) {
                schneider_.anhaengen(teil);
            } else {
                fehlerrumpf_.append(teil);
                // Bounds the memory a refusal can take; the chunk that crosses the limit is still
                // kept.
                if (fehlerrumpf_.size() > 8192) return false;
            }
            neu_ = true;
            cv_.notify_all();
            return true;
        };
        auto r = http_.senden_strom(anfrage_, s);
        std::lock_guard lock(m_);
        // Cancelling is not a failure. After a refusal's head an error is not kept either, since
        // the status and the collected text already describe the failure.
        if (!r && r.error().kind != platform::HttpFehler::Kind::Abgebrochen &&
            (!kopf_da_ || (status_ >= 200 && status_ <= 299)))
            fehler_ = r.error();
        // Set under the same lock as `fehler_`, so whoever sees the end also sees its cause.
        ende_ = true;
        cv_.notify_all();
    }

    platform::HttpKlient http_;
    platform::HttpAnfrage anfrage_;
    std::mutex m_;
    std::condition_variable_any cv_;
    Umschlagschneider schneider_;
    bool kopf_da_ = false;
    bool ende_ = false;
    bool neu_ = false;
    bool fehler_gemeldet_ = false;
    long status_ = 0;
    std::string fehlerrumpf_;
    std::optional<platform::HttpFehler> fehler_;
    // Last: it stops and joins before the state it writes goes away.
    std::jthread faden_;
};

}  // namespace

std::string ews_transportfehler_text(const EwsTransportFehler& f) {
    return (f.art == EwsTransportFehler::Art::NichtErreichbar ? "Der Server ist nicht erreichbar: "
                                                              : "Keine gueltige Anmeldung: ") +
           f.text;
}

void Umschlagschneider::anhaengen(std::string_view chunk) {
    // What was handed out goes once per read, not once per envelope.
    if (anfang_ > 0) {
        puffer_.erase(0, anfang_);
        // Both offsets count from the front of `puffer_`, so they must move together with the
        // erased part.
        gesucht_bis_ = gesucht_bis_ > anfang_ ? gesucht_bis_ - anfang_ : 0;
        anfang_ = 0;
    }
    std::string stueck = std::move(offen_);
    // A moved-from string has an unspecified value, so it is emptied explicitly.
    offen_.clear();
    stueck.append(chunk);
    const std::size_t offen = offener_schluss(stueck);
    // The tail must be saved before `resize` cuts it off; the next chunk is then appended to it.
    offen_.assign(stueck, stueck.size() - offen, offen);
    stueck.resize(stueck.size() - offen);
    if (platform::utf8_gueltig(stueck))
        puffer_.append(stueck);
    else
        puffer_.append(core::utf8::reparieren(stueck));
}

std::optional<std::string> Umschlagschneider::naechster() {
    auto ende = umschlagende(puffer_, std::max(anfang_, gesucht_bis_));
    if (!ende) {
        // A closing tag not yet complete may still begin in the last bytes.
        gesucht_bis_ = std::max(anfang_, puffer_.size() > 8 ? puffer_.size() - 8 : 0);
        return std::nullopt;
    }
    std::string umschlag = puffer_.substr(anfang_, *ende - anfang_);
    anfang_ = *ende;
    gesucht_bis_ = anfang_;
    return umschlag;
}

std::optional<std::string> ews_umschlag_abschneiden(std::string& puffer) {
    auto ende = umschlagende(puffer, 0);
    if (!ende) return std::nullopt;
    std::string umschlag = puffer.substr(0, *ende);
    puffer.erase(0, *ende);
    return umschlag;
}

EwsTransportFehler ews_http_fehler(const platform::HttpFehler& f) {
    EwsTransportFehler e;
    e.nicht_gesendet = f.nicht_gesendet;
    if (f.kind == platform::HttpFehler::Kind::ZuGross) {
        // The number must match `kEwsAntwortGrenze`: 268,435,456 / 1,048,576 = 256.
        e.text = "EWS-Antwort überschreitet 256 MiB.";
    } else if (f.detail.find("certificate") != std::string::npos ||
               f.detail.find("Certificate") != std::string::npos) {
        // Recognised by the word in `detail`, and tested before the time limit, so this advice
        // wins if both apply.
        e.text = std::string(kZertifikat);
    } else if (f.kind == platform::HttpFehler::Kind::Zeitlimit) {
        e.text = "Der Server antwortet nicht (Zeitueberschreitung).";
    } else {
        e.text = f.text();
    }
    return e;
}

EwsTransport::EwsTransport(std::string endpunkt, std::string benutzer, std::string kennwort,
                           platform::HttpKlient http)
    : endpunkt_(std::move(endpunkt)),
      benutzer_(std::move(benutzer)),
      kennwort_(std::move(kennwort)),
      http_(std::move(http)) {}

EwsTransportErgebnis<EwsAntwort> EwsTransport::ews_transport_senden(
    std::string_view umschlag) const {
    // An empty password is the switch to the Windows sign-in; the limits set below do not reach
    // that path.
    if (kennwort_.empty()) return ews_windows_login_post(http_, endpunkt_, umschlag);
    auto a = post(endpunkt_, umschlag, benutzer_, kennwort_);
    a.zeitlimit = kEwsGesamtfrist;
    a.max_antwort_bytes = kEwsAntwortGrenze;
    auto r = http_.senden(a);
    if (!r) return std::unexpected(ews_http_fehler(r.error()));
    // A 401 or 500 is a value here, not an error, unlike in `ews_transport_lauschen`.
    return EwsAntwort{static_cast<std::uint16_t>(r->status), core::utf8::reparieren(r->body)};
}

EwsTransportErgebnis<std::unique_ptr<EwsUmschlagstrom>> EwsTransport::ews_transport_lauschen(
    std::string umschlag) const {
    if (kennwort_.empty())
        return std::unexpected(EwsTransportFehler{EwsTransportFehler::Art::NichtErreichbar,
                                                  "Windows-Anmeldung verwendet den Ereignisabruf.",
                                                  true});
    auto a = post(endpunkt_, umschlag, benutzer_, kennwort_);
    // The answer stays open as long as the server keeps it: no overall limit. A compressed
    // stream would sit in the server's compressor until its buffer fills, so the
    // notifications come uncompressed.
    a.zeitlimit = std::chrono::milliseconds(0);
    a.kopfzeilen.emplace_back("Accept-Encoding", "identity");
    // Each early return below destroys `strom`, which stops the request and joins its thread.
    auto strom = std::make_unique<Strom>(http_, std::move(a));
    auto status = strom->kopf_abwarten();
    if (!status) return std::unexpected(ews_http_fehler(status.error()));
    // A refused sign-in counts as not sent, so the flag is true; for other refusals below it is
    // false.
    if (*status == 401)
        return std::unexpected(EwsTransportFehler{EwsTransportFehler::Art::KeineAnmeldung,
                                                  "Der Server hat die Anmeldung abgelehnt (401).",
                                                  true});
    if (*status < 200 || *status > 299) {
        const std::string rumpf = strom->fehlerrumpf();
        return std::unexpected(EwsTransportFehler{
            EwsTransportFehler::Art::NichtErreichbar,
            fmt::format("Lauschen: HTTP {}. {}", *status, erste_zeichen(rumpf, 300)), false});
    }
    return std::unique_ptr<EwsUmschlagstrom>(std::move(strom));
}

platform::HttpKlient ews_http_klient() {
    platform::HttpOptionen o;
    o.verbindungs_zeitlimit = kEwsVerbindungsfrist;
    // A default only: `ews_transport_lauschen` overrides it with 0 for its request.
    o.gesamt_zeitlimit = kEwsGesamtfrist;
    o.max_antwort_bytes = kEwsAntwortGrenze;
    o.weiterleitungen_folgen = false;
    o.nur_https = true;
    o.user_agent = "Fenra Kelvo";
    auto k = platform::HttpKlient::neu(std::move(o));
    return k ? std::move(*k) : platform::HttpKlient();
}

EwsTransportHandle ews_transport_bauen(std::string endpunkt, std::string benutzer,
                                       std::string kennwort) {
    return std::make_shared<const EwsTransport>(std::move(endpunkt), std::move(benutzer),
                                                std::move(kennwort), ews_http_klient());
}

std::expected<std::string, std::string> ews_endpoint_url(std::string_view eingabe) {
    std::string_view t = core::utf8::trimmen(eingabe);
    while (!t.empty() && t.back() == '/') t.remove_suffix(1);
    if (t.empty()) return std::unexpected(std::string("Es fehlt die Serveradresse."));
    if (platform::beginnt_ohne_ascii_gross(t, "http://"))
        return std::unexpected(std::string(
            "Ohne Verschluesselung geht es nicht: Die Anmeldung wuerde im Klartext uebertragen. "
            "Bitte eine https-Adresse angeben."));
    // The scheme is cut in any letter case and added again in lower case, the only form
    // `ews_endpunkt_aus_serveradresse` accepts.
    if (platform::beginnt_ohne_ascii_gross(t, "https://")) t.remove_prefix(8);
    std::string adresse = "https://" + std::string(t);
    // The search starts behind the 8 characters of the scheme. A path the user typed is kept;
    // `mail/` lost its slash above and gets the default path.
    if (adresse.find('/', 8) != std::string::npos) return adresse;
    return adresse + "/EWS/Exchange.asmx";
}

std::expected<std::string, std::string> ews_endpunkt_aus_serveradresse(std::string_view adresse) {
    const std::string_view t = core::utf8::trimmen(adresse);
    if (t.size() < 8 || !t.starts_with("https://"))
        return std::unexpected("Keine https-Adresse: " + std::string(t));
    std::string_view host = t.substr(8);
    // Any path is dropped and a port stays; without a slash `find` gives `npos` and the whole rest
    // is the host.
    host = host.substr(0, host.find('/'));
    if (host.empty()) return std::unexpected(std::string("Es fehlt der Servername."));
    return "https://" + std::string(host) + "/EWS/Exchange.asmx";
}

}  // namespace kelvo::ews
