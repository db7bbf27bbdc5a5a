// Method answers come from the server; the submission answer is read with its implicit update,
// a Blob/get answer's messages against two Emails.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "standards/jmap/anhang.hpp"
#include "standards/jmap/methode.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    (void)kelvo::jmap::jmap_antwort_auswerten(body, "Email/get", "u1");
    (void)kelvo::jmap::jmap_antwort_auswerten(body, "EmailSubmission/set", "u1");
    if (const auto blob = kelvo::jmap::jmap_antwort_auswerten(body, "Blob/get", "u1")) {
        static const nlohmann::json mails[] = {{{"blobId", "b1"}, {"size", 5}}, {{"blobId", "b2"}}};
        static const nlohmann::json* const zeiger[] = {&mails[0], &mails[1]};
        (void)kelvo::jmap::jmap_blob_stapel_lesen(*blob, zeiger);
    }
    return 0;
}
