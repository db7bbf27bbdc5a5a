#pragma once

// The Microsoft token source of one connected account: hands out the access
// token of a cached sign-in while it is valid for more than five minutes,
// otherwise renews the stored sign-in at the token endpoint and stores the
// result. The Microsoft Graph provider calls it before every request.

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "auth/ms_konfiguration.hpp"
#include "auth/speicher.hpp"

namespace kelvo::auth {

class MsTokenquelle {
  public:
    MsTokenquelle(std::string konto, std::shared_ptr<const MsAnmeldung> ms);

    [[nodiscard]] const std::string& konto() const { return konto_; }

    // The access token, or a German sentence. Safe from several threads; the
    // renewals of one account (by every token source of it) run one at a time.
    [[nodiscard]] std::expected<std::string, std::string> zugriffstoken();

  private:
    std::optional<Anmeldung> zwischenspeicher_lesen();

    std::string konto_;
    std::shared_ptr<const MsAnmeldung> ms_;
    std::mutex mutex_;  // held only to copy or replace the cache
    std::optional<Anmeldung> zwischenspeicher_;
};

[[nodiscard]] inline std::expected<std::string, std::string> ms_zugriffstoken(MsTokenquelle& q) {
    return q.zugriffstoken();
}

}  // namespace kelvo::auth
