#pragma once

// For the tests of the co-worker's mail: the store room's data folder (accounts
// "a" and "b", "a" the main mailbox) with a received mail "m1" in account
// "a", and a job of conversation 1.

#include <future>
#include <thread>

#include "app/laufzeit/betrieb.hpp"
#include "app/laufzeit/kernzustand.hpp"
#include "app/laufzeit/testdata/test_kern.hpp"
#include "mitarbeiter/mail/ausfuehren.hpp"
#include "mitarbeiter/mail/vorbereitung.hpp"
#include "mitarbeiter/speicher/testdata/test_datenordner.hpp"
#include "store/mail/nachrichten.hpp"

namespace kelvo::mitarbeiter::test {

// The runtime over the data folder `daten` as the running program has it for the one account
// `konto` (named "Anna", the main account): its core with the attachment register, the
// reader and the change stamp.
inline app::Betrieb betrieb_fuer_konto(const std::filesystem::path& daten, const std::string& konto,
                                       std::shared_ptr<core::Backend> anbieter) {
    auto s = datenspeicher(daten);
    store::test::sql(s,
                     "INSERT INTO accounts VALUES ('" + konto + "','Anna','" + konto + "','imap')");
    EXPECT_TRUE(store::store_set_meta(s, "ms_konto", konto));
    app::Betrieb b;
    b.anhaenge = app::anhangsregister_fuer_konto(konto, anbieter);
    app::Kern kern{konto,   app::Kontozugang{std::move(s), anbieter},
                   {},      app::test::index_im_speicher(),
                   nullptr, true};
    b.kern = std::make_shared<core::Gesperrt<app::Kernzustand>>(
        std::in_place, app::Kernzustand{std::move(kern), b.anhaenge, daten, nullptr});
    b.leser = std::make_shared<core::Gesperrt<store::Store>>(std::in_place, datenspeicher(daten));
    b.stand = std::make_shared<std::atomic<std::uint64_t>>(0);
    b.datenordner = daten;
    return b;
}

// Holds the core on a thread of its own, as a sync pass would, until it is
// dropped (a try on a mutex the trying thread holds itself is undefined).
class Kernhalter {
  public:
    explicit Kernhalter(core::Gesperrt<app::Kernzustand>& kern) {
        std::promise<void> gehalten;
        faden_ = std::thread([&kern, &gehalten, this] {
            auto z = kern.sperren();
            gehalten.set_value();
            freigeben_.get_future().wait();
        });
        gehalten.get_future().wait();
    }
    ~Kernhalter() {
        freigeben_.set_value();
        faden_.join();
    }
    Kernhalter(const Kernhalter&) = delete;
    Kernhalter& operator=(const Kernhalter&) = delete;

  private:
    std::promise<void> freigeben_;
    std::thread faden_;
};

// Holds the core in batches, as the index drain and the embedding do: each batch lets go as soon
// as someone waits for the core and takes it again once no one does, until dropped.
class Stapelhalter {
  public:
    explicit Stapelhalter(core::Gesperrt<app::Kernzustand>& kern) {
        std::promise<void> gehalten;
        faden_ = std::jthread([&kern, erster = &gehalten](std::stop_token stop) mutable {
            while (!stop.stop_requested()) {
                while (kern.wartende() > 0 && !stop.stop_requested()) std::this_thread::yield();
                auto z = kern.sperren();
                if (erster) std::exchange(erster, nullptr)->set_value();
                while (kern.wartende() == 0 && !stop.stop_requested()) std::this_thread::yield();
            }
        });
        gehalten.get_future().wait();
    }

  private:
    std::jthread faden_;
};

struct Mailtest : Datenordnertest {
    std::optional<Mailauftrag> auftrag;

    void SetUp() override {
        Datenordnertest::SetUp();
        auftrag.emplace(Mailauftrag{*db});
        auto s = datenspeicher(ordner.pfad());
        auto m = store::test::nachricht("m1", 1000);
        m.from = core::Address{"Bea Absender", "bea@x.de"};
        m.subject = "Angebot";
        m.body_text = "Erster Absatz\n\nZweiter Absatz";
        ASSERT_TRUE(store::store_upsert_message(s, m));
    }
    void sql(const std::string& text) {
        auto s = datenspeicher(ordner.pfad());
        store::test::sql(s, text);
    }
    // The prepared record, or "abgewiesen: …" / "später" as the text.
    std::variant<nlohmann::json, std::string> vorbereiten(std::string_view werkzeug,
                                                          nlohmann::json a) {
        auto r = mitarbeitermail_vorbereiten(*auftrag, b, werkzeug, a);
        if (auto* t = std::get_if<std::string>(&r)) return "abgewiesen: " + *t;
        if (std::holds_alternative<KernBesetzt>(r)) return std::string("später");
        return a;
    }
    nlohmann::json vorbereitet(std::string_view werkzeug, nlohmann::json a) {
        auto r = vorbereiten(werkzeug, std::move(a));
        if (auto* t = std::get_if<std::string>(&r)) {
            ADD_FAILURE() << *t;
            return {};
        }
        return std::get<nlohmann::json>(r);
    }
    std::int64_t ausgang() { return zahl("SELECT count(*) FROM outbox"); }
};

}  // namespace kelvo::mitarbeiter::test
