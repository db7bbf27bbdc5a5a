#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::platform {

struct OeffnenFehler {
    enum class Art {
        starten,            // the opener program could not be started
        adresse_abgelehnt,  // a link outside the link rule (see mit_standardprogramm_oeffnen)
        nicht_gefunden,     // the file does not exist
        gesperrt,           // the file is of a kind that runs code
        kein_programm,      // the opener ended with a failure (no handler, handler failed)
    };
    Art art = Art::starten;
    std::string meldung;

    [[nodiscard]] const std::string& text() const { return meldung; }
};

// Why opening the file would run code: the blocked extension (Windows and
// Linux kinds) of the name as passed or of the file it finally resolves to,
// or "Ausführrecht" for a regular file with an execute bit. None when opening
// is allowed, also when the path cannot be resolved (it does not exist yet).
[[nodiscard]] std::optional<std::string> oeffnen_erlaubt_pruefen(const std::filesystem::path& pfad);

// Opens a file or a link with the user's default program (xdg-open). A link
// must begin with "https://", "http://" (each with a host), "mailto:" or
// "tel:" (any case) with something after it, and hold no control character
// (U+0000–U+001F, U+007F–U+009F), quotation mark or apostrophe; a refused
// link answers "„<first 80 characters>“ ist keine Adresse, die Fenra Kelvo
// öffnet.". A file must exist and pass
// oeffnen_erlaubt_pruefen, and its resolved path is what the program gets.
// The program is started with an argument vector, never through a shell.
// An opener that ends with a failure within two seconds is reported in
// German (exit 2: not found, 3: no program set up, else: it could not open);
// one still running then is reaped in the background and counts as opened.
[[nodiscard]] std::expected<void, OeffnenFehler> mit_standardprogramm_oeffnen(
    std::string_view ziel);

// The same for an address alone (the sign-in pages); files are refused.
[[nodiscard]] std::expected<void, OeffnenFehler> url_im_standardprogramm_oeffnen(
    std::string_view adresse);

// A folder given by its canonical path, in the file manager (the same opener,
// started the same way); a failed start answers "Der Dateimanager liess sich
// nicht starten: " and the system's text.
[[nodiscard]] std::expected<void, OeffnenFehler> ordner_im_dateimanager_oeffnen(
    const std::filesystem::path& ordner);

// The link rule above alone, for a link the page opens itself (browser mode).
[[nodiscard]] std::expected<void, OeffnenFehler> link_erlaubt_pruefen(std::string_view adresse);

// The opener command; the target is appended as its last argument. The
// default is {"xdg-open"}; tests put a recording program in its place.
void standardprogramm_setzen(std::vector<std::string> befehl);

}  // namespace kelvo::platform
