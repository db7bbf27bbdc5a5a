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

std::expected<app::DateiansichtDto, std::string> pfad_ansicht_laden(const fs::path& pfad) {
    auto name = core::utf8::reparieren(pfad.filename().string());
    if (name.empty()) name = core::utf8::reparieren(pfad.string());

    if (dokument::ist_videodatei(name)) {
        auto kopf = dateianfang_lesen(pfad, 16);
        if (!kopf) return std::unexpected(std::move(kopf.error()));
        const auto typ = dokument::videoart_aus_inhalt(*kopf);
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
    auto bytes = betrachterdatei_lesen(pfad, kBetrachterGrenze);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    return app::datei_ansicht_laden(name, std::move(*bytes));
}

std::expected<app::DateiansichtDto, std::string> dokument_lesen(platform::Fenster fenster,
                                                                std::string pfad) {
    // Only the main window may have local files read by path.
    if (fenster.label != kHauptfenster)
        return std::unexpected(std::string(kFensteraktionHierNicht));
    return pfad_ansicht_laden(pfad);
}

}  // namespace kelvo::shell
