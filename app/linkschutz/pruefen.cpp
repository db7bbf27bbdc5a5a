/*
 * Decides the status of a link in a fixed sequence: the link is brought to its canonical form, the
 * database opened, the feed's state and the domain exceptions read, and only then the hashes
 * looked up. A failing step returns its error text at once, so a LinkStatus comes back only when
 * the reads before it succeeded. An exception takes precedence over a listing. The age of the list
 * is judged separately and does not change the status.
 */
#include "app/linkschutz/pruefen.hpp"

#include "app/linkschutz/normalform.hpp"
#include "app/linkschutz/zeitrechnung.hpp"
#include "core/url.hpp"

namespace kelvo::app {

namespace {

constexpr std::int64_t kVeraltetNachMs = 86'400'000;
constexpr std::int64_t kZukunftHoechstensMs = 3'600'000;

}  // namespace

std::optional<std::string> ausnahme_finden(std::string_view host,
                                           const std::vector<DomainException>& ausnahmen) {
    const DomainException* beste = nullptr;
    for (const auto& a : ausnahmen) {
        // The size test keeps the index of the character before the suffix from wrapping below
        // zero. The dot there ties the match to a label border: for "beispiel.de", "b.beispiel.de"
        // matches and "xbeispiel.de" does not.
        const bool trifft =
            host == a.domain ||
            (a.include_subdomains && host.size() > a.domain.size() && host.ends_with(a.domain) &&
             host[host.size() - a.domain.size() - 1] == '.');
        // With >=, the later of two equally long matches wins.
        if (trifft && (beste == nullptr || a.domain.size() >= beste->domain.size())) beste = &a;
    }
    if (beste == nullptr) return std::nullopt;
    return beste->domain;
}

bool liste_veraltet(std::optional<std::int64_t> feed_updated_at, std::int64_t jetzt) {
    if (!feed_updated_at) return true;
    // Exactly 86,400,000 ms of age or 3,600,000 ms ahead still count as fresh. Both helpers
    // saturate, since a wrapped difference could make a very old list look new.
    return zeit_minus(jetzt, *feed_updated_at) > kVeraltetNachMs ||
           *feed_updated_at > zeit_plus(jetzt, kZukunftHoechstensMs);
}

std::expected<LinkStatus, std::string> link_pruefen(const Linkschutz& linkschutz,
                                                    std::string_view link, std::int64_t jetzt) {
    auto form = link_normalform(link);
    if (!form) return std::unexpected(std::move(form.error()));
    auto db = linkschutz_db_oeffnen(linkschutz);
    if (!db) return std::unexpected(std::move(db.error()));
    // One read transaction: state, exceptions and look-ups see the same committed list.
    // It is never committed; dropping it rolls back.
    auto lesen = store::Transaktion::beginnen(*db);
    if (!lesen) return std::unexpected(linkschutz_db_fehler(lesen.error()));
    auto stand = feed_stand_lesen(*db);
    if (!stand) return std::unexpected(std::move(stand.error()));
    // Parsing the canonical form instead of the raw link gives the host in the spelling that is
    // compared byte for byte with the exceptions.
    const auto url = core::Url::lesen(*form);
    if (!url || url->host().empty()) return std::unexpected(std::string(kZieldomainUngueltig));
    auto ausnahmen = domain_ausnahmen_lesen(*db);
    if (!ausnahmen) return std::unexpected(std::move(ausnahmen.error()));

    LinkStatus s;
    s.excluded_domain = ausnahme_finden(url->host(), *ausnahmen);
    bool gelistet = false;
    if (!s.excluded_domain) {
        // A listed address without fragment also catches the mail's link with one.
        std::vector<core::Sha256> hashes{link_hash(*form)};
        if (const auto raute = form->find('#'); raute != std::string::npos)
            hashes.push_back(link_hash(std::string_view(*form).substr(0, raute)));
        for (const auto& h : hashes) {
            auto a = db->vorbereiten("SELECT 1 FROM urls WHERE hash=?1");
            if (!a) return std::unexpected(linkschutz_db_fehler(a.error()));
            a->binden(store::Bytes{h.data(), h.size()});
            auto zeile = a->schritt();
            if (!zeile) return std::unexpected(linkschutz_db_fehler(zeile.error()));
            gelistet = gelistet || *zeile;
        }
    }
    // The order matters: a hit counts whatever entry_count says, and only a miss turns into
    // "unavailable" when no filled list is recorded.
    if (s.excluded_domain)
        s.status = "excluded";
    else if (gelistet)
        s.status = "listed";
    else if (!stand->last_updated_at || stand->entry_count == 0)
        s.status = "unavailable";
    else
        s.status = "not_listed";
    s.stale = liste_veraltet(stand->feed_updated_at, jetzt);
    s.feed_updated_at = stand->feed_updated_at;
    s.last_updated_at = stand->last_updated_at;
    s.next_update_at = stand->next_update_at;
    s.entry_count = stand->entry_count;
    // Comes from the shared state in memory, not from the transaction, so it can be true while the
    // other fields still describe the previous list.
    s.updating = linkschutz.updating.load();
    s.error = std::move(stand->error);
    return s;
}

}  // namespace kelvo::app
