/*
 * Sets up certificate verification with TLS 1.2 as the floor, once for OpenSSL and once for
 * libcurl. An OpenSSL client passes its context through tls_kontext_einrichten, then each
 * connection through tls_verbindung_einrichten before the handshake, and asks tls_fehlergrund
 * after a handshake has failed. A libcurl handle needs just the one call to tls_curl_einrichten.
 * No state is kept here; what the functions share is the process environment and OpenSSL's
 * per-thread error queue.
 */
#include "platform/netz/tls.hpp"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <cstdlib>

namespace kelvo::platform {

namespace {

std::optional<std::string> umgebung(const char* name) {
    const char* wert = std::getenv(name);
    if (wert == nullptr || *wert == '\0') return std::nullopt;
    return std::string(wert);
}

// ERR_get_error takes the oldest entry; clearing the rest keeps leftovers out of the next
// failure's message on this thread. `ersatz` stands in when the queue was empty.
std::string letzter_openssl_fehler(std::string_view ersatz) {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return std::string(ersatz);
    char puffer[256] = {};
    ERR_error_string_n(code, puffer, sizeof puffer);
    return puffer;
}

bool ist_ip_literal(const std::string& host) {
    in_addr v4{};
    in6_addr v6{};
    return inet_pton(AF_INET, host.c_str(), &v4) == 1 ||
           inet_pton(AF_INET6, host.c_str(), &v6) == 1;
}

}  // namespace

std::optional<std::string> tls_zertifikatsdatei() { return umgebung("SSL_CERT_FILE"); }

std::expected<void, std::string> tls_kontext_einrichten(ssl_ctx_st* kontext) {
    if (kontext == nullptr) return std::unexpected(std::string("no TLS context"));
    if (SSL_CTX_set_min_proto_version(kontext, TLS1_2_VERSION) != 1) {
        return std::unexpected(letzter_openssl_fehler("cannot require TLS 1.2"));
    }
    SSL_CTX_set_verify(kontext, SSL_VERIFY_PEER, nullptr);
    // Reads SSL_CERT_FILE and SSL_CERT_DIR at call time, else the system store.
    if (SSL_CTX_set_default_verify_paths(kontext) != 1) {
        return std::unexpected(letzter_openssl_fehler("cannot load the certificate store"));
    }
    return {};
}

std::expected<void, std::string> tls_verbindung_einrichten(ssl_st* verbindung,
                                                           std::string_view host) {
    if (verbindung == nullptr) return std::unexpected(std::string("no TLS connection"));
    // "[::1]" has 5 characters, so substr(1, 3) leaves "::1", the form inet_pton accepts.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    // The copy gives the C calls below a terminated string. An embedded NUL is refused because
    // they would stop reading there.
    const std::string name(host);
    if (name.empty() || name.find('\0') != std::string::npos) {
        return std::unexpected(std::string("empty host name"));
    }
    SSL_set_verify(verbindung, SSL_VERIFY_PEER, nullptr);
    X509_VERIFY_PARAM* param = SSL_get0_param(verbindung);
    if (ist_ip_literal(name)) {
        if (X509_VERIFY_PARAM_set1_ip_asc(param, name.c_str()) != 1) {
            return std::unexpected(letzter_openssl_fehler("invalid IP address"));
        }
        return {};
    }
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (X509_VERIFY_PARAM_set1_host(param, name.c_str(), name.size()) != 1) {
        return std::unexpected(letzter_openssl_fehler("invalid host name"));
    }
    if (SSL_set_tlsext_host_name(verbindung, name.c_str()) != 1) {
        return std::unexpected(letzter_openssl_fehler("cannot set the server name"));
    }
    return {};
}

std::string tls_fehlergrund(ssl_st* verbindung, std::string_view ersatz) {
    if (verbindung != nullptr) {
        const long pruefung = SSL_get_verify_result(verbindung);
        if (pruefung != X509_V_OK) {
            // The verify result is the more precise reason, so the queue is emptied instead of
            // being left for a later call to report.
            ERR_clear_error();
            return std::string("certificate verify failed: ") +
                   X509_verify_cert_error_string(pruefung);
        }
    }
    return letzter_openssl_fehler(ersatz);
}

void tls_curl_einrichten(void* curl) {
    CURL* h = curl;
    // The value names the lowest version, so TLS 1.3 stays possible. curl_easy_setopt is variadic
    // and reads a long here, hence the cast and the L suffixes.
    curl_easy_setopt(h, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // libcurl has its bundle compiled in and ignores the variables OpenSSL reads.
    if (const auto datei = umgebung("SSL_CERT_FILE")) {
        // libcurl copies string options, so `datei` may end with this block.
        curl_easy_setopt(h, CURLOPT_CAINFO, datei->c_str());
    }
    if (const auto ordner = umgebung("SSL_CERT_DIR")) {
        curl_easy_setopt(h, CURLOPT_CAPATH, ordner->c_str());
    }
}

}  // namespace kelvo::platform
