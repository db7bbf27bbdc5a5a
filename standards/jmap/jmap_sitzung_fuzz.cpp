// The session document comes from the server: every check runs on it, nothing is sent.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "standards/jmap/sitzung.hpp"
#include "standards/jmap/versand.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const kelvo::jmap::JmapZugang zugang{
        "max@example.org", {.url = "https://jmap.example/", .benutzer = "max"}, "geheim", {}};
    const auto sitzung = kelvo::jmap::jmap_sitzung_aus_dokument(
        zugang, std::string_view(reinterpret_cast<const char*>(data), size),
        "https://jmap.example/jmap");
    // The size limits read from it (upload, the submission server's SIZE).
    if (sitzung) (void)kelvo::jmap::jmap_groesste_nachricht(*sitzung);
    return 0;
}
