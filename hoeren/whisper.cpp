#include "hoeren/diktat.hpp"

namespace kelvo::hoeren {

// The tensor library is not built into this version yet: every model's
// files are checked, but none can compute.
std::expected<std::unique_ptr<Netz>, std::string> whisper_bauen(const Netzgewichte&, const Aufbau&) {
    return std::unexpected("Diese Fassung kann noch kein Whisper-Netz rechnen.");
}

}  // namespace kelvo::hoeren
