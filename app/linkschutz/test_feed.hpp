#pragma once

// For the feed's tests: gzip in memory and feed files of n rows.

#include <zlib.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace kelvo::app::test {

inline std::string gzip(std::string_view text) {
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    std::string aus(deflateBound(&z, text.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(aus.data());
    z.avail_out = static_cast<uInt>(aus.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) throw std::runtime_error("deflate");
    aus.resize(z.total_out);
    deflateEnd(&z);
    return aus;
}

// A feed file body with rows von..von+n-1, each a distinct verified, online address.
inline std::string feed_zeilen(std::size_t n, std::size_t von = 1) {
    std::string t = "phish_id,url,verified,online\n";
    t.reserve(n * 40);
    for (std::size_t i = von; i < von + n; ++i) {
        const auto nr = std::to_string(i);
        t += nr + ",https://p" + nr + ".example/,yes,yes\n";
    }
    return t;
}

}  // namespace kelvo::app::test
