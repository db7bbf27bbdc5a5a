/*
 * Decides whether a pass that left a store short gets another try, and keeps the single timer and
 * failure count for that row of tries. A caller asks what is short and why, then either plans a
 * try or ends the row. Planning raises the count, turns it into a wait, sets the notice and arms
 * the timer; ending the row undoes all of that. The count and the timer live in `b.nachlaeufe`
 * under its mutex, while the notice has a lock of its own.
 */
#include "app/konten/abgleich_wiederholung.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>
#include <variant>

#include "app/abgleich/abgleich.hpp"
#include "app/laufzeit/hinweis.hpp"
#include "core/backend.hpp"
#include "store/abgleich.hpp"
#include "sync/fehler.hpp"

namespace kelvo::app {

namespace {

// The first wait, and the last: the page asks for a pass of its own every five minutes.
constexpr std::chrono::milliseconds kErsterAbstand{2'000};
constexpr std::chrono::milliseconds kLaengsterAbstand{300'000};

// The provider's error inside `fehler`, as the pass or the provider gave it.
const core::BackendError* anbieterfehler(const AppError& fehler) {
    // A pass wraps the provider's error in a SyncError, a direct call carries it bare. The pointer
    // returned points into `fehler` and is valid only as long as that is; null means that no
    // provider error is involved.
    if (const auto* s = std::get_if<sync::SyncError>(&fehler.inhalt);
        s != nullptr && s->kind == sync::SyncError::Kind::Backend)
        return &s->backend;
    return std::get_if<core::BackendError>(&fehler.inhalt);
}

}  // namespace

bool von_selbst_behebbar(const AppError& fehler) {
    if (fehler.kind == AppError::Kind::Ungueltig || fehler.kind == AppError::Kind::NoModel)
        return false;
    const core::BackendError* anbieter = anbieterfehler(fehler);
    // Without a provider error the cause is local, such as a locked database, and may pass.
    if (anbieter == nullptr) return true;
    return !anbieter->abgelehnt && anbieter->kind != core::BackendError::Kind::Auth &&
           anbieter->kind != core::BackendError::Kind::Unsupported;
}

Abgleichrest abgleichrest(Kern& api, const AppError* fehler) {
    Abgleichrest rest;
    // A main account failure that only the user can mend ends the check here, so shared mailboxes
    // are not looked at either.
    if (api.hauptkonto.empty() || (fehler && !von_selbst_behebbar(*fehler))) return rest;
    // A store that cannot tell is tried again, as one that is short.
    const auto ganz = [](store::Store& s, std::string_view konto) {
        return store::store_postfach_ganz(s, konto).value_or(false);
    };
    if (!ganz(api.haupt.speicher, api.hauptkonto)) {
        rest.kurz = true;
        if (fehler) rest.grund = *fehler;
    }
    for (auto& [id, zugang] : api.geteilte_postfaecher) {
        const auto f = std::ranges::find(api.postfachfehler, id,
                                         [](const auto& e) { return std::string_view(e.first); });
        const AppError* eigen = f == api.postfachfehler.end() ? nullptr : &f->second;
        // `kurz` can be set without a `grund`: a mailbox may be short although its pass reported
        // no error.
        if ((eigen && !von_selbst_behebbar(*eigen)) || ganz(zugang.speicher, id)) continue;
        rest.kurz = true;
        // The first reason found stays, the main account's before any shared mailbox's, so `grund`
        // and `postfach` always belong together.
        if (eigen && !rest.grund) {
            rest.grund = *eigen;
            rest.postfach = id;
        }
    }
    return rest;
}

std::chrono::milliseconds wiederholung_abstand(std::uint32_t n, const AppError* fehler) {
    auto abstand = kErsterAbstand;
    // Try 1 waits 2 s, try 6 waits 64 s, try 9 reaches 512 s and is cut to 300 s. Stopping at the
    // limit also keeps a large `n` from overflowing.
    for (std::uint32_t i = 1; i < n && abstand < kLaengsterAbstand; ++i) abstand *= 2;
    abstand = std::min(abstand, kLaengsterAbstand);
    const auto* anbieter = fehler ? anbieterfehler(*fehler) : nullptr;
    if (anbieter && anbieter->kind == core::BackendError::Kind::RateLimited) {
        // Whole seconds as the server gave them, kept within what a timer's milliseconds hold.
        constexpr std::uint64_t kGroessteSekunden = 365ull * 24 * 3600;
        const auto verlangt = std::chrono::seconds(
            static_cast<std::int64_t>(std::min(anbieter->retry_after_secs(), kGroessteSekunden)));
        // The server's wait may exceed the five-minute limit: 7,200 s asked at try 9 gives two
        // hours.
        abstand = std::max<std::chrono::milliseconds>(abstand, verlangt);
    }
    return abstand;
}

std::string wiederholung_text(const std::optional<std::string>& fehler,
                              std::chrono::milliseconds abstand) {
    std::string text(kAbgleichUnvollstaendig);
    if (fehler && !fehler->empty()) {
        text += ' ';
        text += *fehler;
        // An error text without closing punctuation gets a full stop, so that the next sentence
        // can follow.
        if (const char c = text.back(); c != '.' && c != '!' && c != '?') text += '.';
    }
    const auto sekunden = std::chrono::duration_cast<std::chrono::seconds>(abstand).count();
    // Minutes are rounded down: 64 s stays in seconds, 128 s reads as 2 minutes.
    if (sekunden < 120)
        text += " Neuer Versuch in " + std::to_string(sekunden) + " Sekunden.";
    else
        text += " Neuer Versuch in " + std::to_string(sekunden / 60) + " Minuten.";
    return text;
}

void wiederholung_planen(Betrieb& b, core::Laufzeit& laufzeit, const AppError* fehler,
                         std::function<void()> lauf, std::string_view postfach) {
    auto& n = *b.nachlaeufe;
    std::optional<core::Zeitgeber> alt;
    std::chrono::milliseconds abstand{};
    {
        std::lock_guard l(n.m);
        alt = std::exchange(n.wiederholung, std::nullopt);
        // Counted up first, so the first failure of a row is try 1.
        abstand = wiederholung_abstand(++n.fehlversuche, fehler);
    }
    // Outside the lock: a try that starts right now takes it to plan its pass.
    alt.reset();
    std::optional<std::string> grund;
    // A shared mailbox's failure as the pass's answer names it.
    if (fehler)
        grund = postfach.empty() ? fehler->text()
                                 : teilfehler_text(postfach, teilfehler_kuerzen(*fehler));
    const auto text = wiederholung_text(grund, abstand);
    std::fprintf(stderr, "%s\n", text.c_str());
    // Set before the timer is armed, so a try that ends the row finds this notice and can take it
    // back.
    if (b.hinweis) hinweis_setzen(*b.hinweis, text);
    auto uhr = laufzeit.nach(abstand, std::move(lauf));
    // A try another pass planned meanwhile goes, after the lock.
    std::lock_guard l(n.m);
    alt = std::exchange(n.wiederholung, std::move(uhr));
}

void wiederholung_beenden(Betrieb& b) {
    std::optional<core::Zeitgeber> alt;
    {
        std::lock_guard l(b.nachlaeufe->m);
        // With no row running, the notice is left untouched.
        if (b.nachlaeufe->fehlversuche == 0 && !b.nachlaeufe->wiederholung) return;
        alt = std::exchange(b.nachlaeufe->wiederholung, std::nullopt);
        // The next failure starts again at the shortest wait.
        b.nachlaeufe->fehlversuche = 0;
    }
    alt.reset();
    if (!b.hinweis) return;
    // Only a notice with this row's opening words is cleared; one set by something else stays.
    if (auto fach = b.hinweis->sperren();
        fach && **fach && (**fach)->starts_with(kAbgleichUnvollstaendig))
        (**fach).reset();
}

}  // namespace kelvo::app
