// Addresses from outside (links in mail, hrefs and redirects of servers,
// sign-in redirects): an absolute address, and a reference on its second
// line resolved against it. A printed address reads back as itself.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/url.hpp"

using kelvo::core::Url;

namespace {

void gleich_wieder(const Url& url) {
    const auto wieder = Url::lesen(url.text());
    if (!wieder || *wieder != url) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto lf = text.find('\n');
    const auto basis = Url::lesen(text.substr(0, lf));
    if (!basis) return 0;
    gleich_wieder(*basis);
    if (lf == std::string_view::npos) return 0;
    if (const auto verweis = Url::lesen(text.substr(lf + 1), *basis)) gleich_wieder(*verweis);
    return 0;
}
