#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "mitarbeiter/dienste/dataloader.hpp"

// What the document service answers: a submission's job id and a job's status. A job id that
// passes is 1 to 256 letters, digits, "_" or "-" (it becomes part of a request path); a status
// is one of the four the service may report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    namespace m = kelvo::mitarbeiter;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto id = m::dataloader_einreichantwort_lesen(text)) {
        if (id->empty() || id->size() > 256) __builtin_trap();
        for (const char c : *id)
            if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                  c == '_' || c == '-'))
                __builtin_trap();
    }
    if (auto s = m::dataloader_statusantwort_lesen(text))
        if (*s != "queued" && *s != "running" && *s != "done" && *s != "error") __builtin_trap();
    return 0;
}
