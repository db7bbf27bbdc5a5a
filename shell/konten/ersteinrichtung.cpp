#include "shell/konten/ersteinrichtung.hpp"

namespace kelvo::shell {

std::expected<app::Identitaet, std::string> windows_identitaet() {
    return app::windows_identitaet();
}

}  // namespace kelvo::shell
