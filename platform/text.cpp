#include "platform/text.hpp"

namespace kelvo::platform {

std::string klein_ascii(std::string_view text) {
    std::string aus(text);
    for (char& c : aus) c = klein_ascii(c);
    return aus;
}

void alle_ersetzen(std::string& text, std::string_view alt, std::string_view neu) {
    if (alt.empty()) return;
    auto pos = text.find(alt);
    if (pos == std::string::npos) return;
    // Built anew: replacing in place moves the rest of the text once per occurrence.
    std::string aus;
    aus.reserve(text.size());
    std::size_t von = 0;
    for (; pos != std::string::npos; pos = text.find(alt, von)) {
        aus.append(text, von, pos - von);
        aus.append(neu);
        von = pos + alt.size();
    }
    aus.append(text, von);
    text = std::move(aus);
}

}  // namespace kelvo::platform
