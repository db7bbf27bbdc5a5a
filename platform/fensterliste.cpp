#include "platform/fensterliste.hpp"

#include <glib.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

#include "platform/desktop_modul.hpp"

namespace kelvo::platform {

namespace {

// The Windows programs of these kinds and their Linux counterparts, one list.
constexpr std::array<std::string_view, 36> kWindowsProgramme = {"kelvo.exe",
                                                                "tarvex.exe",
                                                                "codex.exe",
                                                                "chatgpt.exe",
                                                                "powershell.exe",
                                                                "pwsh.exe",
                                                                "cmd.exe",
                                                                "windowsterminal.exe",
                                                                "conhost.exe",
                                                                "regedit.exe",
                                                                "mmc.exe",
                                                                "taskmgr.exe",
                                                                "mshta.exe",
                                                                "wscript.exe",
                                                                "cscript.exe",
                                                                "rundll32.exe",
                                                                "consent.exe",
                                                                "credentialuibroker.exe",
                                                                "logonui.exe",
                                                                "lockapp.exe",
                                                                "winlogon.exe",
                                                                "sechealthui.exe",
                                                                "securityhealthsystray.exe",
                                                                "systemsettings.exe",
                                                                "applicationframehost.exe",
                                                                "textinputhost.exe",
                                                                "logioverlay.exe",
                                                                "fenra-endpoint.exe",
                                                                "mstsc.exe",
                                                                "explorer.exe",
                                                                "keepass.exe",
                                                                "keepassxc.exe",
                                                                "1password.exe",
                                                                "bitwarden.exe",
                                                                "lastpass.exe",
                                                                "dashlane.exe"};
constexpr std::string_view kLinuxProgramme[] = {
    // the program itself
    "kelvo", "tarvex",
    // shells
    "sh", "bash", "dash", "zsh", "fish", "ksh", "mksh", "tcsh", "csh", "pwsh",
    // terminal emulators
    "gnome-terminal", "gnome-terminal-server", "kgx", "konsole", "xterm", "uxterm", "rxvt", "urxvt",
    "kitty", "alacritty", "terminator", "tilix", "xfce4-terminal", "lxterminal", "mate-terminal",
    "qterminal", "wezterm", "wezterm-gui", "foot", "st", "sakura", "guake", "yakuake",
    "terminology", "cool-retro-term", "x-terminal-emulator",
    // privilege prompts
    "sudo", "su", "doas", "pkexec", "polkit-gnome-authentication-agent-1",
    "polkit-kde-authentication-agent-1", "polkit-mate-authentication-agent-1", "lxpolkit",
    "xfce-polkit", "gcr-prompter", "ssh-askpass", "pinentry", "pinentry-gnome3", "pinentry-gtk-2",
    "pinentry-qt",
    // keyrings and password managers
    "gnome-keyring-daemon", "seahorse", "kwalletmanager5", "kwalletd5", "kwalletd6", "keepassxc",
    "keepass2", "bitwarden", "1password", "enpass", "lastpass",
    // file managers
    "nautilus", "dolphin", "thunar", "pcmanfm", "pcmanfm-qt", "nemo", "caja", "konqueror",
    "spacefm",
    // remote desktops
    "remmina", "vinagre", "gnome-connections", "krdc", "xfreerdp", "xfreerdp3", "rdesktop",
    "vncviewer", "xtightvncviewer", "xtigervncviewer", "anydesk", "teamviewer", "rustdesk",
    // system tools
    "gnome-control-center", "systemsettings", "gnome-system-monitor", "ksysguard"};

constexpr std::array<std::string_view, 21> kTitelwoerter = {"kennwort",
                                                            "passwort",
                                                            "password",
                                                            "sign in",
                                                            "sign-in",
                                                            "anmelden",
                                                            "anmeldung",
                                                            "benutzerkontensteuerung",
                                                            "windows-sicherheit",
                                                            "windows security",
                                                            "security warning",
                                                            "authentifizierung",
                                                            "oauth/",
                                                            "oauth2/",
                                                            "/auth/",
                                                            "/login",
                                                            "/signin",
                                                            "/authorize",
                                                            "access_token=",
                                                            "id_token=",
                                                            "refresh_token="};

std::string klein(std::string_view text) {
    std::unique_ptr<gchar, decltype(&g_free)> k(
        g_utf8_strdown(text.data(), static_cast<gssize>(text.size())), &g_free);
    return k ? std::string(k.get()) : std::string(text);
}

}  // namespace

bool programm_gesperrt(std::string_view dateiname) {
    const auto n = klein(dateiname);
    if (n.size() >= 6 && n.starts_with("codex-")) return true;
    return std::find(kWindowsProgramme.begin(), kWindowsProgramme.end(), n) !=
               kWindowsProgramme.end() ||
           std::find(std::begin(kLinuxProgramme), std::end(kLinuxProgramme), n) !=
               std::end(kLinuxProgramme);
}

bool titel_gesperrt(std::string_view titel) {
    const auto t = klein(titel);
    for (auto wort : kTitelwoerter)
        if (t.find(wort) != std::string::npos) return true;
    return t.find("code=") != std::string::npos && t.find("state=") != std::string::npos;
}

std::expected<std::vector<Desktopfenster>, std::string> desktopfenster_sammeln() {
    const char* anzeige = std::getenv("DISPLAY");
    if (anzeige == nullptr || *anzeige == '\0')
        return std::unexpected(std::string(kFensterNichtLesbar));
    auto modul = desktop_modul();
    if (!modul) return std::unexpected(std::move(modul.error()));
    return (*modul)->fenster_sammeln();
}

}  // namespace kelvo::platform
