#include "app/konten/ersteinrichtung.hpp"

#include <exception>
#include <utility>

#include "platform/system.hpp"

namespace kelvo::app {

Identitaet identitaet_lesen() {
    const auto kerberos = platform::kerberos_anmeldung();
    Identitaet i;
    // The domain's user is the ticket's principal; the Unix login only without a ticket cache.
    i.benutzer = kerberos.inhaber.value_or(platform::anmeldename());
    i.domaene = kerberos.bereich;
    i.windows = kerberos.gueltig;
    return i;
}

Identitaetsermittlung::Identitaetsermittlung(Probe probe, std::chrono::milliseconds frist)
    : probe_(std::move(probe)), frist_(frist) {}

std::expected<Identitaet, std::string> Identitaetsermittlung::ermitteln() {
    std::shared_future<Identitaet> probe;
    try {
        std::lock_guard lock(m_);
        // A finished probe is released here (its thread already ended).
        if (!laufend_.valid() ||
            laufend_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            laufend_ = std::async(std::launch::async, probe_).share();
        probe = laufend_;
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    }
    if (probe.wait_for(frist_) != std::future_status::ready)
        return std::unexpected(std::string(kIdentitaetZuSpaet));
    try {
        return probe.get();
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    } catch (...) {
        return std::unexpected(std::string("Die Windows-Kontodaten sind derzeit nicht verfügbar."));
    }
}

std::expected<Identitaet, std::string> windows_identitaet() {
    // One for the program's life: at exit it waits for a probe still running.
    static Identitaetsermittlung ermittlung(&identitaet_lesen);
    return ermittlung.ermitteln();
}

}  // namespace kelvo::app
