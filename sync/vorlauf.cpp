#include "sync/vorlauf.hpp"

#include <algorithm>
#include <deque>
#include <utility>
#include <variant>

#include "platform/system.hpp"
#include "sync/intern.hpp"

namespace kelvo::sync::intern {

bool ist_abruf(const core::Change& c) {
    const auto* u = std::get_if<core::change::Upsert>(&c);
    return u != nullptr && !u->item;
}

const std::string& change_id(const core::Change& c) {
    return std::visit([](const auto& v) -> const std::string& { return v.id; }, c);
}

void Stapel::aufnehmen(core::Item item) {
    auto einbettung = einbettungstext(item);
    abgerufen.push_back({std::move(item), std::move(einbettung)});
}

namespace {

// The answer fetched before the run when it is the one to this request.
std::optional<core::BackendResult<core::SyncBatch>> vorab_nehmen(std::optional<Vorabseite>& vorab,
                                                                 std::string_view collection,
                                                                 const core::SyncAnfrage& anfrage) {
    if (!vorab) return std::nullopt;
    std::optional<core::BackendResult<core::SyncBatch>> antwort;
    if (vorab->folder == collection && vorab->anfrage == anfrage)
        antwort = std::move(vorab->antwort);
    vorab.reset();
    return antwort;
}

// What an item holds in memory, near enough: its texts and names beside its
// fixed part.
std::size_t item_bytes(const core::Item& item) {
    std::size_t n = sizeof(core::Item);
    const auto* m = std::get_if<core::Message>(&item);
    if (m == nullptr) return n;
    const auto text = [](const std::optional<std::string>& t) { return t ? t->size() : 0; };
    const auto adresse = [&](const core::Address& a) {
        return sizeof(core::Address) + text(a.name) + a.email.size();
    };
    n += m->id.size() + m->account.size() + m->folder.size() + m->thread.size() +
         m->subject.size() + text(m->body_text) + text(m->body_html) + adresse(m->from);
    for (const auto& a : m->to) n += adresse(a);
    for (const auto& a : m->cc) n += adresse(a);
    for (const auto& k : m->kategorien) n += sizeof(std::string) + k.size();
    for (const auto& a : m->attachments)
        n += sizeof(core::Attachment) + a.id.size() + a.filename.size() + a.mime_type.size();
    // A map node holds its pair beside its links.
    for (const auto& [k, w] : m->extensions) n += 4 * sizeof(void*) + 64 + k.size() + w.size();
    return n;
}

// Fetches the mail the stapel's pages name without it, in requests of up to
// ABRUF_JE_ANFRAGE: a round trip per page of a first sync cost more than the
// pass's own work. Adds the fetched mail's bytes to the stapel's, and notes
// what a change brought. False once the run ends between two requests: the
// stapel is not applied then.
bool mail_holen(core::Backend& backend, Vorlauf& v, Stapel& s, const std::atomic<bool>& abbrechen) {
    std::vector<std::string> abrufen;
    for (const auto& seite : s.seiten)
        for (const auto& c : seite.changes)
            if (ist_abruf(c)) abrufen.push_back(change_id(c));
    for (std::size_t i = 0; i < abrufen.size(); i += ABRUF_JE_ANFRAGE) {
        if (i > 0 && abbrechen.load()) return false;
        const auto anfang = abrufen.begin() + static_cast<std::ptrdiff_t>(i);
        const auto ende = abrufen.begin() + static_cast<std::ptrdiff_t>(
                                                std::min(abrufen.size(), i + ABRUF_JE_ANFRAGE));
        auto r = backend.fetch_message(std::vector<std::string>(anfang, ende));
        if (!r) {
            s.abruffehler = std::move(r.error());
            return true;
        }
        for (auto& item : *r) {
            s.bytes += item_bytes(item);
            s.aufnehmen(std::move(item));
        }
    }
    if (s.bytes > 0 && s.aenderungen > 0) v.bytes_je_aenderung = s.bytes / s.aenderungen;
    return true;
}

// The changes of the next stapel cut: twice the last up to
// AENDERUNGEN_JE_STAPEL, and no more than STAPEL_BYTES of mail at what a
// change brought last.
std::size_t naechste_groesse(const Vorlauf& v) {
    const std::size_t n = std::min(v.groesse * 2, AENDERUNGEN_JE_STAPEL);
    if (!v.bytes_je_aenderung || *v.bytes_je_aenderung == 0) return n;
    return std::clamp<std::size_t>(STAPEL_BYTES / *v.bytes_je_aenderung, 1, n);
}

std::size_t seitenbytes(const core::SyncBatch& seite) {
    std::size_t n = 0;
    for (const auto& c : seite.changes)
        if (const auto* u = std::get_if<core::change::Upsert>(&c); u && u->item)
            n += item_bytes(*u->item);
    return n;
}

// The stapels read ahead up to the feed's end, cut at their pages into stapels of up to
// AENDERUNGEN_AM_ENDE changes (a page is never split), each ending with its last page's token,
// as if the feed had been read so. Left as they are unless every page's token was kept.
void am_ende_schneiden(Vorlauf& v) {
    for (const auto& s : v.stapel)
        if (s.staende.size() != s.seiten.size() || s.anfragen != s.seiten.size() || s.seitenfehler)
            return;
    std::deque<Stapel> neu;
    for (auto& s : v.stapel) {
        if (s.aenderungen <= AENDERUNGEN_AM_ENDE) {
            neu.push_back(std::move(s));
            continue;
        }
        for (std::size_t i = 0; i < s.seiten.size();) {
            Stapel t;
            do {
                t.aenderungen += s.seiten[i].changes.size();
                t.bytes += seitenbytes(s.seiten[i]);
                t.seiten.push_back(std::move(s.seiten[i]));
                t.in_baseline.push_back(s.in_baseline[i]);
                t.token = std::move(s.staende[i]);
                ++t.anfragen;
                ++i;
            } while (i < s.seiten.size() &&
                     t.aenderungen + s.seiten[i].changes.size() <= AENDERUNGEN_AM_ENDE);
            if (i == s.seiten.size()) {
                t.token = std::move(s.token);
                t.ende = s.ende;
            }
            neu.push_back(std::move(t));
        }
    }
    v.stapel = std::move(neu);
}

}  // namespace

void stapel_lesen(core::Backend& backend, std::optional<Vorabseite>& vorab,
                  std::string_view collection, std::optional<std::int64_t> cutoff_ms, Vorlauf& v,
                  std::size_t aenderungen, const Laufgrenze& grenze,
                  const std::atomic<bool>& abbrechen) {
    Stapel s;
    while (v.anfragen < v.hoechstens && s.aenderungen < aenderungen && s.bytes < STAPEL_BYTES &&
           !grenze.erreicht() && !abbrechen.load()) {
        ++v.anfragen;
        ++s.anfragen;
        core::SyncAnfrage anfrage{cutoff_ms, v.token};
        auto vorher = vorab_nehmen(vorab, collection, anfrage);
        auto seite = vorher ? std::move(*vorher) : backend.sync_folder(collection, anfrage);
        if (!seite) {
            s.seitenfehler = std::move(seite.error());
            v.fertig = true;
            break;
        }
        if (seite->reset_baseline) v.in_baseline = true;
        s.ende = !seite->has_more;
        s.aenderungen += seite->changes.size();
        s.bytes += seitenbytes(*seite);
        // Kept while they are small, for cutting the stapels again at the feed's end.
        if (s.staende.size() == s.seiten.size() &&
            v.staende_bytes + seite->new_state.size() <= STAENDE_BYTES) {
            v.staende_bytes += seite->new_state.size();
            s.staende.push_back(seite->new_state);
        }
        v.token = std::move(seite->new_state);
        seite->new_state.clear();
        const bool neu_eingetroffen = seite->neu_eingetroffen;
        s.seiten.push_back(std::move(*seite));
        s.in_baseline.push_back(v.in_baseline);
        if (s.ende) {
            v.fertig = true;
            break;
        }
        // Mail that came meanwhile ends its stapel: it is written once the mail up to it is
        // fetched, not after the fetch of the pages read behind it.
        if (neu_eingetroffen) break;
    }
    if (v.anfragen >= v.hoechstens) v.fertig = true;
    if (s.seiten.empty() && !s.seitenfehler) return;
    s.token = v.token;
    v.stapel.push_back(std::move(s));
}

Stapel vordersten_holen(core::Backend& backend, Vorlauf& v, const std::atomic<bool>& abbrechen) {
    if (v.stapel.empty() || abbrechen.load()) return {};
    Stapel s = std::move(v.stapel.front());
    v.stapel.pop_front();
    s.staende = {};
    if (!mail_holen(backend, v, s, abbrechen)) return {};
    return s;
}

Stapel stapel_holen(core::Backend& backend, std::optional<Vorabseite>& vorab,
                    std::string_view collection, std::optional<std::int64_t> cutoff_ms, Vorlauf& v,
                    const Laufgrenze& grenze, const std::atomic<bool>& abbrechen) {
    if (v.stapel.empty()) {
        v.staende_bytes = 0;
        // Pages that carry their mail are read ahead up to VORAUS_BYTES of it.
        for (std::size_t gelesen = 0, bytes = 0; gelesen < VORLAUF_AENDERUNGEN &&
                                                 bytes < VORAUS_BYTES && !v.fertig &&
                                                 !grenze.erreicht() && !abbrechen.load();) {
            v.groesse = naechste_groesse(v);
            const auto vorher = v.stapel.size();
            stapel_lesen(backend, vorab, collection, cutoff_ms, v, v.groesse, grenze, abbrechen);
            if (v.stapel.size() == vorher) break;
            gelesen += v.stapel.back().aenderungen;
            bytes += v.stapel.back().bytes;
        }
        if (!v.stapel.empty() && v.stapel.back().ende) am_ende_schneiden(v);
    }
    return vordersten_holen(backend, v, abbrechen);
}

bool mit_eigenem_abruf(const Stapel& s) {
    return std::ranges::any_of(s.seiten, [](const core::SyncBatch& seite) {
        return std::ranges::any_of(seite.changes, [](const core::Change& c) {
            return std::holds_alternative<core::change::Flags>(c);
        });
    });
}

Abrufer::~Abrufer() {
    {
        std::lock_guard l(m_);
        ende_ = true;
    }
    da_.notify_all();
    if (faden_.joinable()) faden_.join();
}

std::future<Stapel> Abrufer::geben(std::packaged_task<Stapel()> auftrag) {
    auto ergebnis = auftrag.get_future();
    {
        std::lock_guard l(m_);
        auftraege_.push_back(std::move(auftrag));
    }
    da_.notify_all();
    if (!faden_.joinable()) faden_ = std::thread([this] { laufen(); });
    return ergebnis;
}

void Abrufer::laufen() {
    // A stapel's fetched and parsed mail takes megabytes of this thread's arena.
    platform::arena_vorstrecken(std::size_t{16} << 20);
    for (;;) {
        std::packaged_task<Stapel()> auftrag;
        {
            std::unique_lock l(m_);
            da_.wait(l, [&] { return ende_ || !auftraege_.empty(); });
            if (auftraege_.empty()) return;
            auftrag = std::move(auftraege_.front());
            auftraege_.pop_front();
        }
        auftrag();
    }
}

}  // namespace kelvo::sync::intern
