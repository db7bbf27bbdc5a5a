#pragma once

// libcurl's global set-up, once per process, for every module over libcurl.

namespace kelvo::platform {

void curl_einmal_initialisieren();

// Whether a CURLcode (as int) means the TLS layer failed: handshake,
// certificate, required TLS refused.
[[nodiscard]] bool curl_tls_fehler(int code);

}  // namespace kelvo::platform
