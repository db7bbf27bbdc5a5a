#pragma once

#include <cstddef>
#include <expected>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::platform {

// Failure of the credential store. A missing entry is never a failure: reading
// answers none, removing answers false.
struct SchluesselbundFehler {
    enum class Art {
        nicht_verfuegbar,  // no Secret Service reachable (no session bus, no keyring)
        lesen,             // an entry exists but cannot be read (locked keyring, damaged secret)
        schreiben,         // storing failed, or the secret is too large or not UTF-8
        entfernen,         // removing failed
    };
    Art art = Art::nicht_verfuegbar;
    std::string detail;  // technical reason for standard error; never holds a secret

    [[nodiscard]] std::string_view text() const;
};

// The largest secret, counted as UTF-16 (2 bytes per character below
// U+10000, 4 above), as one generic credential of Windows holds it. Stored
// formats that cut their data into pieces rely on this limit.
inline constexpr std::size_t geheimnis_hoechstbytes = 2560;

// The name of an entry: the user name, a full stop, the service name
// ("tarvex:modell.Fenra Kelvo"). Shown as the entry's label in the keyring.
[[nodiscard]] std::string zielname(std::string_view dienst, std::string_view benutzer);

// Secrets by (service, user name). Implementations are safe to call from any
// thread.
class Schluesselbund {
  public:
    virtual ~Schluesselbund() = default;

    [[nodiscard]] virtual std::expected<std::optional<std::string>, SchluesselbundFehler> lesen(
        std::string_view dienst, std::string_view benutzer) = 0;
    // Creates or replaces the entry.
    [[nodiscard]] virtual std::expected<void, SchluesselbundFehler> schreiben(
        std::string_view dienst, std::string_view benutzer, std::string_view geheimnis) = 0;
    // True when an entry was removed, false when there was none.
    [[nodiscard]] virtual std::expected<bool, SchluesselbundFehler> entfernen(
        std::string_view dienst, std::string_view benutzer) = 0;
    // The user names of the service's entries that begin with the prefix, sorted.
    [[nodiscard]] virtual std::expected<std::vector<std::string>, SchluesselbundFehler>
    benutzer_auflisten(std::string_view dienst, std::string_view praefix) = 0;
};

// The Secret Service of the desktop session (gnome-keyring, KWallet) through
// libsecret; entries go into the default collection, never into a file of
// ours. The connection is made on first use and retried after a failure.
[[nodiscard]] std::shared_ptr<Schluesselbund> schluesselbund_secret_service();

// Checks a secret against the limits every store keeps: valid UTF-8 and at
// most geheimnis_hoechstbytes as UTF-16.
[[nodiscard]] std::expected<void, SchluesselbundFehler> geheimnis_pruefen(
    std::string_view geheimnis);

// An in-memory store with the same behaviour, for tests of callers. A set
// fault makes every following call of that kind fail until it is cleared.
class SchluesselbundImSpeicher final : public Schluesselbund {
  public:
    std::expected<std::optional<std::string>, SchluesselbundFehler> lesen(
        std::string_view dienst, std::string_view benutzer) override;
    std::expected<void, SchluesselbundFehler> schreiben(std::string_view dienst,
                                                        std::string_view benutzer,
                                                        std::string_view geheimnis) override;
    std::expected<bool, SchluesselbundFehler> entfernen(std::string_view dienst,
                                                        std::string_view benutzer) override;
    std::expected<std::vector<std::string>, SchluesselbundFehler> benutzer_auflisten(
        std::string_view dienst, std::string_view praefix) override;

    // nicht_verfuegbar makes every operation fail; the other kinds only theirs.
    void stoerung_setzen(std::optional<SchluesselbundFehler::Art> art);
    [[nodiscard]] std::size_t anzahl() const;

  private:
    std::optional<SchluesselbundFehler> stoerung(SchluesselbundFehler::Art art) const;

    mutable std::mutex mutex_;
    std::map<std::pair<std::string, std::string>, std::string, std::less<>> eintraege_;
    std::optional<SchluesselbundFehler::Art> stoerung_;
};

}  // namespace kelvo::platform
