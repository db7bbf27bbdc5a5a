// Method answers come from the server; the submission answer is read with its implicit update.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "standards/jmap/methode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    (void)kelvo::jmap::jmap_antwort_auswerten(body, "Email/get", "u1");
    (void)kelvo::jmap::jmap_antwort_auswerten(body, "EmailSubmission/set", "u1");
    return 0;
}
