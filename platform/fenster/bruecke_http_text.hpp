#pragma once

// The texts the browser bridge writes on its connections.

#include <string>
#include <string_view>

namespace kelvo::platform {

// One server-sent event: its kind and every line of its data in a field of its own.
[[nodiscard]] std::string sse_ereignis(std::string_view art, std::string_view daten);

// One piece of a chunked HTTP body.
[[nodiscard]] std::string http_stueck(std::string_view daten);

}  // namespace kelvo::platform
