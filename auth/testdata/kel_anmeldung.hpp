#pragma once

// Test fixture: a real OAuth server (oidc_server.mjs, Kel-Server form), the
// keyring of the shared test session and a browser sign-in up to the stored
// refresh token.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "auth/kel_tokens.hpp"
#include "auth/testdata/oidc_server.hpp"
#include "platform/testdata/schluesselbund_sitzung.hpp"
#include "platform/testdata/testordner.hpp"

namespace kelvo::auth::test {

using namespace std::chrono_literals;

// The whole life of an OAuth link against a real server and a real keyring.
class KelAnmeldung : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(platform::test::gemeinsame_sitzung().bereit());
        ASSERT_TRUE(server_.bereit());
        speicher_ = platform::schluesselbund_secret_service();
        auto m = kel_oauth_metadaten_abrufen(server_.basis());
        ASSERT_TRUE(m.has_value() && m->has_value());
        auskunft_ = **m;
    }

    std::shared_ptr<OAuthZugang> zugang() {
        return *kel_oauth_zugang_bauen(server_.basis(), speicher_, ordner_ / "sperre.lock");
    }

    // A browser sign-in up to the stored refresh token.
    std::shared_ptr<OAuthZugang> anmelden() {
        auto a = kel_server_anmeldung_vorbereiten(auskunft_);
        EXPECT_TRUE(a.has_value());
        const auto url = kel_server_autorisierungs_url(*a);
        std::atomic<bool> abbrechen{false};
        auto warten = std::async(std::launch::async, [&] {
            return kel_oauth_rueckruf_abwarten(std::move(*a), abbrechen, 60s);
        });
        const char* quelle = std::getenv("KELVO_SOURCE_DIR");
        EXPECT_EQ(std::system(("'" + std::string(quelle ? quelle : "..") +
                               "/auth/testdata/browser.sh' '" + url + "'")
                                  .c_str()),
                  0);
        const auto autorisierung = warten.get();
        EXPECT_TRUE(autorisierung.has_value());
        auto z = zugang();
        const auto t = kel_server_code_einloesen(*z, *autorisierung, auskunft_);
        EXPECT_TRUE(t.has_value()) << t.error().text();
        return z;
    }

    std::optional<std::string> gespeichert() {
        return kel_server_oauth_lesen(*speicher_, server_.basis()).value();
    }

    // Whether the server takes the token.
    long userinfo(const std::string& token) {
        return platform::HttpKlient()
            .get(server_.basis() + "/me", {{"Authorization", "Bearer " + token}})
            ->status;
    }

    OidcServer server_{"kel"};
    platform::test::Testordner ordner_;
    std::shared_ptr<Anmeldespeicher> speicher_;
    Anmeldeauskunft auskunft_;
};

}  // namespace kelvo::auth::test
