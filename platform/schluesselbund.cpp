/*
 * Gives credential store errors their user-facing German text, builds target names, checks secrets
 * before storage, and keeps credentials in memory under the pair of service and user. The
 * in-memory operations that can fail take the mutex, then ask for a configured fault, and only
 * then touch the entries, so an injected failure leaves the stored data as it was. Errors come
 * back as values in std::expected.
 */
#include "platform/schluesselbund.hpp"

#include "platform/utf8.hpp"

namespace kelvo::platform {

std::string_view SchluesselbundFehler::text() const {
    switch (art) {
        case Art::nicht_verfuegbar:
            return "Anmeldespeicher nicht verfügbar.";
        case Art::lesen:
            return "Anmeldung konnte nicht gelesen werden.";
        case Art::schreiben:
            return "Anmeldung konnte nicht sicher gespeichert werden.";
        case Art::entfernen:
            return "Anmeldung konnte nicht entfernt werden.";
    }
    // Reached only when art matches no case; without it such a value would run off the end of the
    // function.
    return "Anmeldespeicher nicht verfügbar.";
}

// The user comes first: service "mail" and user "anna" give "anna.mail".
std::string zielname(std::string_view dienst, std::string_view benutzer) {
    std::string name(benutzer);
    name += '.';
    name += dienst;
    return name;
}

// The limit applies to the size in UTF-16, not to the bytes passed in: 1280 ASCII characters take
// 2560 bytes and fit, 1281 take 2562 and are refused.
std::expected<void, SchluesselbundFehler> geheimnis_pruefen(std::string_view geheimnis) {
    const auto bytes = utf16_bytes(geheimnis);
    if (!bytes) {
        return std::unexpected(
            SchluesselbundFehler{SchluesselbundFehler::Art::schreiben, "kein gültiges UTF-8"});
    }
    if (*bytes > geheimnis_hoechstbytes) {
        return std::unexpected(SchluesselbundFehler{
            SchluesselbundFehler::Art::schreiben,
            "Geheimnis mit " + std::to_string(*bytes) + " Bytes über der Grenze von 2560 Bytes"});
    }
    return {};
}

// Takes no lock itself, so the caller must already hold mutex_. A fault of nicht_verfuegbar hits
// every operation, any other only the one that asks with the same kind; with lesen set, writing
// still works.
std::optional<SchluesselbundFehler> SchluesselbundImSpeicher::stoerung(
    SchluesselbundFehler::Art art) const {
    if (stoerung_ == SchluesselbundFehler::Art::nicht_verfuegbar || stoerung_ == art) {
        return SchluesselbundFehler{*stoerung_, "eingestellte Störung"};
    }
    return std::nullopt;
}

std::expected<std::optional<std::string>, SchluesselbundFehler> SchluesselbundImSpeicher::lesen(
    std::string_view dienst, std::string_view benutzer) {
    std::lock_guard sperre(mutex_);
    if (auto f = stoerung(SchluesselbundFehler::Art::lesen)) return std::unexpected(*f);
    const auto it = eintraege_.find(std::pair{std::string(dienst), std::string(benutzer)});
    // A missing entry is a success holding an empty optional, which keeps it apart from a failed
    // read.
    if (it == eintraege_.end()) return std::optional<std::string>{};
    return std::optional<std::string>{it->second};
}

std::expected<void, SchluesselbundFehler> SchluesselbundImSpeicher::schreiben(
    std::string_view dienst, std::string_view benutzer, std::string_view geheimnis) {
    std::lock_guard sperre(mutex_);
    if (auto f = stoerung(SchluesselbundFehler::Art::schreiben)) return std::unexpected(*f);
    // Checked before the assignment, so a refused secret leaves an earlier one in place.
    if (auto geprueft = geheimnis_pruefen(geheimnis); !geprueft) return geprueft;
    eintraege_[std::pair{std::string(dienst), std::string(benutzer)}] = std::string(geheimnis);
    return {};
}

std::expected<bool, SchluesselbundFehler> SchluesselbundImSpeicher::entfernen(
    std::string_view dienst, std::string_view benutzer) {
    std::lock_guard sperre(mutex_);
    if (auto f = stoerung(SchluesselbundFehler::Art::entfernen)) return std::unexpected(*f);
    // Removing an absent entry is no error: it yields false.
    return eintraege_.erase(std::pair{std::string(dienst), std::string(benutzer)}) > 0;
}

std::expected<std::vector<std::string>, SchluesselbundFehler>
SchluesselbundImSpeicher::benutzer_auflisten(std::string_view dienst, std::string_view praefix) {
    std::lock_guard sperre(mutex_);
    // Listing has no fault kind of its own and fails together with reading.
    if (auto f = stoerung(SchluesselbundFehler::Art::lesen)) return std::unexpected(*f);
    std::vector<std::string> namen;
    for (const auto& [schluessel, geheimnis] : eintraege_) {
        if (schluessel.first == dienst && schluessel.second.starts_with(praefix))
            namen.push_back(schluessel.second);
    }
    return namen;
}

// The fault stays until the next call here; nullopt clears it.
void SchluesselbundImSpeicher::stoerung_setzen(std::optional<SchluesselbundFehler::Art> art) {
    std::lock_guard sperre(mutex_);
    stoerung_ = art;
}

// Counts entries across all services, even while a fault is set.
std::size_t SchluesselbundImSpeicher::anzahl() const {
    std::lock_guard sperre(mutex_);
    return eintraege_.size();
}

}  // namespace kelvo::platform
