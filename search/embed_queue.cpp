/*
 * Carries mail texts through a stored queue into vectors of the search index. A row is enqueued,
 * taken in a batch, embedded, set in the index and then held in `Einbettrest`; it is deleted only
 * after the index reports a save that covers its change. Successive batches share that one
 * `Einbettrest`, whose cursor moves on when a batch is taken, not when its vectors are stored.
 * Taking and storing are separate calls, so the embedding between them needs neither store nor
 * index. `embed_queue_gesichert` has to follow a save, or embedded rows stay in the queue.
 */
#include "search/embed_queue.hpp"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include <fmt/format.h>

#include "core/backend.hpp"
#include "core/zitat.hpp"
#include "store/mail/einbettung.hpp"
#include "store/mail/seiten.hpp"

namespace kelvo::search {

namespace {

// Fills only the half of the error that `kind` names; the other half stays default-built and
// `QueueError::text` does not read it.
std::unexpected<QueueError> speicherfehler(store::StoreError fehler) {
    return std::unexpected(QueueError{QueueError::Kind::Store, std::move(fehler), {}});
}

std::unexpected<QueueError> indexfehler(SearchError fehler) {
    return std::unexpected(QueueError{QueueError::Kind::Index, {}, std::move(fehler)});
}

}  // namespace

std::string QueueError::text() const {
    if (kind == Kind::Store) return fmt::format("Speicher: {}", store.text());
    return fmt::format("Index: {}", index.text());
}

std::string queuefehler_text(const QueueError& fehler) { return fehler.text(); }

// Works in two passes: heads first, then the texts of the mails left over. `limit` bounds the
// heads read, not the mails queued, so skipped mails use it up: five heads of which four are
// skipped queue one mail.
std::expected<std::uint64_t, QueueError> embed_queue_befuellen(
    store::Store& store, const Suchindex& index, std::string_view account, std::uint32_t limit,
    std::int64_t zeitstempel, const std::set<std::string, std::less<>>& auslassen) {
    // Most of these mails have their vector or wait already: only their
    // places are read (no row), the texts only for those queued now. Nothing
    // automatic waits: the sync never queues such a mail, and the clean-up
    // took those queued before.
    auto koepfe = store::store_list_recent_message_heads(store, account, limit);
    if (!koepfe) return speicherfehler(std::move(koepfe.error()));

    std::vector<std::string> offen;
    for (const auto& kopf : *koepfe) {
        if (kopf.eingereiht || auslassen.contains(kopf.folder)) continue;
        // The index and the queue share the key "account/id", while the head carries the bare id.
        // A key built in another way would find no vector and queue the mail again.
        if (suchindex_hat_vektor(index, core::join_with_slash(account, kopf.id))) continue;
        offen.push_back(kopf.id);
    }
    if (offen.empty()) return 0;
    auto mails = store::store_get_message_texts_by_ids(store, account, offen);
    if (!mails) return speicherfehler(std::move(mails.error()));
    // The keys are views into the ids held by `mails`, and the values point at its elements, so
    // `mails` must stay unchanged as long as the map is used.
    std::unordered_map<std::string_view, const store::MailText*> nach_id;
    for (const auto& mail : *mails) nach_id.emplace(mail.id, &mail);

    std::uint64_t eingereiht = 0;
    for (const auto& id : offen) {
        const auto it = nach_id.find(id);
        // A mail whose text the second read did not bring back is passed over and not counted.
        if (it == nach_id.end()) continue;
        const auto& mail = *it->second;
        // The subject is checked here because the first pass looks only at folder, queue state and
        // vector.
        if (core::ist_automatische_nachricht(mail.subject)) continue;
        const std::string text = core::einbettungstext_bauen(
            mail.subject, std::string_view(mail.body_text), einbett_textgrenze);
        auto neu = store::store_enqueue_embedding(store, core::join_with_slash(account, id),
                                                  account, text, zeitstempel);
        // A failure ends the run without a count; nothing here takes back the rows enqueued before
        // it. A later run finds them marked as queued and skips them.
        if (!neu) return speicherfehler(std::move(neu.error()));
        ++eingereiht;
    }
    return eingereiht;
}

// Walks the whole queue in pages of `aufraeum_seite` heads, across all accounts, and answers the
// rows deleted. Once the marker holds the current value, a call costs one read and answers 0.
std::expected<std::uint64_t, QueueError> embed_queue_autoantworten_entfernen(store::Store& store) {
    auto geputzt = store::store_get_meta(store, autoantwort_geputzt_schluessel);
    if (!geputzt) return speicherfehler(std::move(geputzt.error()));
    if (*geputzt == autoantwort_geputzt_wert) return 0;

    std::uint64_t entfernt = 0;
    std::string nach;
    for (;;) {
        auto seite = store::store_page_embed_queue_heads(store, nach, aufraeum_seite);
        if (!seite) return speicherfehler(std::move(seite.error()));
        if (seite->empty()) break;
        for (const auto& kopf : *seite) {
            if (!core::ist_automatische_nachricht(kopf.erste_zeile)) continue;
            auto weg = store::store_delete_embed_queue_entry(store, kopf.doc_key);
            if (!weg) return speicherfehler(std::move(weg.error()));
            ++entfernt;
        }
        // The cursor is the last key of the page, whether or not that row was deleted. Unlike a
        // row offset it does not shift when rows before it go, so no row is skipped.
        nach = seite->back().doc_key;
    }
    // Set only after the last page: a run that failed midway leaves the old marker, and the next
    // call walks the queue from the start again.
    auto gesetzt = store::store_set_meta(store, autoantwort_geputzt_schluessel,
                                         std::string(autoantwort_geputzt_wert));
    if (!gesetzt) return speicherfehler(std::move(gesetzt.error()));
    return entfernt;
}

// Held rows are still in the table, so they are taken off the count: 3 rows with 2 held answer 1.
// The inner minimum keeps the unsigned subtraction from wrapping when more are held than the table
// has.
std::expected<std::uint64_t, QueueError> embed_queue_offen(store::Store& store,
                                                           const Einbettrest& rest) {
    auto anzahl = store::store_count_embed_queue(store);
    if (!anzahl) return speicherfehler(std::move(anzahl.error()));
    const auto n = static_cast<std::uint64_t>(std::max<std::int64_t>(*anzahl, 0));
    return n - std::min<std::uint64_t>(n, rest.gehalten());
}

// Deletes from the front of `zu_loeschen`, in key order, each key together with the time it was
// queued. The answer is the store's count, which need not equal the number of entries handed over.
std::expected<std::int64_t, QueueError> embed_queue_weiter_loeschen(store::Store& store,
                                                                    Einbettrest& rest,
                                                                    std::size_t hoechstens) {
    auto& weg = rest.zu_loeschen;
    const std::size_t n = std::min(hoechstens, weg.size());
    if (n == 0) return 0;
    const auto ende = std::next(weg.begin(), static_cast<std::ptrdiff_t>(n));
    std::vector<std::pair<std::string, std::int64_t>> stueck(weg.begin(), ende);
    auto geloescht = store::store_delete_embedded_entries(store, stueck);
    if (!geloescht) return speicherfehler(std::move(geloescht.error()));
    // Forgotten only after the store has deleted them. On a failure above they stay in
    // `zu_loeschen`, still count as held and are tried again by the next call.
    weg.erase(weg.begin(), ende);
    return *geloescht;
}

// Sorts the unsaved rows by the change count the last save reached, then deletes a first piece.
// With a save up to 7, a row set at 7 moves to `zu_loeschen` and one set at 8 stays in
// `ungesichert`.
std::expected<std::int64_t, QueueError> embed_queue_gesichert(store::Store& store,
                                                              const Suchindex& index,
                                                              Einbettrest& rest,
                                                              std::size_t hoechstens) {
    // Looked through once per save: the rows set after it wait for the next.
    const auto bis = suchindex_gesichert_bis(index);
    if (bis != rest.gesehen_bis) {
        rest.gesehen_bis = bis;
        for (auto it = rest.ungesichert.begin(); it != rest.ungesichert.end();) {
            if (it->second.stand > bis) {
                ++it;
                continue;
            }
            // A vector taken out since (width change, mail removed) leaves its
            // row to be embedded again.
            if (suchindex_hat_vektor(index, it->first))
                rest.zu_loeschen.insert_or_assign(it->first, it->second.enqueued_at);
            // Leaves `ungesichert` in either case. Without a vector the row is no longer held, so
            // it counts as open again and a later round from the queue's head can take it.
            it = rest.ungesichert.erase(it);
        }
    }
    return embed_queue_weiter_loeschen(store, rest, hoechstens);
}

namespace {

// The vector a stored key with this text has (or had, removed lately); the keys
// whose vectors are gone are forgotten on the way.
std::expected<std::vector<float>, QueueError> vorhandener_vektor(store::Store& store,
                                                                 const Suchindex& index,
                                                                 std::string_view summe) {
    auto keys = store::store_keys_of_embedded_text(store, summe);
    if (!keys) return speicherfehler(std::move(keys.error()));
    for (const auto& key : *keys) {
        auto v = suchindex_vektor_lesen(index, key);
        // The width is compared too, since a vector of another width could not be set in this
        // index. Such a key is forgotten like one without a vector, and the next key is tried.
        if (!v.empty() && v.size() == suchindex_vektorbreite(index)) return v;
        if (auto weg = store::store_forget_embedded_text(store, key); !weg)
            return speicherfehler(std::move(weg.error()));
    }
    return std::vector<float>{};
}

}  // namespace

// Takes the rows after `rest.nach` and settles for each where its vector comes from: one already
// stored, the text of an earlier entry, or a text of its own in `texte`. An empty optional means
// nothing was left to take, and only then is `bericht` written.
std::expected<std::optional<Einbettabruf>, QueueError> embed_queue_abruf_nehmen(
    store::Store& store, const Suchindex& index, std::uint32_t stapel, Einbettrest& rest,
    EinbettBericht& bericht) {
    auto eintraege = store::store_next_embed_batch(store, stapel, einbett_versuche, rest.nach);
    if (!eintraege) return speicherfehler(std::move(eintraege.error()));
    if (eintraege->empty()) {
        // Nothing held back: the next round tries the failed rows from the head
        // again (a row held here would be taken twice).
        if (rest.gehalten() == 0) rest.nach.reset();
        if (!rest.texte_gefegt) {
            auto gefegt = store::store_forget_embedded_texts_of_gone_mail(store);
            if (!gefegt) return speicherfehler(std::move(gefegt.error()));
            rest.texte_gefegt = true;
        }
        auto offen = embed_queue_offen(store, rest);
        if (!offen) return std::unexpected(std::move(offen.error()));
        bericht.offen = *offen;
        return std::nullopt;
    }
    // Keeps the old cursor in `vorher` before the next statement overwrites it;
    // `embed_queue_abruf_verwerfen` needs it to go back.
    Einbettabruf abruf{std::move(*eintraege), {}, {}, {}, {}, rest.nach};
    rest.nach =
        store::EmbedQueuePlatz{abruf.eintraege.back().enqueued_at, abruf.eintraege.back().zeile};
    const std::size_t n = abruf.eintraege.size();
    // The views in `im_stapel` point into these strings. Without the reserve, growing the vector
    // would move the strings and could leave the views dangling.
    abruf.summen.reserve(n);
    abruf.vorhanden.resize(n);
    // The largest value marks an entry without a place in `texte`. It is not used as an index,
    // because storing prefers the vector in `vorhanden`.
    abruf.textplatz.assign(n, std::numeric_limits<std::size_t>::max());
    std::unordered_map<std::string_view, std::size_t> im_stapel;
    for (std::size_t i = 0; i < n; ++i) {
        auto& e = abruf.eintraege[i];
        abruf.summen.push_back(store::einbettungstext_summe(e.text));
        const std::string_view summe = abruf.summen.back();
        // Texts A, B, A give `texte` = {A, B} and `textplatz` = 0, 1, 0, so the repeated text is
        // sent once and its answer is read twice.
        if (const auto it = im_stapel.find(summe); it != im_stapel.end()) {
            abruf.textplatz[i] = it->second;
            continue;
        }
        auto v = vorhandener_vektor(store, index, summe);
        if (!v) return std::unexpected(std::move(v.error()));
        if (!v->empty()) {
            abruf.vorhanden[i] = std::move(*v);
            continue;
        }
        abruf.textplatz[i] = abruf.texte.size();
        im_stapel.emplace(summe, abruf.texte.size());
        // Moved out last, because the digest above was made from this text.
        abruf.texte.push_back(std::move(e.text));
    }
    return abruf;
}

// Goes through the entries from `abruf.abgelegt` on, and `vektoren` must be the answer for this
// batch's `texte`. Texts and index changes are recorded once after the loop, also when it stopped
// early, so each finished call leaves its own part committed.
std::expected<EinbettBericht, QueueError> embed_queue_abruf_ablegen(
    store::Store& store, Suchindex& index, Einbettrest& rest, Einbettabruf& abruf,
    const Einbettergebnis& vektoren, const std::function<bool()>& abgeben) {
    EinbettBericht bericht;
    // Every entry of the batch gets the same failure; answers its new attempt count.
    const auto fehlschlag = [&](const store::EmbedQueueEntry& e,
                                std::string_view text) -> std::expected<std::uint32_t, QueueError> {
        auto versuche = store::store_record_embed_failure(store, e.doc_key, text);
        if (!versuche) return speicherfehler(std::move(versuche.error()));
        return *versuche;
    };
    // Stays empty when the counts agree or when there is no answer at all, so a non-empty string
    // means exactly a wrong number of vectors.
    const std::string falsche_zahl = vektoren && vektoren->size() != abruf.texte.size()
                                         ? fmt::format("Modell lieferte {} Vektoren für {} Texte",
                                                       vektoren->size(), abruf.texte.size())
                                         : std::string();
    std::vector<store::EingebetteterText> gemacht;
    // The position lives in the batch, so an error return leaves it at the entry that failed, and
    // a further call starts with that one.
    for (; abruf.abgelegt < abruf.eintraege.size(); ++abruf.abgelegt) {
        // A vector costs the graph's insertion (about a millisecond at
        // 100,000): a waiting command goes first after each one.
        if (bericht.eingebettet > 0 && abgeben && abgeben()) break;
        const std::size_t i = abruf.abgelegt;
        const auto& e = abruf.eintraege[i];
        // Removed or queued anew while the batch was embedded: not this text's vector.
        auto zeit = store::store_embed_queue_enqueued_at(store, e.doc_key);
        if (!zeit) return speicherfehler(std::move(zeit.error()));
        if (*zeit != e.enqueued_at) continue;
        const bool vorhanden = !abruf.vorhanden[i].empty();
        // An entry with a vector found earlier succeeds even if the request failed or brought a
        // wrong number of vectors.
        if (vorhanden || (vektoren && falsche_zahl.empty())) {
            auto gesetzt = suchindex_vektor_setzen(
                index, e.doc_key, vorhanden ? abruf.vorhanden[i] : (*vektoren)[abruf.textplatz[i]]);
            if (gesetzt) {
                gemacht.push_back({e.doc_key, e.account, abruf.summen[i]});
                // The change count is read after the vector was set, so it includes this very
                // change. A save that reached only the count before it does not release the row.
                rest.ungesichert.insert_or_assign(
                    e.doc_key,
                    Einbettrest::Gesetzt{e.enqueued_at, suchindex_aenderungsstand(index)});
                // Its older row, saved before it was queued anew, is gone with the new one.
                rest.zu_loeschen.erase(e.doc_key);
                ++bericht.eingebettet;
            } else {
                auto f = fehlschlag(e, gesetzt.error().text());
                if (!f) return std::unexpected(std::move(f.error()));
                // A vector the index refuses counts as given up at once, whatever the attempt
                // count. That is only the report: the row stays in the queue with one attempt
                // more.
                ++bericht.aufgegeben;
            }
        } else if (vektoren) {
            auto versuche = fehlschlag(e, falsche_zahl);
            if (!versuche) return std::unexpected(std::move(versuche.error()));
            // With a limit of 5, the fourth failure still counts as `erneut` and the fifth as
            // `aufgegeben`.
            ++(*versuche > einbett_versuche - 1 ? bericht.aufgegeben : bericht.erneut);
        } else {
            const bool spaeter = vektoren.error().kind == agent::EmbedderError::Kind::Unreachable;
            auto versuche = fehlschlag(e, vektoren.error().text());
            if (!versuche) return std::unexpected(std::move(versuche.error()));
            // Only an unreachable endpoint is worth another try, and only below the limit; a
            // failure of another kind counts as given up even at the first attempt.
            ++(spaeter && *versuche < einbett_versuche ? bericht.erneut : bericht.aufgegeben);
        }
    }

    if (auto t = store::store_record_embedded_texts(store, gemacht); !t)
        return speicherfehler(std::move(t.error()));
    // Skipped when this call set no vector, so a batch of failures alone does not commit the
    // index.
    if (bericht.eingebettet > 0)
        if (auto c = suchindex_commit(index); !c) return indexfehler(std::move(c.error()));
    auto offen = embed_queue_offen(store, rest);
    if (!offen) return std::unexpected(std::move(offen.error()));
    bericht.offen = *offen;
    return bericht;
}

// Puts the cursor back to where the batch began. `abruf` must have at least one entry, which holds
// for each batch handed out by `embed_queue_abruf_nehmen`.
void embed_queue_abruf_verwerfen(Einbettrest& rest, const Einbettabruf& abruf) {
    // Only while no later batch was taken behind it; else the queue's next round takes its rows.
    const auto& letzte = abruf.eintraege.back();
    if (rest.nach && rest.nach->enqueued_at == letzte.enqueued_at &&
        rest.nach->zeile == letzte.zeile)
        rest.nach = abruf.vorher;
}

// Takes, embeds and stores one batch in a single call. No `abgeben` is passed on, so storing does
// not stop early, and with nothing to take the adapter is not called.
std::expected<EinbettBericht, QueueError> embed_queue_abarbeiten(store::Store& store,
                                                                 Suchindex& index,
                                                                 const Einbettadapter& adapter,
                                                                 std::uint32_t stapel,
                                                                 Einbettrest& rest) {
    EinbettBericht bericht;
    auto abruf = embed_queue_abruf_nehmen(store, index, stapel, rest, bericht);
    if (!abruf) return std::unexpected(std::move(abruf.error()));
    if (!*abruf) return bericht;
    return embed_queue_abruf_ablegen(store, index, rest, **abruf, adapter((*abruf)->texte));
}

}  // namespace kelvo::search
