#pragma once

// The program's runtime over a fresh data directory, built as the start
// builds it for a standard account: the core behind its lock, the reader, the
// shared handles and the runtime's pool. `verbinden` is the account form's
// `imap_verbinden` (its servers tried, the passwords into the session
// keyring), which starts the account's new-mail watcher; `sync_now` runs on
// the runtime, so the index drain and the embedding follow in the
// background. `mitarbeiter_starten` adds the stored model setting as the
// start applies it, the co-worker thread as the program runs it and the
// co-worker's commands behind the bridge's dispatcher; `einschaetzung_starten`
// the automatic assessment of new mail. Needs the private
// keyring session of platform/testdata/schluesselbund_sitzung.hpp.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>

#include "app/assistenz/einschaetzung.hpp"
#include "app/assistenz/hintergrund.hpp"
#include "app/konten/konten.hpp"
#include "app/konten/ms_anmeldung.hpp"
#include "app/konten/standardkonto.hpp"
#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "app/laufzeit/modellzugang.hpp"
#include "core/laufzeit.hpp"
#include "platform/schluesselbund.hpp"
#include "shell/app_state.hpp"
#include "shell/dispatch.hpp"
#include "shell/mitarbeiter/mitarbeiterbefehle.hpp"
#include "shell/mitarbeiter/mitarbeiterlauf.hpp"
#include "shell/testdata/befehl_senden.hpp"
#include "store/store.hpp"

namespace kelvo::bench {

class Programmlauf {
  public:
    explicit Programmlauf(const std::filesystem::path& daten)
        : zustand_(std::make_shared<shell::AppState>()), b_(*zustand_) {
        std::filesystem::remove_all(daten);
        std::filesystem::create_directories(daten);
        auto kern = app::kern_oeffnen(daten);
        if (!kern) throw std::runtime_error("Kern: " + kern.error().text());
        auto leser = store::store_open_in_data_dir(daten);
        if (!leser) throw std::runtime_error("Leser: " + leser.error().text());
        b_.datenordner = daten;
        b_.microsoft = app::ms_anmeldung_bauen(platform::schluesselbund_secret_service(),
                                               auth::MsEinstellungen{});
        b_.anhaenge = kern->anhaenge;
        b_.kern =
            std::make_shared<core::Gesperrt<app::Kernzustand>>(std::in_place, std::move(*kern));
        b_.leser = std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(*leser));
        b_.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
        b_.fortschritt = std::make_shared<core::Gesperrt<app::SyncFortschrittDto>>();
        b_.hinweis = std::make_shared<app::Hinweisfach>();
        b_.neue_post_haupt = std::make_shared<core::Gesperrt<app::Aufgabengriff>>();
        b_.konten_aufgaben = std::make_shared<core::Gesperrt<std::vector<app::Aufgabengriff>>>();
        b_.entdeckung = std::make_shared<core::Gesperrt<app::Aufgabengriff>>();
        b_.modell_bereit = std::make_shared<core::Gesperrt<bool>>(std::in_place, false);
        b_.modell = std::make_shared<core::Gesperrt<std::shared_ptr<const app::KiVerbindung>>>();
        b_.ki_anfragen = std::make_shared<std::atomic<std::uint64_t>>(0);
        // A further connection for background work, as the start opens it.
        auto speicher = store::store_open_in_data_dir(daten);
        if (!speicher) throw std::runtime_error("Speicher: " + speicher.error().text());
        b_.speicher =
            std::make_shared<core::Gesperrt<store::Store>>(std::in_place, std::move(*speicher));
        zustand_->buero = std::make_shared<app::Bueroablage>();
        zustand_->bearbeitungen = std::make_shared<app::Bearbeitungsablage>();
    }
    ~Programmlauf() {
        einschaetzung_ = {};
        if (mitarbeiter_.joinable()) {
            mitarbeiter_.request_stop();
            mitarbeiter_.join();
        }
        dispatcher_.reset();
        auto angehalten = app::kontenaufgaben_anhalten(b_);
        angehalten.clear();
        laufzeit_.anhalten();
    }
    Programmlauf(const Programmlauf&) = delete;
    Programmlauf& operator=(const Programmlauf&) = delete;

    // The account form's connect; false with the reason on stderr.
    bool verbinden(const std::string& adresse, const mail::Einstellungen& e,
                   const mail::Geheimnisse& g) {
        auto r = app::imap_verbinden(b_, adresse, e, g, std::nullopt);
        if (!r) std::cerr << "imap_verbinden: " << r.error().text << "\n";
        return r.has_value();
    }
    // The model endpoint stored as the settings page stores it (`llm_url`,
    // `llm_modell`) and applied as the start applies it,
    // then the co-worker thread and its commands.
    void mitarbeiter_starten(const std::string& url, const std::string& modell) {
        {
            auto z = b_.kern->sperren();
            if (!z) throw std::runtime_error("Kern vergiftet");
            auto& s = (*z)->api.haupt.speicher;
            if (!store::store_set_meta(s, "llm_url", url) ||
                !store::store_set_meta(s, "llm_modell", modell))
                throw std::runtime_error("Modelleinstellung");
            auto ki = app::modelleinstellungen_anwenden(**z, b_.microsoft->anmeldespeicher,
                                                        b_.datenordner, *b_.hinweis);
            **b_.modell->sperren() = std::move(ki);
            **b_.modell_bereit->sperren() = (*z)->modell != nullptr;
        }
        auto zustaende = std::make_shared<shell::Zustaende>();
        zustaende->verwalten(zustand_);
        shell::Befehlstabelle tabelle;
        shell::mitarbeiterbefehle_eintragen(tabelle);
        dispatcher_ = std::make_unique<shell::Dispatcher>(
            std::move(tabelle), zustaende, laufzeit_,
            [](std::string_view, std::uint64_t, std::string_view) {});
        mitarbeiter_ = std::jthread([this](std::stop_token stop) {
            shell::mitarbeiter_laufen(*zustand_, &laufzeit_, std::move(stop));
        });
    }
    // The automatic assessment of new mail as the start runs it, at the pace given.
    void einschaetzung_starten(app::EinschaetzungsTakt takt) {
        einschaetzung_ = app::automatische_einschaetzung(b_, laufzeit_, takt);
    }
    // The reading pane's `assist` of a mail, as a reloaded page asks it.
    std::expected<app::AssistDto, std::string> einschaetzen(const std::string& id) {
        return app::einschaetzung_auf_wunsch(b_, id, std::nullopt, false);
    }
    // A co-worker command as the page calls it from the main window; its
    // answer, or none when the command failed.
    std::optional<std::string> befehl(const std::string& name, const std::string& argumente) {
        auto antwort = shell::test::befehl_senden(*dispatcher_, name, argumente);
        if (!antwort) return std::nullopt;
        auto e = antwort->get();
        if (e.art != platform::Antwortart::erfolg) {
            std::cerr << name << ": " << e.json << "\n";
            return std::nullopt;
        }
        return std::move(e.json);
    }
    // `sync_now` until `erwartet` mails are stored or a pass stores none; the
    // number stored.
    std::uint64_t bis_alle(std::uint64_t erwartet) {
        std::uint64_t gespeichert = 0;
        do {
            auto r = app::sync_now(b_, &laufzeit_);
            if (!r) {
                std::cerr << "sync_now: " << r.error() << "\n";
                break;
            }
            if (r->upserted == 0) break;
            gespeichert += r->upserted;
        } while (gespeichert < erwartet);
        return gespeichert;
    }
    // The figures the drain keeps without the core, as `status` reads them.
    [[nodiscard]] std::uint64_t dokumente() const { return b_.indexzahlen->dokumente.load(); }
    [[nodiscard]] app::Betrieb& betrieb() { return b_; }
    [[nodiscard]] core::Laufzeit& laufzeit() { return laufzeit_; }

  private:
    core::Laufzeit laufzeit_;
    std::shared_ptr<shell::AppState> zustand_;
    app::Betrieb& b_;
    std::unique_ptr<shell::Dispatcher> dispatcher_;
    std::jthread mitarbeiter_;
    core::Zeitgeber einschaetzung_;
};

}  // namespace kelvo::bench
