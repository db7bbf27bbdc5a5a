/*
 * Turns an optional account id into the main account's or a shared mailbox's access, and answers
 * capability questions from the backend found there. The main account is compared first, then the
 * shared mailboxes one by one.
 */
#include "app/laufzeit/kern.hpp"

#include "core/utf8.hpp"

namespace kelvo::app {

// Sets a `KeinPostfach` backend rather than a null pointer, so code that dereferences `anbieter`
// keeps working.
Kontozugang kontozugang_ohne_postfach(store::Store speicher) {
    return Kontozugang{std::move(speicher), std::make_shared<core::KeinPostfach>()};
}

std::string konto_oder_standard(std::optional<std::string_view> konto, std::string_view standard) {
    if (konto) {
        const auto getrimmt = core::utf8::trimmen(*konto);
        // A blank id counts as none: "  " gives the standard, " x " gives "x".
        if (!getrimmt.empty()) return std::string(getrimmt);
    }
    return std::string(standard);
}

// Unlike `konto_oder_standard`, this neither trims nor replaces an empty id; "" stays "".
std::string konto_oder_haupt(const Kern& kern, std::optional<std::string_view> konto) {
    return konto ? std::string(*konto) : kern.hauptkonto;
}

// The pointer does not own the backend; the access in `kern` does.
AppResult<core::Backend*> backend_fuer_konto(Kern& kern, std::optional<std::string_view> konto) {
    const auto id = konto_oder_standard(konto, kern.hauptkonto);
    if (id == kern.hauptkonto) return kern.haupt.anbieter.get();
    for (auto& [geteilt, zugang] : kern.geteilte_postfaecher) {
        if (geteilt == id) return zugang.anbieter.get();
    }
    return std::unexpected(AppError::ablage(id + " ist hier nicht angebunden."));
}

AppResult<core::Faehigkeiten> faehigkeiten_fuer_konto(Kern& kern,
                                                      std::optional<std::string_view> konto) {
    auto anbieter = backend_fuer_konto(kern, konto);
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    return (*anbieter)->capabilities();
}

bool konto_kann_abwesenheit(Kern& kern, std::optional<std::string_view> konto) {
    auto f = faehigkeiten_fuer_konto(kern, konto);
    // An unknown account answers false here, whereas `konto_kann_ordner_aendern` passes the error
    // on.
    return f && f->abwesenheit;
}

AppResult<bool> konto_kann_ordner_aendern(Kern& kern, std::optional<std::string_view> konto) {
    auto anbieter = backend_fuer_konto(kern, konto);
    if (!anbieter) return std::unexpected(std::move(anbieter.error()));
    return (*anbieter)->supports_folder_changes();
}

// Compares the id untrimmed and without a default, so an empty id does not fall back to the main
// account; callers must handle null.
Kontozugang* zugang_genau(Kern& kern, std::string_view konto) {
    if (konto == kern.hauptkonto) return &kern.haupt;
    for (auto& [geteilt, zugang] : kern.geteilte_postfaecher) {
        if (geteilt == konto) return &zugang;
    }
    return nullptr;
}

sync::Kontext sync_kontext(std::string_view konto, Kontozugang& zugang, sync::Laufgrenze grenze) {
    // Dereferences the backend, so `zugang.anbieter` must be set.
    return sync::Kontext{std::string(konto), zugang.speicher, *zugang.anbieter, std::move(grenze)};
}

}  // namespace kelvo::app
