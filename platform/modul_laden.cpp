/*
 * Finds a module beside the running program and loads it, turning each failure into a German
 * sentence built by modultext. modul_beim_programm only forms the path; whether a file lies there
 * is checked by modul_oeffnen.
 */
#include "platform/modul_laden.hpp"

#include <dlfcn.h>

#include <system_error>

namespace kelvo::platform {
namespace {

std::string modultext(const Modulangabe& modul, const std::filesystem::path& pfad,
                      std::string_view rest) {
    std::string text(modul.bezeichnung);
    text += " „";
    text += pfad.string();
    text += "“ ";
    text += rest;
    return text;
}

}  // namespace

std::expected<const void*, std::string> modul_oeffnen(
    const std::filesystem::path& pfad, const Modulangabe& modul,
    const std::function<const void*(void* einstieg)>& tabelle) {
    std::error_code fehler;
    // The error_code overload does not throw; a path that cannot be examined is reported as
    // missing too.
    if (!std::filesystem::is_regular_file(pfad, fehler))
        return std::unexpected(modultext(modul, pfad, "fehlt; " + std::string(modul.fehlt)));
    // RTLD_NOW: a module that cannot resolve everything fails here, not in the middle of its
    // first use. Never closed once its table is handed out.
    void* griff = ::dlopen(pfad.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (griff == nullptr) {
        // dlerror may answer null and forgets its text once read, so it is called a single time.
        const char* grund = ::dlerror();
        return std::unexpected(modultext(
            modul, pfad, std::string("lässt sich nicht laden: ") + (grund ? grund : "?")));
    }
    void* einstieg = ::dlsym(griff, modul.einstieg);
    const void* t = einstieg ? tabelle(einstieg) : nullptr;
    // Reached by a missing entry function as well as by one that refuses; both mean the module
    // does not fit this program.
    if (t == nullptr) {
        ::dlclose(griff);
        return std::unexpected(
            modultext(modul, pfad, "gehört zu einer anderen Ausgabe von Kelvo."));
    }
    // `griff` is dropped on purpose: without a dlclose the table stays valid.
    return t;
}

std::expected<std::filesystem::path, std::string> modul_beim_programm(const Modulangabe& modul) {
    std::error_code fehler;
    // The link names the executable itself, so the working directory plays no part.
    const auto programm = std::filesystem::read_symlink("/proc/self/exe", fehler);
    if (fehler)
        return std::unexpected(modultext(
            modul, modul.datei, "ist nicht zu finden: Der Ort des Programms ist unbekannt."));
    return programm.parent_path() / modul.datei;
}

}  // namespace kelvo::platform
