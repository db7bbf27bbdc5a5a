/*
 * Loads a local file for the viewer, opening it through platform::nutzerdatei_oeffnen, which is
 * given the program's data directory. Names that cannot be shown are refused before anything is
 * opened. Videos are recognised by name, confirmed by their first bytes and passed on as a
 * media-server link, while other files are read whole up to a limit and given to
 * app::datei_ansicht_laden. Size and bytes come from the same opened file object, and errors come
 * back as German messages that name the file.
 */
#include "shell/dateien/betrachter.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include <fmt/format.h>

#include "app/dateien/dateiansicht.hpp"
#include "core/utf8.hpp"
#include "dokument/dateiart.hpp"
#include "platform/datenverzeichnis.hpp"
#include "platform/nutzerdatei.hpp"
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

// Opens the file and translates the kind of failure into a message, so callers can pass the error
// on unchanged. The name is used only in the text; the path decides what is opened.
std::expected<platform::Nutzerdatei, std::string> regulaer_oeffnen(const fs::path& pfad,
                                                                    const std::string& name) {
    using A = platform::NutzerdateiFehler::Art;
    auto d = platform::nutzerdatei_oeffnen(pfad, platform::data_dir());
    if (d) return std::move(*d);
    switch (d.error().art) {
        // A folder and anything else that is not a regular file get the same message, as the
        // difference does not matter to the user.
        case A::ordner:
        case A::keine_datei: return std::unexpected(fmt::format("„{}“ ist keine Datei.", name));
        case A::eigene_daten:
            return std::unexpected(fmt::format(
                "„{}“ gehört zu den Daten von Fenra Kelvo und wird hier nicht gelesen.", name));
        // These two kinds have no wording of their own and leave the switch, to be reported with
        // the system's text for the stored error number.
        case A::verknuepfung:
        case A::system: break;
    }
    return nicht_lesbar(name, platform::systemfehler_text(d.error().fehlernummer));
}

// Up to `n` bytes from the start; fewer at the end of the file.
std::expected<std::vector<std::uint8_t>, std::string> bytes_lesen(const platform::Nutzerdatei& d,
                                                                  std::size_t n,
                                                                  const std::string& name) {
    // The error here is a plain error number, unlike the structured one from opening. On success
    // the characters are copied into a byte vector, whose length is what was really read and can
    // be less than n.
    auto text = d.anfang_lesen(n);
    if (!text) return nicht_lesbar(name, platform::systemfehler_text(text.error()));
    return std::vector<std::uint8_t>(text->begin(), text->end());
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> betrachterdatei_lesen(
    const fs::path& pfad, std::uint64_t grenze) {
    const auto name = meldename(pfad);
    // The repaired name, not the raw path, is checked, so invalid characters in a file name cannot
    // disturb the message either.
    if (!dokument::datei_ist_anzeigbar(name)) return nicht_anzeigbar(name);
    auto datei = regulaer_oeffnen(pfad, name);
    if (!datei) return std::unexpected(std::move(datei.error()));
    const auto groesse = datei->groesse();
    // The limit is inclusive and is applied before any content is read. It also bounds the size
    // passed to bytes_lesen below. Both figures in the message are whole MiB, rounded down.
    if (groesse > grenze) {
        return std::unexpected(fmt::format("„{}“ ist {} MB gross — der Betrachter nimmt bis {} MB.",
                                           name, groesse / kMiB, grenze / kMiB));
    }
    return bytes_lesen(*datei, static_cast<std::size_t>(groesse), name);
}

// Has no size limit, since at most n bytes are read however large the file is. That is why a video
// far above the viewer's limit can still be examined.
std::expected<std::vector<std::uint8_t>, std::string> dateianfang_lesen(
    const fs::path& pfad, std::size_t n) {
    const auto name = meldename(pfad);
    if (!dokument::datei_ist_anzeigbar(name)) return nicht_anzeigbar(name);
    auto datei = regulaer_oeffnen(pfad, name);
    if (!datei) return std::unexpected(std::move(datei.error()));
    return bytes_lesen(*datei, n, name);
}

std::expected<app::DateiansichtDto, std::string> pfad_ansicht_laden(const fs::path& pfad) {
    auto name = core::utf8::reparieren(pfad.filename().string());
    // Without a file name, as with a path ending in a separator, the whole path is used, so that
    // the type check and the view have some name to work with.
    if (name.empty()) name = core::utf8::reparieren(pfad.string());

    if (dokument::ist_videodatei(name)) {
        auto kopf = dateianfang_lesen(pfad, 16);
        if (!kopf) return std::unexpected(std::move(kopf.error()));
        // The name only selects this branch; the type handed to the media server comes from the
        // content. A text file renamed to a video ending stops at the message below.
        const auto typ = dokument::videoart_aus_inhalt(*kopf);
        if (!typ) {
            return std::unexpected(
                std::string("Die Datei ist kein MP4, WebM oder Ogg — andere Formate spielt die "
                            "Anzeige nicht ab, "
                            "dafür gibt es das Standardprogramm."));
        }
        std::error_code ec;
        // The error_code overload does not throw, and a failure only means that the view carries
        // the size 0. Whether the video can be shown depends on the release that follows.
        const auto groesse = fs::file_size(pfad, ec);
        auto link = medium_freigeben(pfad, *typ);
        if (!link) return std::unexpected(std::move(link.error()));
        // name is moved here and bytes further down because neither is needed afterwards; the view
        // takes over the name without a copy.
        return app::AnsichtVideo{std::move(name),
                                 app::VideoInhalt{*typ, "", ec ? 0 : groesse, *link}};
    }
    auto bytes = betrachterdatei_lesen(pfad, kBetrachterGrenze);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return app::datei_ansicht_laden(name, std::move(*bytes));
}

// The window check comes before the first use of pfad, so other windows get the same fixed refusal
// whatever path they send. pfad_ansicht_laden itself does not check the window, so other callers
// must do that themselves.
std::expected<app::DateiansichtDto, std::string> dokument_lesen(platform::Fenster fenster,
                                                                std::string pfad) {
    // Only the main window may have local files read by path.
    if (fenster.label != kHauptfenster)
        return std::unexpected(std::string(kFensteraktionHierNicht));
    return pfad_ansicht_laden(pfad);
}

}  // namespace kelvo::shell
