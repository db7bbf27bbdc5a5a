/*
 * Runs libcurl's global set-up a single time and sorts out its TLS error codes.
 */
#include "platform/netz/curl_start.hpp"

#include <curl/curl.h>

#include <mutex>

namespace kelvo::platform {

void curl_einmal_initialisieren() {
    static std::once_flag einmal;
    // Threads arriving during the set-up wait here until it has finished.
    std::call_once(einmal, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool curl_tls_fehler(int code) {
    switch (static_cast<CURLcode>(code)) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_USE_SSL_FAILED:
            return true;
        // Other codes, CURLE_OK included, are not TLS failures; art_von in the HTTP client sorts
        // them further.
        default:
            return false;
    }
}

}  // namespace kelvo::platform
