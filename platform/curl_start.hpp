#pragma once

// libcurl's global set-up, once per process, for every module over libcurl.

namespace kelvo::platform {

void curl_einmal_initialisieren();

}  // namespace kelvo::platform
