#include "shell/dateien/betrachter.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "platform/systemfehler.hpp"
#include "platform/text.hpp"
#include "shell/kel_window.hpp"
#include "shell/medienserver.hpp"

namespace kelvo::shell {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMiB = 1'048'576;

// The file-name part for messages (invalid characters replaced), "" without one.
std::string meldename(const fs::path& pfad) {
    return core::utf8::reparieren(pfad.filename().string());
}

std::unexpected<std::string> nicht_anzeigbar(const std::string& name) {
    return std::unexpected(fmt::format("„{}“ kann Fenra Kelvo nicht selbst anzeigen.", name));
}

std::unexpected<std::string> nicht_lesbar(const std::string& name, const std::string& fehler) {
    return std::unexpected(fmt::format("„{}“ liess sich nicht lesen: {}", name, fehler));
}

struct Datei {
    int fd = -1;
    std::uint64_t groesse = 0;
    Datei() = default;
    Datei(const Datei&) = delete;
    Datei& operator=(const Datei&) = delete;
    Datei(Datei&& o) noexcept : fd(std::exchange(o.fd, -1)), groesse(o.groesse) {}
    ~Datei() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens a regular file without waiting: a FIFO or a device under the path
// would hold a worker for good. Checked on the open file, so that a path
// swapped after a check cannot slip through.
std::expected<Datei, std::string> regulaer_oeffnen(const fs::path& pfad, const std::string& name) {
    Datei d;
    d.fd = ::open(pfad.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (d.fd < 0) return nicht_lesbar(name, platform::systemfehler_text(errno));
    struct stat info {};
    if (::fstat(d.fd, &info) != 0) return nicht_lesbar(name, platform::systemfehler_text(errno));
    if (!S_ISREG(info.st_mode)) return std::unexpected(fmt::format("„{}“ ist keine Datei.", name));
    d.groesse = static_cast<std::uint64_t>(info.st_size);
    return d;
}

// Up to `n` bytes from the start; fewer at the end of the file.
std::expected<std::vector<std::uint8_t>, std::string> bytes_lesen(const Datei& d, std::size_t n,
                                                                  const std::string& name) {
    std::vector<std::uint8_t> bytes(n);
    std::size_t gelesen = 0;
    while (gelesen < n) {
        const auto r = ::read(d.fd, bytes.data() + gelesen, n - gelesen);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return nicht_lesbar(name, platform::systemfehler_text(errno));
        if (r == 0) break;
        gelesen += static_cast<std::size_t>(r);
    }
    bytes.resize(gelesen);
    return bytes;
}

}  // namespace

bool ist_videoname(std::string_view name) {
    const auto punkt = name.rfind('.');
    if (punkt == std::string_view::npos) return false;
    const auto endung = platform::klein_ascii(name.substr(punkt));
    return endung == ".mp4" || endung == ".m4v" || endung == ".webm" || endung == ".ogv" ||
           endung == ".mov";
}

const Dokumentleser& dokumentleser() {
    static const Dokumentleser leser{
        [](std::string_view name) { return ist_videoname(name); },
        [](std::string_view name,
           std::vector<std::uint8_t>) -> std::expected<app::DateiansichtDto, std::string> {
            return nicht_anzeigbar(std::string(name));
        }};
    return leser;
}

std::optional<std::string> video_typ_aus_kopf(std::span<const std::uint8_t> kopf) {
    const auto gleich = [&](std::size_t ab, std::string_view text) {
        return std::equal(text.begin(), text.end(), kopf.begin() + static_cast<std::ptrdiff_t>(ab),
                          [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    };
    if (kopf.size() >= 12 && gleich(4, "ftyp")) {
        if (gleich(8, "qt  ")) return std::nullopt;
        return "video/mp4";
    }
    if (kopf.size() >= 4) {
        if (kopf[0] == 0x1A && kopf[1] == 0x45 && kopf[2] == 0xDF && kopf[3] == 0xA3)
            return "video/webm";
        if (gleich(0, "OggS")) return "video/ogg";
    }
    return std::nullopt;
}

std::expected<std::vector<std::uint8_t>, std::string> betrachterdatei_lesen(
    const fs::path& pfad, std::uint64_t grenze, const Dokumentleser& leser) {
    const auto name = meldename(pfad);
    if (!leser.anzeigbar(name)) return nicht_anzeigbar(name);
    auto datei = regulaer_oeffnen(pfad, name);
    if (!datei) return std::unexpected(std::move(datei.error()));
    const auto groesse = datei->groesse;
    if (groesse > grenze) {
        return std::unexpected(fmt::format("„{}“ ist {} MB gross — der Betrachter nimmt bis {} MB.",
                                           name, groesse / kMiB, grenze / kMiB));
    }
    return bytes_lesen(*datei, static_cast<std::size_t>(groesse), name);
}

std::expected<std::vector<std::uint8_t>, std::string> dateianfang_lesen(
    const fs::path& pfad, std::size_t n, const Dokumentleser& leser) {
    const auto name = meldename(pfad);
    if (!leser.anzeigbar(name)) return nicht_anzeigbar(name);
    auto datei = regulaer_oeffnen(pfad, name);
    if (!datei) return std::unexpected(std::move(datei.error()));
    return bytes_lesen(*datei, n, name);
}

std::expected<app::DateiansichtDto, std::string> pfad_ansicht_laden(const fs::path& pfad,
                                                                    const Dokumentleser& leser) {
    auto name = core::utf8::reparieren(pfad.filename().string());
    if (name.empty()) name = core::utf8::reparieren(pfad.string());

    if (ist_videoname(name)) {
        auto kopf = dateianfang_lesen(pfad, 16, leser);
        if (!kopf) return std::unexpected(std::move(kopf.error()));
        const auto typ = video_typ_aus_kopf(*kopf);
        if (!typ) {
            return std::unexpected(
                std::string("Die Datei ist kein MP4, WebM oder Ogg — andere Formate spielt die "
                            "Anzeige nicht ab, "
                            "dafür gibt es das Standardprogramm."));
        }
        std::error_code ec;
        const auto groesse = fs::file_size(pfad, ec);
        auto link = medium_freigeben(pfad, *typ);
        if (!link) return std::unexpected(std::move(link.error()));
        return app::AnsichtVideo{std::move(name),
                                 app::VideoInhalt{*typ, "", ec ? 0 : groesse, *link}};
    }
    auto bytes = betrachterdatei_lesen(pfad, kBetrachterGrenze, leser);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return leser.ansicht(name, std::move(*bytes));
}

std::expected<app::DateiansichtDto, std::string> dokument_lesen(platform::Fenster fenster,
                                                                std::string pfad) {
    // Only the main window may have local files read by path.
    if (fenster.label != kHauptfenster)
        return std::unexpected(std::string(kFensteraktionHierNicht));
    return pfad_ansicht_laden(pfad);
}

}  // namespace kelvo::shell
