/*
 * Downloads an attachment so that close requests for the same one share a single provider call.
 * The register's lock is held just long enough to pick the provider and the cell; waiting and
 * fetching happen on the cell alone, so a slow download does not block other users of the
 * register.
 */
#include "app/dateien/herunterladen.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "app/laufzeit/sperren.hpp"
#include "core/utf8.hpp"

namespace kelvo::app {

// The single-initialisation cell of one download: one provider call at a
// time, waiters served in the order they came, the value final once set.
struct Abrufzelle {
    std::mutex m;
    std::condition_variable cv;
    Anhangsdaten wert;
    bool belegt = false;
    // Tickets of the waiting callers, oldest in front.
    std::deque<std::uint64_t> schlange;
    std::uint64_t naechste = 0;
};

namespace {

std::string getrimmt(std::string_view text) { return std::string(core::utf8::trimmen(text)); }

std::expected<Anhangsdaten, AppError> wert_holen(Abrufzelle& z, const std::string& konto,
                                                 core::Backend& anbieter,
                                                 std::string_view nachricht,
                                                 std::string_view anhang) {
    std::unique_lock l(z.m);
    if (z.wert) return z.wert;
    const auto nummer = z.naechste++;
    z.schlange.push_back(nummer);
    // With tickets 1 and 2 waiting, a failed call lets only 1 through to ask the provider; a
    // successful one releases both with the value.
    z.cv.wait(l, [&] { return z.wert || (!z.belegt && z.schlange.front() == nummer); });
    // Erased by value, since once the value is set waiters wake in no fixed order and this ticket
    // need not be in front.
    std::erase(z.schlange, nummer);
    if (z.wert) {
        z.cv.notify_all();
        return z.wert;
    }
    z.belegt = true;
    // The provider is called without the mutex so that others can queue meanwhile; `belegt` keeps
    // them from starting a second call.
    l.unlock();
    auto inhalt = anbieter.fetch_attachment(nachricht, anhang);
    l.lock();
    z.belegt = false;
    if (inhalt) {
        z.wert = std::make_shared<const HeruntergeladenerAnhang>(
            HeruntergeladenerAnhang{konto, std::move(inhalt->mime_type), std::move(inhalt->bytes)});
    }
    // A failure leaves the cell empty: the next waiter asks the provider itself.
    z.cv.notify_all();
    if (!inhalt) return std::unexpected(AppError::anbieter(std::move(inhalt.error())));
    return z.wert;
}

}  // namespace

std::expected<Anhangsdaten, AppError> anhang_herunterladen(
    core::Gesperrt<Anhangsregister>& register_, std::string_view konto, std::string_view nachricht,
    std::string_view anhang, std::chrono::steady_clock::time_point jetzt) {
    std::string aufgeloest;
    std::shared_ptr<core::Backend> anbieter;
    std::shared_ptr<Abrufzelle> zelle;
    {
        auto r = register_.sperren();
        if (!r) return std::unexpected(AppError::unzugaenglich(std::string(kKernUnklar)));
        auto& reg = **r;
        aufgeloest = getrimmt(konto);
        if (aufgeloest.empty()) aufgeloest = reg.konto;
        if (aufgeloest.empty())
            return std::unexpected(AppError::ungueltig("Es ist kein Postfach verbunden."));
        auto gefunden = reg.anbieter.find(aufgeloest);
        if (gefunden == reg.anbieter.end() || !gefunden->second)
            return std::unexpected(AppError::ablage(aufgeloest + " ist hier nicht angebunden."));
        // The shared pointer keeps the provider alive even if the account is removed during the
        // download.
        anbieter = gefunden->second;
        auto& slot = reg.letzter_abruf;
        // The window counts from the request that made the cell and is not extended by sharing:
        // 119 s later still shares, 120 s later does not.
        if (slot && slot->konto == aufgeloest && slot->nachricht == nachricht &&
            slot->anhang == anhang && jetzt - slot->seit < kAbrufFenster) {
            zelle = slot->zelle;
        } else {
            zelle = std::make_shared<Abrufzelle>();
            slot =
                LetzterAbruf{aufgeloest, std::string(nachricht), std::string(anhang), jetzt, zelle};
        }
    }
    auto wert = wert_holen(*zelle, aufgeloest, *anbieter, nachricht, anhang);
    if (wert && (*wert)->daten.size() > kAbrufBehaltenBis) {
        if (auto r = register_.sperren(); r) {
            auto& slot = (**r).letzter_abruf;
            // Another request may have taken the slot meanwhile; only this download's own cell is
            // dropped.
            if (slot && slot->zelle == zelle) slot.reset();
        }
    }
    return wert;
}

}  // namespace kelvo::app
