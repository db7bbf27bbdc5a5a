#include "store/nebenleser.hpp"

#include <optional>
#include <utility>

#include "store/pragma.hpp"

namespace kelvo::store {

Nebenleser::Nebenleser(Oeffner oeffner, std::size_t anzahl)
    : oeffner_(std::move(oeffner)), anzahl_(anzahl) {}

Nebenleser::~Nebenleser() {
    {
        std::lock_guard sperre(m_);
        wartend_.clear();
    }
    for (auto& f : faeden_) f.request_stop();
    cv_.notify_all();
    faeden_.clear();
}

void Nebenleser::einreihen(Arbeit arbeit) {
    std::lock_guard sperre(m_);
    wartend_.push_back(std::move(arbeit));
    // Started with the first job: a program that never reads a long page has no such threads.
    if (faeden_.empty())
        for (std::size_t i = 0; i < anzahl_; ++i)
            faeden_.emplace_back([this](std::stop_token halt) { laufen(std::move(halt)); });
    cv_.notify_one();
}

void Nebenleser::laufen(std::stop_token halt) {
    std::optional<std::expected<Store, OeffnenFehler>> verbindung;
    std::unique_lock sperre(m_);
    for (;;) {
        if (!cv_.wait(sperre, halt, [&] { return !wartend_.empty(); })) return;
        auto arbeit = std::move(wartend_.front());
        wartend_.pop_front();
        sperre.unlock();
        if (!verbindung) verbindung.emplace(oeffner_());
        arbeit(*verbindung ? &**verbindung : nullptr, halt);
        // The job's own state goes before the next is taken, and so do the pages it cached: a
        // long page comes now and then, and between two the file system's cache holds them.
        arbeit = nullptr;
        if (*verbindung) (void)seitencache_freigeben((*verbindung)->db());
        sperre.lock();
    }
}

std::expected<Store, OeffnenFehler> store_nebenleser_oeffnen(
    const std::filesystem::path& verzeichnis) {
    const auto fehler = [](StoreError e) {
        return std::unexpected(OeffnenFehler{OeffnenFehler::Kind::Store, {}, std::move(e)});
    };
    auto v = Verbindung::oeffnen(store_datei_uri(verzeichnis / "tarvex.db") + "?mode=ro",
                                 Oeffnungsart{.nur_lesen = true, .cache = 8});
    if (!v) return fehler(std::move(v.error()));
    if (auto r = seitencache_jeder_datei(*v, 256); !r) return fehler(std::move(r.error()));
    return Store(std::move(*v), true);
}

}  // namespace kelvo::store
