#include "platform/text.hpp"

namespace kelvo::platform {

std::string klein_ascii(std::string_view text) {
    std::string aus(text);
    for (char& c : aus) c = klein_ascii(c);
    return aus;
}

}  // namespace kelvo::platform
