#pragma once

// The application's pass as `sync_now` runs it (folder list and counts, the
// folder steps into tarvex.db with `mail_fts`, the index's key queue, the
// embedding queue, outbox and refresh), on a core over a given provider in a
// data directory of its own, for the benchmarks that set it beside another
// client or another protocol.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "app/abgleich/abgleich.hpp"
#include "app/abgleich/suchpflege.hpp"
#include "app/laufzeit/kern.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "store/konten.hpp"

namespace kelvo::bench {

class Anwendungslauf {
  public:
    // `anbieter` makes a new provider per opening (no resting session);
    // `adresse` and `art` are the account's address and kind.
    Anwendungslauf(std::filesystem::path daten, std::function<core::BackendHandle()> anbieter,
                   std::string adresse, std::string art = "imap")
        : daten_(std::move(daten)),
          anbieter_(std::move(anbieter)),
          adresse_(std::move(adresse)),
          art_(std::move(art)) {
        grenzen_.je_postfach = std::chrono::hours(1);
    }

    // A new core: on an empty data directory with the account "a" when
    // `frisch`, else on the one the last runs filled.
    void oeffnen(bool frisch) {
        kern_.reset();
        if (frisch) std::filesystem::remove_all(daten_);
        auto teile = app::speicher_und_index_oeffnen(daten_);
        if (!teile) throw std::runtime_error("Ablage: " + teile.error().text());
        if (frisch && !store::store_add_account(teile->store, "a", "A", adresse_, art_))
            throw std::runtime_error("konto");
        kern_ = std::make_unique<app::Kern>(
            app::Kern{"a",
                      app::Kontozugang{std::move(teile->store), anbieter_()},
                      {},
                      std::move(teile->index),
                      nullptr,
                      true});
    }
    void schliessen() { kern_.reset(); }
    // The core for a runtime of the caller's; the run is closed afterwards.
    [[nodiscard]] app::Kern abgeben() {
        app::Kern k = std::move(*kern_);
        kern_.reset();
        return k;
    }
    [[nodiscard]] app::Kern& kern() { return *kern_; }

    // One pass.
    app::AppResult<app::SyncErgebnisDto> einmal() {
        return app::postfaecher_abgleichen(*kern_, {}, ++uhr_, grenzen_);
    }
    // Passes until `erwartet` mails are stored (a folder step takes a bounded
    // number of pages) or a pass stores none; the number stored.
    std::uint64_t bis_alle(std::uint64_t erwartet) {
        std::uint64_t gespeichert = 0;
        do {
            auto r = einmal();
            if (!r) {
                std::cerr << "Abgleich: " << r.error().text() << "\n";
                break;
            }
            if (r->upserted == 0) break;
            gespeichert += r->upserted;
        } while (gespeichert < erwartet);
        return gespeichert;
    }

  private:
    std::filesystem::path daten_;
    std::function<core::BackendHandle()> anbieter_;
    std::string adresse_;
    std::string art_;
    std::unique_ptr<app::Kern> kern_;
    app::Abgleichgrenzen grenzen_;
    std::int64_t uhr_ = 1'800'000'000'000;
};

}  // namespace kelvo::bench
