#pragma once

// The texts the browser bridge writes on its connections.

#include <string>
#include <string_view>

namespace kelvo::platform {

// One server-sent event: its kind and every line of its data in a field of its own.
[[nodiscard]] std::string sse_ereignis(std::string_view art, std::string_view daten);

// One piece of a chunked HTTP body.
[[nodiscard]] std::string http_stueck(std::string_view daten);
// A piece of a chunked body as it is written: its size line (behind whatever goes before it)
// and the piece itself, which is not copied into a frame (a page of mail is 600 KB a piece).
struct HttpStueck {
    std::string kopf;
    std::string daten;
};
// `daten` as the chunk behind `s.kopf`; an empty piece adds none (a size of 0 ends the body).
void http_stueck_rahmen(HttpStueck& s, std::string daten);

}  // namespace kelvo::platform
