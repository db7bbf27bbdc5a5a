/*
 * Puts the link-protection operations within reach of the command table. Each function unwraps the
 * shared Linkschutz state, calls one operation and returns its result unchanged; the link check
 * also gets the current time. No state is kept here.
 */
#include "shell/linkschutz/linkschutzbefehle.hpp"

#include "core/zeit/zeit.hpp"

namespace kelvo::shell {

std::expected<app::LinkStatus, std::string> check_mail_link(Zustand<app::Linkschutz> linkschutz,
                                                            std::string url) {
    return app::link_pruefen(*linkschutz, url, core::jetzt_ms());
}

std::expected<std::vector<app::DomainException>, std::string> get_link_domain_exceptions(
    Zustand<app::Linkschutz> linkschutz) {
    return app::domain_ausnahmen_laden(*linkschutz);
}

std::expected<std::vector<app::DomainException>, std::string> save_link_domain_exceptions(
    Zustand<app::Linkschutz> linkschutz, std::vector<app::DomainException> rules) {
    return app::domain_ausnahmen_speichern(*linkschutz, rules);
}

void linkschutzbefehle_eintragen(Befehlstabelle& t) {
    // The fixed text is for a task that ends abnormally. An error the operation returns itself,
    // such as that of a duplicate domain, keeps its own wording.
    t.aufgabe("check_mail_link", &check_mail_link, {"url"},
              Abbruchtext::fest("Die lokale Linkprüfung konnte nicht abgeschlossen werden."));
    t.aufgabe("get_link_domain_exceptions", &get_link_domain_exceptions,
              Abbruchtext::fest("Die Domain-Ausnahmen konnten nicht geladen werden."));
    t.aufgabe("save_link_domain_exceptions", &save_link_domain_exceptions, {"rules"},
              Abbruchtext::fest("Die Domain-Ausnahmen konnten nicht gespeichert werden."));
}

}  // namespace kelvo::shell
