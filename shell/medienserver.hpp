#pragma once

// The loopback media server: a tiny HTTP/1.1 server on 127.0.0.1 that serves
// exactly the local files released to it, each under an unguessable link
// "http://127.0.0.1:{port}/{token}", with GET and HEAD and single byte
// ranges, so that the viewer can play and seek local videos. Its range rules
// are its own (a bad or unsatisfiable range is answered in full, never 416),
// which is why it is not built on a general HTTP library.
//
// The process-wide server starts on the first release or removal and runs
// until the process ends; `Medienausgabe` is the server itself, usable on
// its own in tests.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kelvo::shell {

struct Bytebereich {
    std::uint64_t start = 0;
    std::uint64_t ende = 0;  // inclusive
    bool operator==(const Bytebereich&) const = default;
};

// The range of a request head (the lines after the request line) for a file
// of `groesse` bytes; none means the whole file is answered.
[[nodiscard]] std::optional<Bytebereich> bytebereich_lesen(std::string_view kopf,
                                                           std::uint64_t groesse);

// A response head: status line, the headers in order, "Content-Length: 0"
// when none was given, "Connection: close" and the empty line.
[[nodiscard]] std::string http_kopf_schreiben(
    int status, std::string_view grund,
    std::span<const std::pair<std::string, std::string>> kopfzeilen);

// At most this many files are released at once; the oldest gives way.
inline constexpr std::size_t kMedienHoechstFreigaben = 8;
// At most this many connections are served at once; more are closed unanswered.
inline constexpr std::size_t kMedienHoechstVerbindungen = 8;

class Medienausgabe {
  public:
    // Binds 127.0.0.1 on a port the system chooses and starts the thread
    // "tarvex-medien"; the error is the system's text.
    [[nodiscard]] static std::expected<std::unique_ptr<Medienausgabe>, std::string> starten();
    ~Medienausgabe();
    Medienausgabe(const Medienausgabe&) = delete;
    Medienausgabe& operator=(const Medienausgabe&) = delete;

    [[nodiscard]] std::uint16_t port() const;

    // Releases a regular file under a fresh token; answers the link.
    [[nodiscard]] std::expected<std::string, std::string> freigeben(
        const std::filesystem::path& pfad, std::string_view inhaltstyp);
    // The same, answered with Content-Disposition: attachment under `herunterladen_als`
    // (empty: shown in place).
    [[nodiscard]] std::expected<std::string, std::string> freigeben_als(
        const std::filesystem::path& pfad, std::string_view inhaltstyp,
        std::string_view herunterladen_als);
    // Removes every entry with this token.
    void entfernen(std::string_view token);

    [[nodiscard]] std::size_t aktive_verbindungen() const;

    struct Innen;

  private:
    explicit Medienausgabe(std::unique_ptr<Innen> innen);
    std::unique_ptr<Innen> innen_;
};

// Releases a file through the process-wide server (started on first use).
[[nodiscard]] std::expected<std::string, std::string> medium_freigeben(
    const std::filesystem::path& pfad, std::string_view inhaltstyp);

// Releases a file through the process-wide server as a download under `name`
// (browser mode: the page fetches an attachment from there).
[[nodiscard]] std::expected<std::string, std::string> download_freigeben(
    const std::filesystem::path& pfad, std::string_view name);

// The Content-Disposition value of a download named `name`: an ASCII fallback
// and the name percent-encoded as UTF-8.
[[nodiscard]] std::string download_kopfwert(std::string_view name);

// Removes a token from the process-wide server; never fails.
void medienfreigabe_entfernen(std::string_view token);

// The body of the command `medien_sperren`: the text after the last "/" of
// the link (the whole text without one) is the token that is withdrawn.
void medien_sperren(std::string_view url);

}  // namespace kelvo::shell
