/*
 * Answers a mail search in two ways that end in the same hit form: full text over the store, and
 * nearness of meaning over the vector index. `mail_suchen` turns the scope word into a store scope
 * through `suchort`, runs the text search and builds the result. `bedeutungstreffer_einfuegen`
 * appends hits by meaning to that result and raises its count, so it has to run afterwards.
 * Failures come back as `AppError`, while an empty optional means that the search by meaning is
 * not possible now.
 */
#include "app/mail/suche.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>

#include "agent/einbettung.hpp"
#include "app/abgleich/suchpflege.hpp"
#include "app/laufzeit/kontowahl.hpp"
#include "app/mail/mailzeile.hpp"
#include "app/mail/ordner/ordner_sicht.hpp"
#include "core/utf8.hpp"
#include "platform/text.hpp"
#include "search/embed_queue.hpp"
#include "store/mail/einbettung.hpp"
#include "store/mail/nachrichten.hpp"
#include "store/mail/ordner.hpp"

namespace kelvo::app {

namespace {

// What the search by meaning needs of a folder: the name to show and the role by which trash and
// junk are left out. Tables are keyed by folder id, one per account.
struct Ordnerfakt {
    std::string name;
    core::FolderRole rolle = core::FolderRole::other;
};
using Ordnertafel = std::unordered_map<std::string, Ordnerfakt>;

}  // namespace

Suchbereich suchbereich_lesen(std::string_view text) {
    const std::string wort = platform::klein_ascii(core::utf8::trimmen(text));
    if (wort == "ordner") return Suchbereich::ordner;
    if (wort == "alles") return Suchbereich::alles;
    return Suchbereich::postfach;
}

std::string_view suchbereich_name(Suchbereich bereich) {
    switch (bereich) {
        case Suchbereich::ordner:
            return "ordner";
        case Suchbereich::alles:
            return "alles";
        case Suchbereich::postfach:
            // Leaves the switch for the shared return, so a value outside the enumerators also
            // gets a name; without a default label the compiler can warn when a scope is added.
            break;
    }
    return "postfach";
}

namespace {

// The store's scope of a search: the account `konto` trimmed, else
// `ms_konto`; the folder `ordner` trimmed.
AppResult<store::Suchbereich> suchort(store::Store& store, Suchbereich bereich,
                                      const std::optional<std::string>& konto,
                                      const std::optional<std::string>& ordner) {
    // Runs for `alles` too, so a failure while looking up the account ends that search as well,
    // although its scope does not use the account.
    auto konto_text = konto_getrimmt_oder_hauptkonto(store, konto);
    if (!konto_text) return std::unexpected(std::move(konto_text.error()));
    std::string account = std::move(*konto_text);
    std::string folder = ordner ? std::string(core::utf8::trimmen(*ordner)) : std::string();
    switch (bereich) {
        case Suchbereich::ordner:
            if (account.empty() || folder.empty())
                return std::unexpected(
                    AppError::ablage("Für die Suche im Ordner muss einer gewählt sein."));
            return store::Suchbereich::ordner_von(std::move(account), std::move(folder));
        case Suchbereich::postfach:
            if (account.empty())
                return std::unexpected(AppError::ablage(
                    "Es ist kein Postfach verbunden — im Bereich „alles“ lässt sich trotzdem "
                    "suchen."));
            return store::Suchbereich::postfach(std::move(account));
        case Suchbereich::alles:
            break;
    }
    return store::Suchbereich::alles();
}

}  // namespace

AppResult<std::vector<int>> mail_suchjahre(store::Store& store, std::string_view bereich,
                                           const std::optional<std::string>& konto,
                                           const std::optional<std::string>& ordner) {
    auto wo = suchort(store, suchbereich_lesen(bereich), konto, ordner);
    if (!wo) return std::unexpected(std::move(wo.error()));
    auto jahre = store::store_mail_jahre(store, *wo);
    if (!jahre) return std::unexpected(AppError::store(std::move(jahre.error())));
    return std::move(*jahre);
}

AppResult<SuchergebnisDto> mail_suchen(store::Store& store, std::string_view anfrage,
                                       std::string_view bereich_text,
                                       const std::optional<std::string>& konto,
                                       const std::optional<std::string>& ordner,
                                       const store::SuchFilter& filter, std::uint32_t limit,
                                       bool nach_datum) {
    const Suchbereich bereich = suchbereich_lesen(bereich_text);
    auto ort = suchort(store, bereich, konto, ordner);
    if (!ort) return std::unexpected(std::move(ort.error()));
    const store::Suchbereich wo = std::move(*ort);

    SuchergebnisDto ergebnis;
    ergebnis.bereich = suchbereich_name(bereich);
    auto suche = store::store_search_mail_mit_zahl(store, anfrage, wo, filter, limit, nach_datum);
    if (!suche) return std::unexpected(AppError::store(std::move(suche.error())));
    auto& treffer = suche->treffer;
    auto offen = store::store_count_fts_rueckstand(store);
    if (!offen) return std::unexpected(AppError::store(std::move(offen.error())));

    ergebnis.treffer.reserve(treffer.size());
    // Each hit names its folder as the folder list does.
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> namen;
    // Hits of `alles` can come from several accounts. The folder list is read once per account, at
    // its first hit, and its names are kept in `namen`.
    for (auto& t : treffer) {
        auto konto_namen = namen.find(t.konto);
        if (konto_namen == namen.end()) {
            auto liste = store::store_list_folders(store, t.konto);
            if (!liste) return std::unexpected(AppError::store(std::move(liste.error())));
            konto_namen = namen.emplace(t.konto, ordner_anzeigenamen(std::move(*liste))).first;
        }
        if (auto n = konto_namen->second.find(t.ordner); n != konto_namen->second.end())
            t.ordner_name = n->second;
        ergebnis.treffer.push_back(fts_treffer_bauen(std::move(t)));
    }
    // The store counts in signed numbers; without the floor at 0 a count of -1 would turn into
    // 18446744073709551615.
    ergebnis.gesamt = static_cast<std::uint64_t>(std::max<std::int64_t>(suche->gesamt, 0));
    ergebnis.aufbauOffen = static_cast<std::uint64_t>(std::max<std::int64_t>(*offen, 0));
    return ergebnis;
}

SuchtrefferDto fts_treffer_bauen(store::MailTreffer t) {
    SuchtrefferDto d;
    d.fromLabel = t.from_name && !core::utf8::ist_leer(*t.from_name) ? *t.from_name : t.from_email;
    d.id = std::move(t.id);
    d.konto = std::move(t.konto);
    d.ordner = std::move(t.ordner);
    d.ordnerName = std::move(t.ordner_name);
    d.subject = std::move(t.subject);
    d.receivedAt = t.received_at;
    d.gelesen = t.is_read;
    d.ausschnitt = std::move(t.ausschnitt);
    d.quelle = "volltext";
    d.hatAnhang = t.hat_anhang;
    if (t.anlass) d.anlass = anlass_dto_bauen(*t.anlass);
    return d;
}

AppResult<std::optional<std::vector<SuchtrefferDto>>> suche_ausfuehren(
    Kern& kern, std::string_view anfrage, Suchbereich bereich, std::string_view konto,
    std::string_view ordner, std::uint32_t limit) {
    using Treffer = std::optional<std::vector<SuchtrefferDto>>;
    // Comes before the checks of the index: a blank query gives an empty list even while no vector
    // exists, where a real query gives none.
    if (core::utf8::ist_leer(anfrage)) return Treffer(std::vector<SuchtrefferDto>{});
    const std::size_t n = search::suchindex_vektoranzahl(kern.index);
    if (n == 0) return Treffer();
    // Rows whose vectors wait only for their save count as embedded.
    auto wartend = search::embed_queue_offen(kern.haupt.speicher, kern.haupt.einbettrest);
    if (!wartend) return std::unexpected(AppError::store(std::move(wartend.error().store)));
    // With part of the mail not embedded, the hits would look complete but lack mail, so a single
    // waiting row is enough to answer none.
    if (*wartend > 0) return Treffer();

    std::vector<float> vektor;
    if (kern.einbettung) {
        auto v = agent::anfrage_einbetten(*kern.einbettung, std::string(anfrage));
        if (!v) return std::unexpected(AppError::agent(v.error().text()));
        vektor = std::move(*v);
    } else {
        vektor = text_hashvektor(anfrage);
    }
    if (vektor.empty())
        return std::unexpected(AppError::agent("Die Suchanfrage ergab keinen Vektor."));

    // Asks for four times the wanted hits, because scope, trash and vanished messages thin the
    // keys out afterwards. With 1000 vectors and a limit of 8 the passes ask for up to 32, 128 and
    // 512 keys; with 20 vectors the first pass asks for 20. A limit of 0 counts as 1, so `k` is at
    // least 1 and can grow.
    const std::size_t decke = std::min(n, bedeutung_schluessel_max);
    std::size_t k =
        std::min(decke, 4 * static_cast<std::size_t>(std::max<std::uint32_t>(limit, 1)));
    std::unordered_map<std::string, Ordnertafel> ordnertafeln;
    for (;;) {
        // Each pass starts again from an empty list: the wider key set contains the nearest keys
        // of the last one, and appending would show them twice.
        std::vector<SuchtrefferDto> treffer;
        auto schluessel = search::suchindex_vektorsuche(kern.index, vektor, k);
        if (!schluessel) return std::unexpected(AppError::search(std::move(schluessel.error())));
        bool zu_fern = false;
        for (const auto& [key, naehe] : *schluessel) {
            if (treffer.size() >= limit) break;
            // Nearest first: all that follow are as far.
            if (naehe < bedeutung_mindestaehnlichkeit) {
                zu_fern = true;
                break;
            }
            // Splits at the first slash: "a/m1" is message m1 of account a, and "a/x/y" is message
            // x/y. So an id may hold a slash, but an account must not. A key without a slash is a
            // message of the main account.
            const auto strich = key.find('/');
            const std::string account =
                strich == std::string::npos ? kern.hauptkonto : key.substr(0, strich);
            const std::string id = strich == std::string::npos ? key : key.substr(strich + 1);
            // `konto` and `ordner` are compared as given, without the trimming that `suchort`
            // does, so callers pass them ready.
            if (bereich != Suchbereich::alles && account != konto) continue;
            auto m = store::store_get_message(kern.haupt.speicher, account, id);
            if (!m) return std::unexpected(AppError::store(std::move(m.error())));
            // The index can still hold the vector of a message the store no longer has; that key
            // is skipped and is no error.
            if (!*m) continue;
            const auto& msg = **m;
            if (bereich == Suchbereich::ordner && msg.folder != ordner) continue;
            auto tafel = ordnertafeln.find(account);
            if (tafel == ordnertafeln.end()) {
                auto liste = store::store_list_folders(kern.haupt.speicher, account);
                if (!liste) return std::unexpected(AppError::store(std::move(liste.error())));
                Ordnertafel t;
                // The list is passed without a move because the next line still reads ids and
                // roles from it; the names are then moved out of `namen` by id.
                auto namen = ordner_anzeigenamen(*liste);
                for (auto& f : *liste) t.emplace(f.id, Ordnerfakt{std::move(namen[f.id]), f.role});
                tafel = ordnertafeln.emplace(account, std::move(t)).first;
            }
            std::string ordnername;
            // A folder unknown to the table keeps the hit, with an empty name. Trash and junk are
            // left out in every scope, also when `ordner` names such a folder.
            if (auto f = tafel->second.find(msg.folder); f != tafel->second.end()) {
                if (f->second.rolle == core::FolderRole::trash ||
                    f->second.rolle == core::FolderRole::junk)
                    continue;
                ordnername = f->second.name;
            }
            SuchtrefferDto d;
            d.id = id;
            d.konto = account;
            d.ordner = msg.folder;
            d.ordnerName = std::move(ordnername);
            d.subject = msg.subject;
            d.fromLabel = msg.from_name ? *msg.from_name : msg.from_email;
            d.receivedAt = msg.received_at;
            d.gelesen = msg.is_read;
            d.quelle = "bedeutung";
            d.hatAnhang = msg.has_attachments;
            if (msg.anlass) d.anlass = anlass_dto_bauen(*msg.anlass);
            treffer.push_back(std::move(d));
        }
        // Another pass pays off when hits are still wanted, none was too far, the cap is not
        // reached and the index has more vectors than it returned. `k` grows fourfold up to
        // `decke`, so the loop ends.
        const std::size_t jetzt_vektoren = search::suchindex_vektoranzahl(kern.index);
        if (!zu_fern && treffer.size() < limit && k < decke &&
            schluessel->size() < jetzt_vektoren) {
            k = std::min(decke, 4 * k);
            continue;
        }
        return Treffer(std::move(treffer));
    }
}

AppResult<std::optional<std::vector<SuchtrefferDto>>> bedeutungstreffer_holen(
    Kern& kern, std::string_view anfrage, Suchbereich bereich, std::string_view konto,
    std::string_view ordner, std::uint32_t limit) {
    if (!kern.einbettung) return std::optional<std::vector<SuchtrefferDto>>();
    return suche_ausfuehren(kern, anfrage, bereich, konto, ordner, limit);
}

void bedeutungstreffer_einfuegen(SuchergebnisDto& ergebnis,
                                 std::vector<SuchtrefferDto> bedeutungstreffer) {
    // Holds the word hits alone and is not extended in the loop, which is why two equal hits by
    // meaning both stay. The account belongs to the pair because the same id in two accounts is
    // different mail.
    std::set<std::pair<std::string, std::string>> wortpaare;
    for (const auto& t : ergebnis.treffer) wortpaare.emplace(t.konto, t.id);

    std::uint64_t hinzu = 0;
    for (auto& t : bedeutungstreffer) {
        if (wortpaare.contains({t.konto, t.id})) continue;
        ergebnis.treffer.push_back(std::move(t));
        ++hinzu;
    }
    // Builds on the count of all word hits, not on the length of the list: 40 counted with 2
    // listed and 3 added gives 43. When nothing was added, `bedeutung` still changes, to "nichts".
    ergebnis.gesamt += hinzu;
    ergebnis.bedeutung = hinzu > 0 ? "beigetragen" : "nichts";
}

}  // namespace kelvo::app
