#pragma once

// The link-protection commands: the check of a clicked mail link, and reading
// and saving the domain exceptions of the settings view. Each runs as a task
// on the shared pool, since SQLite blocks, and answers the operation's own
// German text on failure.

#include <expected>
#include <string>
#include <vector>

#include "app/linkschutz/ausnahmen.hpp"
#include "app/linkschutz/pruefen.hpp"
#include "shell/dispatch.hpp"

namespace kelvo::shell {

[[nodiscard]] std::expected<app::LinkStatus, std::string> check_mail_link(
    Zustand<app::Linkschutz> linkschutz, std::string url);
[[nodiscard]] std::expected<std::vector<app::DomainException>, std::string>
get_link_domain_exceptions(Zustand<app::Linkschutz> linkschutz);
[[nodiscard]] std::expected<std::vector<app::DomainException>, std::string>
save_link_domain_exceptions(Zustand<app::Linkschutz> linkschutz,
                            std::vector<app::DomainException> rules);

void linkschutzbefehle_eintragen(Befehlstabelle& t);

}  // namespace kelvo::shell
