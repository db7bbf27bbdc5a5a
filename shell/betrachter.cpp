/*
 * Turns a local path into something the viewer can show: videos become a link from the media
 * server, other files are read whole and handed to a Dokumentleser. The reader decides by file
 * name what can be shown, and that check precedes any access to the disk. For a video only the
 * first bytes are read, to determine its type from the content before the file is released.
 * Failures travel back as finished German messages in std::unexpected, and dokument_lesen adds the
 * window check in front.
 */
#include "shell/betrachter.hpp"

#include <algorithm>
#include <fstream>

#include <fmt/format.h>

#include "core/utf8.hpp"
#include "platform/systemfehler.hpp"
#include "shell/kel_window.hpp"
#include "shell/medienserver.hpp"

namespace kelvo::shell {

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t kMiB = 1'048'576;

// The parameter is unsigned char because std::tolower is undefined for negative values, which the
// bytes of a UTF-8 umlaut would be where char is signed.
std::string klein(std::string_view s) {
    std::string t(s);
    std::transform(t.begin(), t.end(), t.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return t;
}

// The file-name part for messages (invalid characters replaced), "" without one.
std::string meldename(const fs::path& pfad) {
    return core::utf8::reparieren(pfad.filename().string());
}

std::string fehlertext(const std::error_code& ec) {
    return platform::systemfehler_text(ec.value());
}

std::unexpected<std::string> nicht_anzeigbar(const std::string& name) {
    return std::unexpected(fmt::format("„{}“ kann Fenra Kelvo nicht selbst anzeigen.", name));
}

std::unexpected<std::string> nicht_lesbar(const std::string& name, const std::string& fehler) {
    return std::unexpected(fmt::format("„{}“ liess sich nicht lesen: {}", name, fehler));
}

}  // namespace

bool ist_videoname(std::string_view name) {
    // The last dot counts and stays part of the ending, so "urlaub.2.MP4" gives ".mp4" and is a
    // video, while a name without a dot is not.
    const auto punkt = name.rfind('.');
    if (punkt == std::string_view::npos) return false;
    const auto endung = klein(name.substr(punkt));
    return endung == ".mp4" || endung == ".m4v" || endung == ".webm" || endung == ".ogv" ||
           endung == ".mov";
}

// This reader accepts video names only and refuses to build any document view. Since
// pfad_ansicht_laden handles videos before it calls ansicht, the second function only answers for
// names that the first has not accepted. The object is a local static, so the reference stays
// valid.
const Dokumentleser& dokumentleser() {
    static const Dokumentleser leser{
        [](std::string_view name) { return ist_videoname(name); },
        [](std::string_view name,
           std::vector<std::uint8_t>) -> std::expected<DateiansichtDto, std::string> {
            return nicht_anzeigbar(std::string(name));
        }};
    return leser;
}

// Judges by content alone and never by the ending, so a ".mov" file whose brand is not QuickTime
// counts as "video/mp4". An empty or too short head gives nullopt.
std::optional<std::string> video_typ_aus_kopf(std::span<const std::uint8_t> kopf) {
    // Does not check bounds itself: the caller must make sure that kopf holds ab plus the length
    // of text.
    const auto gleich = [&](std::size_t ab, std::string_view text) {
        return std::equal(text.begin(), text.end(), kopf.begin() + static_cast<std::ptrdiff_t>(ab),
                          [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
    };
    // Twelve bytes are the four of the length field, "ftyp" and the four-character brand, so both
    // comparisons stay inside the head.
    if (kopf.size() >= 12 && gleich(4, "ftyp")) {
        // The QuickTime brand "qt  " is padded with two spaces. It is turned away here although
        // ist_videoname accepts ".mov", and the user then gets the hint about the standard
        // program.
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
    std::error_code ec;
    const auto st = fs::status(pfad, ec);
    if (ec) return nicht_lesbar(name, fehlertext(ec));
    if (!fs::is_regular_file(st))
        return std::unexpected(fmt::format("„{}“ ist keine Datei.", name));
    const auto groesse = fs::file_size(pfad, ec);
    if (ec) return nicht_lesbar(name, fehlertext(ec));
    // A file of exactly grenze bytes is still accepted. Checking before the vector is created
    // keeps an oversized file from being allocated; the message shows both sizes in whole MiB,
    // rounded down.
    if (groesse > grenze) {
        return std::unexpected(fmt::format("„{}“ ist {} MB gross — der Betrachter nimmt bis {} MB.",
                                           name, groesse / kMiB, grenze / kMiB));
    }
    std::ifstream in(pfad, std::ios::binary);
    if (!in) return nicht_lesbar(name, platform::systemfehler_text(errno));
    std::vector<std::uint8_t> bytes(groesse);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(groesse));
    // A read that delivers fewer bytes than asked sets failbit, so a file that shrank since its
    // size was taken is reported as an error instead of returning a buffer with zeros at its end.
    // An empty file asks for zero bytes and succeeds.
    if (!in) return nicht_lesbar(name, platform::systemfehler_text(errno));
    return bytes;
}

std::expected<std::vector<std::uint8_t>, std::string> dateianfang_lesen(
    const fs::path& pfad, std::size_t n, const Dokumentleser& leser) {
    const auto name = meldename(pfad);
    if (!leser.anzeigbar(name)) return nicht_anzeigbar(name);
    std::ifstream in(pfad, std::ios::binary);
    if (!in) return nicht_lesbar(name, platform::systemfehler_text(errno));
    std::vector<std::uint8_t> kopf(n);
    in.read(reinterpret_cast<char*>(kopf.data()), static_cast<std::streamsize>(n));
    // Only bad() is tested here, because a file shorter than n sets failbit and eofbit although it
    // was read properly. gcount then cuts the buffer to what arrived: 5 bytes of a 5-byte file
    // when n is 16.
    if (in.bad()) return nicht_lesbar(name, platform::systemfehler_text(errno));
    kopf.resize(static_cast<std::size_t>(in.gcount()));
    return kopf;
}

std::expected<DateiansichtDto, std::string> pfad_ansicht_laden(const fs::path& pfad,
                                                               const Dokumentleser& leser) {
    auto name = core::utf8::reparieren(pfad.filename().string());
    // A path ending in a separator has no file name; the whole path then stands in for it.
    if (name.empty()) name = core::utf8::reparieren(pfad.string());

    if (ist_videoname(name)) {
        // Sixteen bytes are enough, as video_typ_aus_kopf looks at no more than the first twelve.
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
        // Released only after the type is known, so a file that cannot be played never gets a
        // link. An unknown size does not stop this; it is passed on as 0.
        auto link = medium_freigeben(pfad, *typ);
        if (!link) return std::unexpected(std::move(link.error()));
        return AnsichtVideo{std::move(name), VideoInhalt{*typ, "", ec ? 0 : groesse, *link}};
    }
    auto bytes = betrachterdatei_lesen(pfad, kBetrachterGrenze, leser);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return leser.ansicht(name, std::move(*bytes));
}

// The label is compared before the path is used, so a call from another window learns nothing
// about whether the file exists.
std::expected<DateiansichtDto, std::string> dokument_lesen(platform::Fenster fenster,
                                                           std::string pfad) {
    // Only the main window may have local files read by path.
    if (fenster.label != kHauptfenster)
        return std::unexpected(std::string(kFensteraktionHierNicht));
    return pfad_ansicht_laden(pfad);
}

}  // namespace kelvo::shell
