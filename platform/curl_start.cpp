#include "platform/curl_start.hpp"

#include <curl/curl.h>

#include <mutex>

namespace kelvo::platform {

void curl_einmal_initialisieren() {
    static std::once_flag einmal;
    std::call_once(einmal, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace kelvo::platform
