#pragma once

// For tests only: a fake Exchange server on 127.0.0.1 over TLS with a
// certificate for DNS:localhost and IP:127.0.0.1 (trusted through
// SSL_CERT_FILE while the fake lives). It answers from the XML fixtures
// beside this file, keeps a small mailbox (sent items with their markers,
// a sync state) so sync, the send probe and sending run end to end, logs
// every request, and can misbehave on purpose (`Modus`).

#define CPPHTTPLIB_OPENSSL_SUPPORT
#include <httplib.h>

#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/testdata/testordner.hpp"
#include "platform/testdata/tls_zertifikat.hpp"

namespace kelvo::ews::test {

inline std::string fixture(const std::string& name) {
    const char* quelle = std::getenv("KELVO_SOURCE_DIR");
    std::ifstream f(std::string(quelle ? quelle : ".") + "/ews/testdata/" + name);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void ersetzen(std::string& text, const std::string& was, const std::string& womit) {
    for (auto p = text.find(was); p != std::string::npos; p = text.find(was, p + womit.size()))
        text.replace(p, was.size(), womit);
}

struct EwsAnfrage {
    std::string operation;  // "GetFolder", "CreateItem", …
    std::string authorization;
    std::string remote_user;  // X-Remote-User from a proxy in front
    std::string body;
};

class EwsFake {
  public:
    enum class Modus { normal, anmeldung_401, leer_503, fehler_500, umleitung_302, beschaeftigt };

    explicit EwsFake(bool ohne_umgebung = false)
        : zertifikat_(ordner_.pfad(), "DNS:localhost,IP:127.0.0.1"),
          server_(zertifikat_.zertifikat.c_str(), zertifikat_.schluessel.c_str()) {
        if (!ohne_umgebung) umgebung_.setzen("SSL_CERT_FILE", zertifikat_.zertifikat.string());
        server_.Post("/EWS/Exchange.asmx",
                     [this](const httplib::Request& q, httplib::Response& a) { antworten(q, a); });
        server_.Post("/autodiscover/autodiscover.xml",
                     [this](const httplib::Request& q, httplib::Response& a) {
                         std::lock_guard l(m_);
                         log_.push_back({"Autodiscover", q.get_header_value("Authorization"),
                                         q.get_header_value("X-Remote-User"), q.body});
                         a.status = autodiscover_.empty() ? 404 : 200;
                         a.set_content(autodiscover_, "text/xml; charset=utf-8");
                     });
        port_ = server_.bind_to_any_port("127.0.0.1");
        faden_ = std::thread([this] { server_.listen_after_bind(); });
        for (int i = 0; i < 500 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ~EwsFake() {
        server_.stop();
        faden_.join();
    }

    [[nodiscard]] int port() const { return port_; }
    [[nodiscard]] std::string endpunkt(const std::string& host = "localhost") const {
        return "https://" + host + ":" + std::to_string(port_) + "/EWS/Exchange.asmx";
    }
    [[nodiscard]] const std::filesystem::path& zertifikat() const { return zertifikat_.zertifikat; }
    [[nodiscard]] const std::filesystem::path& schluessel() const { return zertifikat_.schluessel; }

    void modus(Modus m) {
        std::lock_guard l(m_);
        modus_ = m;
    }
    // Only this Basic credential is accepted (empty: any, also none).
    void zugang(std::string basic) {
        std::lock_guard l(m_);
        zugang_ = std::move(basic);
    }
    // A message carrying this marker lies in Sent Items.
    void gesendet_ablegen(std::string marke) {
        std::lock_guard l(m_);
        gesendet_.push_back(std::move(marke));
    }
    // The fixture SyncFolderItems answers from.
    void abgleich(std::string fixture) {
        std::lock_guard l(m_);
        abgleich_ = std::move(fixture);
    }
    // The Autodiscover answer (empty: 404).
    void autodiscover(std::string antwort) {
        std::lock_guard l(m_);
        autodiscover_ = std::move(antwort);
    }
    // The envelopes a GetStreamingEvents answer delivers, as chunks.
    void strom(std::vector<std::string> stuecke) {
        std::lock_guard l(m_);
        strom_ = std::move(stuecke);
    }
    [[nodiscard]] std::vector<EwsAnfrage> protokoll() const {
        std::lock_guard l(m_);
        return log_;
    }
    [[nodiscard]] std::vector<std::string> operationen() const {
        std::vector<std::string> aus;
        for (const auto& e : protokoll()) aus.push_back(e.operation);
        return aus;
    }
    [[nodiscard]] std::vector<std::string> gesendet() const {
        std::lock_guard l(m_);
        return gesendet_;
    }
    void leeren() {
        std::lock_guard l(m_);
        log_.clear();
    }
    [[nodiscard]] bool strom_geschlossen() const {
        std::lock_guard l(m_);
        return strom_geschlossen_;
    }

  private:
    static std::string operation_von(const std::string& body) {
        static const std::regex re("<soap:Body><m:([A-Za-z]+)");
        std::smatch m;
        return std::regex_search(body, m, re) ? m[1].str() : "";
    }

    static std::string umschlag(const std::string& inhalt) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?><s:Envelope "
               "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/"
               "\"><s:Header><h:ServerVersionInfo "
               "xmlns:h=\"http://schemas.microsoft.com/exchange/services/2006/types\" "
               "MajorVersion=\"14\" "
               "MinorVersion=\"3\"/></s:Header><s:Body>" +
               inhalt + "</s:Body></s:Envelope>";
    }

    void antworten(const httplib::Request& q, httplib::Response& a) {
        std::unique_lock l(m_);
        EwsAnfrage e{operation_von(q.body), q.get_header_value("Authorization"),
                     q.get_header_value("X-Remote-User"), q.body};
        log_.push_back(e);
        const auto xml = [&](int status, const std::string& text) {
            a.status = status;
            a.set_content(text, "text/xml; charset=utf-8");
        };
        switch (modus_) {
            case Modus::anmeldung_401:
                a.status = 401;
                a.set_header("WWW-Authenticate", "Basic realm=\"ews\"");
                return;
            case Modus::leer_503:
                a.status = 503;
                return;
            case Modus::fehler_500:
                return xml(500, fixture("soap_fehler.xml"));
            case Modus::umleitung_302:
                a.status = 302;
                a.set_header("Location",
                             "https://127.0.0.1:" + std::to_string(port_) + "/EWS/Exchange.asmx");
                return;
            case Modus::beschaeftigt:
            case Modus::normal:
                break;
        }
        if (!zugang_.empty() && e.authorization != "Basic " + zugang_ && e.remote_user.empty()) {
            a.status = 401;
            a.set_header("WWW-Authenticate", "Basic realm=\"ews\"");
            return;
        }
        if (e.operation == "GetFolder")
            return xml(200, umschlag(fixture(q.body.find("\"msgfolderroot\"") != std::string::npos
                                                 ? "getfolder_rollen.xml"
                                                 : "getfolder_eingang.xml")));
        if (e.operation == "FindFolder") return xml(200, umschlag(fixture("findfolder.xml")));
        if (e.operation == "SyncFolderItems") return xml(200, umschlag(fixture(abgleich_)));
        if (e.operation == "FindItem") {
            if (modus_ == Modus::beschaeftigt)
                return xml(200, umschlag(fixture("finditem_beschaeftigt.xml")));
            std::size_t treffer = 0;
            for (const auto& marke : gesendet_)
                if (q.body.find("<t:Constant Value=\"" + marke + "\"/>") != std::string::npos)
                    ++treffer;
            auto t = fixture("finditem.xml");
            std::string items;
            for (std::size_t i = 0; i < treffer; ++i)
                items += "<t:Message><t:ItemId Id=\"gesendet-" + std::to_string(i) +
                         "\" ChangeKey=\"CQ==\"/><t:Subject>Hallo</t:Subject></t:Message>";
            ersetzen(t, "{ANZAHL}", std::to_string(treffer));
            ersetzen(t, "{ITEMS}", items);
            return xml(200, umschlag(t));
        }
        if (e.operation == "CreateItem") {
            static const std::regex re("<t:Value>([^<]*)</t:Value>");
            std::smatch m;
            if (std::regex_search(q.body, m, re)) gesendet_.push_back(m[1].str());
            // A saved draft is named in the answer; a sent message is not.
            const bool entwurf =
                q.body.find("MessageDisposition=\"SaveOnly\"") != std::string::npos;
            return xml(200,
                       umschlag(fixture(entwurf ? "createitem_entwurf.xml" : "createitem.xml")));
        }
        if (e.operation == "Subscribe") return xml(200, umschlag(fixture("subscribe.xml")));
        if (e.operation == "GetStreamingEvents") {
            auto stuecke = strom_;
            l.unlock();
            a.status = 200;
            a.set_chunked_content_provider(
                "text/xml; charset=utf-8",
                [this, stuecke, i = std::size_t{0}](std::size_t, httplib::DataSink& sink) mutable {
                    if (i < stuecke.size()) {
                        const auto& s = stuecke[i++];
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        return sink.write(s.data(), s.size());
                    }
                    // Then the stream stays open, as Exchange keeps it for minutes, with a
                    // blank now and then that shows when the client has gone.
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    if (sink.is_writable() && sink.write(" ", 1)) return true;
                    std::lock_guard g(m_);
                    strom_geschlossen_ = true;
                    return false;
                });
            return;
        }
        xml(500, fixture("soap_fehler.xml"));
    }

    platform::test::Testordner ordner_;
    platform::test::Umgebung umgebung_;
    platform::test::TlsZertifikat zertifikat_;
    httplib::SSLServer server_;
    int port_ = 0;
    std::thread faden_;
    mutable std::mutex m_;
    Modus modus_ = Modus::normal;
    std::string zugang_;
    std::vector<std::string> gesendet_;
    std::vector<std::string> strom_;
    std::string autodiscover_;
    std::string abgleich_ = "syncfolderitems.xml";
    std::vector<EwsAnfrage> log_;
    bool strom_geschlossen_ = false;
};

}  // namespace kelvo::ews::test
