/*
 * Keeps a process-wide register of client tokens being carried out and uses it to tell a running
 * order from one whose outcome is unclear. A LaufenderAuftrag enters its token when built and
 * removes it when destroyed; one mutex guards the tokens and the settled count.
 */
#include "store/mail/ausgangsfehler.hpp"

#include <mutex>
#include <set>
#include <string>

namespace kelvo::store {

namespace {

// The client tokens this process has claimed and not yet settled.
struct Laufende {
    std::mutex m;
    std::multiset<std::string, std::less<>> marken;
    std::uint64_t erledigt = 0;
};

Laufende& laufende() {
    static Laufende l;
    return l;
}

}  // namespace

LaufenderAuftrag::LaufenderAuftrag(std::string_view client_token) : marke_(client_token) {
    auto& l = laufende();
    std::lock_guard g(l.m);
    l.marken.insert(marke_);
}

LaufenderAuftrag::~LaufenderAuftrag() {
    auto& l = laufende();
    std::lock_guard g(l.m);
    // Removes a single entry; erasing by key would also drop the claim of another live object with
    // the same token.
    if (auto it = l.marken.find(marke_); it != l.marken.end()) l.marken.erase(it);
    ++l.erledigt;
}

bool auftrag_laeuft(std::string_view client_token) {
    auto& l = laufende();
    std::lock_guard g(l.m);
    return l.marken.contains(client_token);
}

std::uint64_t auftraege_erledigt() {
    auto& l = laufende();
    std::lock_guard g(l.m);
    return l.erledigt;
}

Ausgangsfehler ausgangsfehler_lesen(const std::optional<std::string>& last_error,
                                    std::string_view client_token) {
    const auto art = ausgangsfehler_lesen(last_error);
    if (art == Ausgangsfehler::unbestaetigt && auftrag_laeuft(client_token))
        return Ausgangsfehler::laeuft;
    return art;
}

}  // namespace kelvo::store
