// The folder's sync token is stored text read back on every pass: the
// one-pass reader, its head alone and the JSON layer's reader must agree
// on every input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "standards/mail/mailkennung.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto schnell = kelvo::mail::stand_lesen(text);
    auto allgemein = kelvo::mail::stand_lesen_allgemein(text);
    if (schnell.has_value() != allgemein.has_value()) std::abort();
    if (schnell && kelvo::mail::stand_als_text(*schnell) != kelvo::mail::stand_als_text(*allgemein))
        std::abort();
    // The head, where it is read, is the full read's.
    if (auto kopf = kelvo::mail::stand_kopf_lesen(text)) {
        if (!schnell || kopf->validity != schnell->validity || kopf->modseq != schnell->modseq ||
            kopf->server != schnell->server || kopf->anzahl != schnell->flags.size() ||
            kopf->wartend != schnell->hat_wartende())
            std::abort();
    }
    return 0;
}
