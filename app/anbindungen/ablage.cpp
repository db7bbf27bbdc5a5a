/*
 * Loads, checks and saves the connection configuration as one file. Loading reads the text, parses
 * it, renames generic MCP tools in memory and then applies the same check that saving applies
 * before it touches the disk. Errors come back as German sentences meant for display. No state is
 * kept between calls, so whatever a caller changes is lost unless it saves.
 */
#include "app/anbindungen/ablage.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <unordered_set>

#include "app/anbindungen/namen.hpp"
#include "app/anbindungen/pruefung.hpp"
#include "core/utf8.hpp"
#include "platform/dauerhaft.hpp"

namespace kelvo::app {

namespace {

std::unexpected<std::string> fehler(std::string_view text) {
    return std::unexpected(std::string(text));
}

constexpr std::string_view kNichtGelesen = "Anbindungen konnten nicht gelesen werden.";
constexpr std::string_view kZuGross = "Die Anbindungskonfiguration ist zu groß.";
constexpr std::string_view kNichtGespeichert = "Anbindungen konnten nicht gespeichert werden.";

// Closes the descriptor on every way out, including the early error returns.
struct Datei {
    int fd = -1;
    ~Datei() {
        if (fd >= 0) ::close(fd);
    }
};

// The whole file, one byte beyond the limit at most; none when it does not exist.
std::expected<std::optional<std::string>, std::string> datei_lesen(
    const std::filesystem::path& pfad) {
    Datei d{::open(pfad.c_str(), O_RDONLY | O_CLOEXEC)};
    // Only a missing file is the empty configuration: any other failure would let the next
    // save write a single connection over all the others.
    if (d.fd < 0) {
        if (errno == ENOENT) return std::optional<std::string>();
        return fehler(kNichtGelesen);
    }
    std::string inhalt;
    char puffer[65536];
    // Reading stops once the content exceeds the limit, so a huge file is not loaded whole, yet
    // the result is long enough for anbindungen_laden to refuse it.
    while (inhalt.size() <= kMaxAnbindungsbytes) {
        const auto n = ::read(d.fd, puffer, sizeof puffer);
        if (n < 0) {
            // A signal interrupted the call before any data arrived; that is no failure, so the
            // read is repeated.
            if (errno == EINTR) continue;
            return fehler(kNichtGelesen);
        }
        if (n == 0) break;
        inhalt.append(puffer, static_cast<std::size_t>(n));
    }
    return std::optional<std::string>(std::move(inhalt));
}

// Gives tools with a placeholder name one derived from their remote name. All names are assigned
// in one go before any tool is changed, so namen[i] belongs to tool i. For example "werkzeug_3"
// with the remote name "Kunden suchen" becomes "kunden_suchen".
void generische_namen_ersetzen(Verbindung& v) {
    std::vector<std::string> remote;
    remote.reserve(v.werkzeuge.size());
    for (const auto& w : v.werkzeuge) remote.push_back(w.remoteName);
    const auto namen = werkzeugnamen_vergeben(remote, vergebene_namen(v.werkzeuge));
    for (std::size_t i = 0; i < v.werkzeuge.size(); ++i) {
        auto& w = v.werkzeuge[i];
        // Names that are not generic stay, as do tools without a remote name to derive from. The
        // last condition keeps a tool from listing its current name as a legacy one.
        if (!ist_generischer_werkzeugname(w.kennung) || w.remoteName.empty() ||
            namen[i] == w.kennung)
            continue;
        // The old name is kept so that references to it can still be resolved; it must be moved
        // out before the next line overwrites it.
        w.legacyNames.push_back(std::move(w.kennung));
        w.kennung = namen[i];
    }
}

}  // namespace

// "werkzeug_12" is generic; "werkzeug_" has no digit and "werkzeug_3a" has a letter, so neither
// is.
bool ist_generischer_werkzeugname(std::string_view k) {
    constexpr std::string_view anfang = "werkzeug_";
    if (!k.starts_with(anfang) || k.size() == anfang.size()) return false;
    for (const char c : k.substr(anfang.size()))
        if (c < '0' || c > '9') return false;
    return true;
}

// Stops at the first violation: version 1 only, at most 32 connections, unique identifiers, then
// the rules for the single connection.
std::expected<void, std::string> anbindungen_pruefen(const Konfiguration& k) {
    if (k.version != 1 || k.verbindungen.size() > 32)
        return fehler("Anbindungsversion oder Anzahl wird nicht unterstützt.");
    // Holds views into `k`, which is not changed while the set exists.
    std::unordered_set<std::string_view> kennungen;
    for (const auto& v : k.verbindungen) {
        if (!kennungen.insert(v.kennung).second)
            return fehler("Anbindungskennungen müssen eindeutig sein.");
        if (auto r = verbindung_pruefen(v); !r) return r;
    }
    return {};
}

std::expected<Konfiguration, std::string> anbindungen_laden(
    const std::filesystem::path& datenordner) {
    auto inhalt = datei_lesen(datenordner / kAnbindungsdatei);
    if (!inhalt) return std::unexpected(std::move(inhalt.error()));
    // Only a missing file gives the default configuration. An existing empty file goes on to the
    // parser and is refused as invalid.
    if (!*inhalt) return Konfiguration{};
    if ((*inhalt)->size() > kMaxAnbindungsbytes) return fehler(kZuGross);
    auto k = konfiguration_lesen(**inhalt);
    if (!k) return fehler("Die gespeicherten Anbindungen sind ungültig.");
    // Runs before the check, so that the check judges the names callers will actually see.
    for (auto& v : k->verbindungen)
        if (v.protokoll == Protokoll::mcp) generische_namen_ersetzen(v);
    if (auto r = anbindungen_pruefen(*k); !r) return std::unexpected(std::move(r.error()));
    return std::move(*k);
}

std::expected<void, std::string> anbindungen_speichern(const std::filesystem::path& datenordner,
                                                       const Konfiguration& k) {
    // Check and size limit come before the file is opened, so a refused configuration leaves
    // nothing behind.
    if (auto r = anbindungen_pruefen(k); !r) return r;
    const auto text = dateiform(k);
    if (text.size() > kMaxAnbindungsbytes) return fehler(kZuGross);
    const auto neu = datenordner / (std::string(kAnbindungsdatei) + ".neu");
    // O_TRUNC discards the remains of an interrupted save, O_NOFOLLOW refuses a symbolic link
    // under the temporary name, and mode 0600 gives a newly created file to its owner alone.
    Datei d{::open(neu.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600)};
    if (d.fd < 0) return fehler(kNichtGespeichert);
    std::string_view rest = text;
    while (!rest.empty()) {
        // A write may take only part of the data, so the loop goes on with the rest. A result of 0
        // counts as failure, since repeating it might never end.
        const auto n = ::write(d.fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fehler(kNichtGespeichert);
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    // Must succeed before the rename; otherwise the final name could point to content that a crash
    // then loses.
    if (::fsync(d.fd) != 0) return fehler("Anbindungen konnten nicht gesichert werden.");
    if (!platform::dauerhaft_umbenennen(neu, datenordner / kAnbindungsdatei))
        return fehler("Anbindungen konnten nicht übernommen werden.");
    return {};
}

std::expected<void, std::string> schluessel_adresse_pruefen(const Verbindung& v,
                                                            std::string_view schluessel) {
    const auto adresse = core::utf8::trimmen(v.basisUrl);
    // Blanks around either text do not matter. Without an address there is nothing to confuse, so
    // an empty key passes too.
    if (adresse.empty() || adresse != core::utf8::trimmen(schluessel)) return {};
    return std::unexpected(
        "Bei „" + v.name +
        "“ steht im Feld Zugangsschlüssel die Adresse der Verbindung. Bitte unter Einstellungen "
        "→ Anbindungen den vollständigen API-Schlüssel eintragen und speichern. Die "
        "Verbindungsadresse gehört ins Feld „" +
        std::string(v.protokoll == Protokoll::mcp ? "MCP-Adresse" : "Basisadresse der API") + "“.");
}

}  // namespace kelvo::app
