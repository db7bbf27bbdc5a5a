#pragma once

// A mailbox of our own behind `core::Backend`, for tests and benchmarks of
// everything that talks to a provider (never part of the product). It keeps
// folders and messages in memory, answers the change feed page by page with
// a state token, carries out mutations, and can be told to fail, to answer
// slowly, to lose an answer after acting, or to change between two syncs.
//
// Change feed: a token "E<epoch>/S<n>" continues after change number n; a
// request without a token, or with a token of an earlier epoch
// (`neu_auflisten`), starts a complete listing ("E<epoch>/L<n>/<last id>"),
// whose first page has `reset_baseline` set. Messages changed during a
// listing come again afterwards as changes.
//
// Mutations: a change of an unknown id answers Failed "<id> ist beim Server
// nicht (mehr) bekannt."; a move gives the message the id
// `verschobene_id(id, to)` (unless `ids_behalten`) and reports it (unless
// `neue_ids_melden` is off; `zugart_setzen` sets both); a saved draft and a
// sent mail land in the folder of role drafts or sent as "entwurf-<n>" or
// "gesendet-<n>". With `unbekannte_still` an order for an unknown id answers
// success and does nothing, as IMAP does for a vanished UID.
//
// Header only, free of GoogleTest. Thread-safe like every provider.

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/backend.hpp"

namespace kelvo::sync::test {

enum class Op { list_folders, sync_folder, fetch_message, apply_mutation, empty_folder };

class TestPostfach final : public core::Backend {
  public:
    // --- Content -------------------------------------------------------------

    void ordner_anlegen(std::string id, core::FolderRole role = core::FolderRole::other,
                        std::string name = {}) {
        std::lock_guard lock(m_);
        core::Folder f;
        f.id = std::move(id);
        f.name = name.empty() ? f.id : std::move(name);
        f.role = role;
        ordner_.push_back(std::move(f));
    }

    // Adds the message or replaces the one with its id (in whatever folder).
    void ablegen(core::Message m) {
        std::lock_guard lock(m_);
        ablegen_(std::move(m));
    }

    // Changes a stored message; reported as a change of its folder. False for an unknown id.
    bool aendern(const std::string& id, const std::function<void(core::Message&)>& aenderung) {
        std::lock_guard lock(m_);
        Eintrag* e = finden_(id);
        if (e == nullptr) return false;
        core::Message m = e->m;
        aenderung(m);
        m.id = id;
        ablegen_(std::move(m));
        return true;
    }

    // Removes the message; the feed reports a Delete.
    bool entfernen(const std::string& id) {
        std::lock_guard lock(m_);
        return entfernen_(id, true);
    }

    // Removes the message without any trace in the feed, as a server that
    // lost it would; only a complete listing notices.
    bool still_entfernen(const std::string& id) {
        std::lock_guard lock(m_);
        return entfernen_(id, false);
    }

    // Makes every stored token unknown: the next request of each folder
    // starts a complete listing.
    void neu_auflisten() {
        std::lock_guard lock(m_);
        ++epoche_;
    }

    [[nodiscard]] std::optional<core::Message> nachricht(const std::string& id) const {
        std::lock_guard lock(m_);
        auto w = wo_.find(id);
        if (w == wo_.end()) return std::nullopt;
        return inhalt_.at(w->second).at(id).m;
    }

    // The messages of a folder, in id order.
    [[nodiscard]] std::vector<core::Message> inhalt(const std::string& folder) const {
        std::lock_guard lock(m_);
        std::vector<core::Message> r;
        if (auto it = inhalt_.find(folder); it != inhalt_.end())
            for (const auto& [id, e] : it->second) r.push_back(e.m);
        return r;
    }

    [[nodiscard]] std::size_t anzahl() const {
        std::lock_guard lock(m_);
        return wo_.size();
    }

    // --- How the feed is delivered -------------------------------------------

    // What `watch_changes` answers from now on; without it a stream that never yields.
    using Wache =
        std::function<core::BackendResult<std::unique_ptr<core::ChangeSignal>>(std::string_view)>;
    void wache_setzen(Wache wache) {
        std::lock_guard lock(m_);
        wache_ = std::make_shared<Wache>(std::move(wache));
    }

    void seitengroesse_setzen(std::size_t n) {
        std::lock_guard lock(m_);
        seitengroesse_ = n == 0 ? 1 : n;
    }
    // Upserts without their item: the caller has to fetch them.
    void nur_ids_setzen(bool an) {
        std::lock_guard lock(m_);
        nur_ids_ = an;
    }
    // Moves keep the message's id (otherwise it gets `verschobene_id`).
    void ids_behalten_setzen(bool an) {
        std::lock_guard lock(m_);
        ids_behalten_ = an;
    }
    // Moves answer without the message's new id (as a server without UIDPLUS).
    void neue_ids_melden_setzen(bool an) {
        std::lock_guard lock(m_);
        neue_ids_melden_ = an;
    }
    // The three ways providers report a move, set at once.
    enum class Zugart {
        neue_id,       // a new id, reported (IMAP with UIDPLUS, EWS)
        ohne_neue_id,  // a new id, not reported (IMAP without UIDPLUS)
        id_bleibt,     // the id survives the move (Graph's immutable ids, JMAP)
    };
    void zugart_setzen(Zugart art) {
        std::lock_guard lock(m_);
        ids_behalten_ = art == Zugart::id_bleibt;
        neue_ids_melden_ = art == Zugart::neue_id;
    }
    // An order for an id the mailbox does not know answers success and changes
    // nothing, as IMAP does for a UID that is gone from its folder.
    void unbekannte_still_setzen(bool an) {
        std::lock_guard lock(m_);
        unbekannte_still_ = an;
    }
    static std::string verschobene_id(std::string_view id, std::string_view to) {
        return std::string(id) + "." + std::string(to);
    }

    // --- Faults ----------------------------------------------------------------

    // The next `mal` calls of the operation fail before doing anything.
    void fehler(Op op, core::BackendError e, int mal = 1) {
        std::lock_guard lock(m_);
        plaene_[op].push_back({Plan::Art::Fehler, std::move(e), {}, mal});
    }
    // The next `mal` calls act, then answer the error instead of their result.
    void antwort_verlieren(Op op, core::BackendError e, int mal = 1) {
        std::lock_guard lock(m_);
        plaene_[op].push_back({Plan::Art::Verlieren, std::move(e), {}, mal});
    }
    // The next `mal` calls of apply_mutation answer these outcomes without acting.
    void ergebnisse(std::vector<core::MutationOutcome> antwort, int mal = 1) {
        std::lock_guard lock(m_);
        plaene_[Op::apply_mutation].push_back(
            {Plan::Art::Antwort, core::BackendError{}, std::move(antwort), mal});
    }
    // Every call of the operation waits this long before it answers.
    void verzoegerung(Op op, std::chrono::milliseconds dauer) {
        std::lock_guard lock(m_);
        verzoegerung_[op] = dauer;
    }
    // Called at the start of every call of the operation, outside the
    // mailbox's lock (to block the caller, or to end the process).
    void vor_aufruf(Op op, std::function<void(const std::vector<core::Mutation>&)> haken) {
        std::lock_guard lock(m_);
        haken_[op] = std::make_shared<Haken>(std::move(haken));
    }
    // Called after apply_mutation acted and before it answers, outside the
    // mailbox's lock, with what it carried out (to end the process there).
    void nach_aufruf(std::function<void(const std::vector<core::Mutation>&)> haken) {
        std::lock_guard lock(m_);
        nach_haken_ = std::make_shared<Haken>(std::move(haken));
    }

    // --- What happened -----------------------------------------------------

    [[nodiscard]] int aufrufe(Op op) const {
        std::lock_guard lock(m_);
        auto it = aufrufe_.find(op);
        return it == aufrufe_.end() ? 0 : it->second;
    }
    // The ids of every fetch_message call, in order.
    [[nodiscard]] std::vector<std::vector<std::string>> abrufe() const {
        std::lock_guard lock(m_);
        return abrufe_;
    }
    // Every mutation the mailbox carried out, in order.
    [[nodiscard]] std::vector<core::Mutation> angewandt() const {
        std::lock_guard lock(m_);
        return angewandt_;
    }
    // The raw messages sent.
    [[nodiscard]] std::vector<std::vector<std::uint8_t>> gesendet() const {
        std::lock_guard lock(m_);
        return gesendet_;
    }

    // --- Backend ---------------------------------------------------------------

    [[nodiscard]] core::Faehigkeiten capabilities() const override {
        core::Faehigkeiten f;
        f.mail = true;
        return f;
    }

    core::BackendResult<std::vector<core::Folder>> list_folders() override {
        auto plan = beginnen(Op::list_folders, {});
        if (plan && plan->art == Plan::Art::Fehler) return std::unexpected(plan->fehler);
        std::lock_guard lock(m_);
        if (plan && plan->art == Plan::Art::Verlieren) return std::unexpected(plan->fehler);
        return ordner_;
    }

    core::BackendResult<core::SyncBatch> sync_folder(std::string_view folder_id,
                                                     core::SyncAnfrage anfrage) override {
        auto plan = beginnen(Op::sync_folder, {});
        if (plan && plan->art == Plan::Art::Fehler) return std::unexpected(plan->fehler);
        std::lock_guard lock(m_);
        auto seite = seite_(std::string(folder_id), anfrage.stand);
        if (plan && plan->art == Plan::Art::Verlieren) return std::unexpected(plan->fehler);
        return seite;
    }

    core::BackendResult<std::vector<core::Item>> fetch_message(
        const std::vector<std::string>& ids) override {
        auto plan = beginnen(Op::fetch_message, {});
        std::lock_guard lock(m_);
        abrufe_.push_back(ids);
        if (plan && plan->art == Plan::Art::Fehler) return std::unexpected(plan->fehler);
        std::vector<core::Item> items;
        for (const auto& id : ids)
            if (const Eintrag* e = finden_(id)) items.emplace_back(e->m);
        if (plan && plan->art == Plan::Art::Verlieren) return std::unexpected(plan->fehler);
        return items;
    }

    core::BackendResult<std::vector<core::MutationOutcome>> apply_mutation(
        std::vector<core::Mutation> mutations) override {
        auto plan = beginnen(Op::apply_mutation, mutations);
        if (plan && plan->art == Plan::Art::Fehler) return std::unexpected(plan->fehler);
        if (plan && plan->art == Plan::Art::Antwort) return plan->antwort;
        std::vector<core::MutationOutcome> antwort;
        std::shared_ptr<Haken> nach;
        {
            std::lock_guard lock(m_);
            for (const auto& mu : mutations) antwort.push_back(anwenden_(mu));
            nach = nach_haken_;
        }
        if (nach) (*nach)(mutations);
        if (plan && plan->art == Plan::Art::Verlieren) return std::unexpected(plan->fehler);
        return antwort;
    }

    // Removes every message of the folder (each reported as a Delete).
    core::BackendResult<void> empty_folder(std::string_view folder_id) override {
        auto plan = beginnen(Op::empty_folder, {});
        if (plan && plan->art == Plan::Art::Fehler) return std::unexpected(plan->fehler);
        std::lock_guard lock(m_);
        std::vector<std::string> ids;
        for (const auto& [id, e] : inhalt_[std::string(folder_id)]) ids.push_back(id);
        for (const auto& id : ids) entfernen_(id, true);
        return {};
    }

    core::BackendResult<std::unique_ptr<core::ChangeSignal>> watch_changes(
        std::string_view folder_id) override {
        std::shared_ptr<Wache> wache;
        {
            std::lock_guard lock(m_);
            wache = wache_;
        }
        if (wache) return (*wache)(folder_id);
        return std::make_unique<core::StilleChangeSignal>();
    }

  private:
    struct Eintrag {
        core::Message m;
        std::uint64_t seq = 0;
    };
    struct Grab {
        std::string folder;
        std::string id;
        std::uint64_t seq = 0;
    };
    using Haken = std::function<void(const std::vector<core::Mutation>&)>;

    struct Plan {
        enum class Art { Fehler, Verlieren, Antwort };
        Art art;
        core::BackendError fehler;
        std::vector<core::MutationOutcome> antwort;
        int mal = 1;
    };

    // Counts the call, runs the hook and the delay, and takes the next plan.
    std::optional<Plan> beginnen(Op op, const std::vector<core::Mutation>& mutations) {
        std::shared_ptr<Haken> haken;
        std::chrono::milliseconds warten{0};
        std::optional<Plan> plan;
        {
            std::lock_guard lock(m_);
            ++aufrufe_[op];
            if (auto h = haken_.find(op); h != haken_.end()) haken = h->second;
            if (auto v = verzoegerung_.find(op); v != verzoegerung_.end()) warten = v->second;
            auto& liste = plaene_[op];
            if (!liste.empty()) {
                plan = liste.front();
                if (--liste.front().mal <= 0) liste.pop_front();
            }
        }
        if (haken) (*haken)(mutations);
        if (warten.count() > 0) std::this_thread::sleep_for(warten);
        return plan;
    }

    Eintrag* finden_(const std::string& id) {
        auto w = wo_.find(id);
        if (w == wo_.end()) return nullptr;
        return &inhalt_[w->second][id];
    }

    void ablegen_(core::Message m) {
        auto w = wo_.find(m.id);
        if (w != wo_.end() && w->second != m.folder) {
            inhalt_[w->second].erase(m.id);
            grab_(w->second, m.id);
        }
        const std::string id = m.id;
        const std::string folder = m.folder;
        wo_[id] = folder;
        inhalt_[folder][id] = Eintrag{std::move(m), ++seq_};
    }

    void grab_(const std::string& folder, const std::string& id) {
        graeber_.push_back({folder, id, ++seq_});
    }

    bool entfernen_(const std::string& id, bool melden) {
        auto w = wo_.find(id);
        if (w == wo_.end()) return false;
        if (melden) grab_(w->second, id);
        inhalt_[w->second].erase(id);
        wo_.erase(w);
        return true;
    }

    static std::optional<std::uint64_t> zahl(std::string_view t) {
        if (t.empty()) return std::nullopt;
        std::uint64_t n = 0;
        for (char c : t) {
            if (c < '0' || c > '9') return std::nullopt;
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
        }
        return n;
    }

    core::Change change_(const Eintrag& e) const {
        if (nur_ids_) return core::change::Upsert{e.m.id, std::nullopt};
        return core::change::Upsert{e.m.id, core::Item{e.m}};
    }

    core::SyncBatch seite_(const std::string& folder, const std::optional<std::string>& stand) {
        const std::string kopf = "E" + std::to_string(epoche_) + "/";
        core::SyncBatch seite;
        // A token of this epoch continues; anything else starts a listing.
        if (stand && stand->starts_with(kopf + "S")) {
            if (auto seit = zahl(std::string_view(*stand).substr(kopf.size() + 1)))
                return aenderungen_(folder, *seit, kopf);
        }
        std::uint64_t beginn = seq_;
        std::string nach;
        bool erste = true;
        if (stand && stand->starts_with(kopf + "L")) {
            std::string_view rest = std::string_view(*stand).substr(kopf.size() + 1);
            const auto strich = rest.find('/');
            if (strich != std::string_view::npos) {
                if (auto b = zahl(rest.substr(0, strich))) {
                    beginn = *b;
                    nach = std::string(rest.substr(strich + 1));
                    erste = false;
                }
            }
        }
        seite.reset_baseline = erste;
        std::string letzte;
        const auto& inhalt = inhalt_[folder];
        for (auto it = nach.empty() ? inhalt.begin() : inhalt.upper_bound(nach); it != inhalt.end();
             ++it) {
            if (seite.changes.size() == seitengroesse_) {
                seite.has_more = true;
                break;
            }
            seite.changes.push_back(change_(it->second));
            letzte = it->first;
        }
        seite.new_state = seite.has_more ? kopf + "L" + std::to_string(beginn) + "/" + letzte
                                         : kopf + "S" + std::to_string(beginn);
        return seite;
    }

    core::SyncBatch aenderungen_(const std::string& folder, std::uint64_t seit,
                                 const std::string& kopf) {
        core::SyncBatch seite;
        // Nothing happened anywhere since `seit`: answer at once, as a server
        // does, so that benchmarks of unchanged passes measure our side.
        if (seit >= seq_) {
            seite.new_state = kopf + "S" + std::to_string(seit);
            return seite;
        }
        // Every change of the folder after `seit`, in the order they happened.
        std::map<std::uint64_t, core::Change> folge;
        for (const auto& [id, e] : inhalt_[folder])
            if (e.seq > seit) folge.emplace(e.seq, change_(e));
        for (const auto& g : graeber_)
            if (g.folder == folder && g.seq > seit)
                folge.emplace(g.seq, core::change::Delete{g.id});
        std::uint64_t bis = seit;
        for (auto& [seq, c] : folge) {
            if (seite.changes.size() == seitengroesse_) {
                seite.has_more = true;
                break;
            }
            seite.changes.push_back(std::move(c));
            bis = seq;
        }
        seite.new_state = kopf + "S" + std::to_string(bis);
        return seite;
    }

    static std::string unbekannt(const std::string& id) {
        return id + " ist beim Server nicht (mehr) bekannt.";
    }

    static std::string betreff_aus(const std::vector<std::uint8_t>& roh) {
        const std::string text(roh.begin(), roh.end());
        const auto pos = text.find("Subject: ");
        if (pos == std::string::npos) return {};
        const auto ende = text.find_first_of("\r\n", pos);
        return text.substr(pos + 9, ende == std::string::npos ? std::string::npos : ende - pos - 9);
    }

    const core::Folder* ordner_mit_rolle_(core::FolderRole rolle) const {
        for (const auto& f : ordner_)
            if (f.role == rolle) return &f;
        return nullptr;
    }

    core::MutationOutcome ablage_(const std::vector<std::uint8_t>& roh, core::FolderRole rolle,
                                  std::string_view praefix) {
        const core::Folder* f = ordner_mit_rolle_(rolle);
        if (f == nullptr) return core::outcome::Failed{"Kein passender Ordner", 0};
        core::Message m;
        m.id = std::string(praefix) + std::to_string(++ablagen_);
        m.folder = f->id;
        m.thread = m.id;
        m.subject = betreff_aus(roh);
        m.received_at = 1;
        m.is_read = true;
        const std::string id = m.id;
        ablegen_(std::move(m));
        return core::outcome::Done{id};
    }

    core::MutationOutcome anwenden_(const core::Mutation& mu) {
        using namespace core::mutation;
        angewandt_.push_back(mu);
        if (auto* s = std::get_if<Send>(&mu)) {
            gesendet_.push_back(s->raw_mime);
            return ablage_(s->raw_mime, core::FolderRole::sent, "gesendet-");
        }
        if (auto* d = std::get_if<SaveDraft>(&mu))
            return ablage_(d->raw_mime, core::FolderRole::drafts, "entwurf-");

        const std::string id = std::visit(
            [](const auto& v) -> std::string {
                if constexpr (requires { v.id; })
                    return v.id;
                else
                    return {};
            },
            mu);
        Eintrag* e = finden_(id);
        if (e == nullptr && unbekannte_still_) return core::outcome::Done{};
        if (e == nullptr) return core::outcome::Failed{unbekannt(id), 0, false, false, true};
        core::Message& m = e->m;

        if (auto* v = std::get_if<Move>(&mu)) {
            core::Message neu = m;
            entfernen_(id, true);
            neu.folder = v->to;
            if (!ids_behalten_) neu.id = verschobene_id(id, v->to);
            const std::string neue_id = neu.id;
            ablegen_(std::move(neu));
            if (!neue_ids_melden_) return core::outcome::Done{};
            return core::outcome::Done{neue_id};
        }
        if (std::holds_alternative<Delete>(mu)) {
            entfernen_(id, true);
            return core::outcome::Done{};
        }
        if (auto* r = std::get_if<MarkRead>(&mu)) m.is_read = r->read;
        if (auto* f = std::get_if<Flag>(&mu)) m.is_flagged = f->flagged;
        if (auto* a = std::get_if<MarkAnswered>(&mu)) m.antwort = a->antwort;
        if (auto* k = std::get_if<SetCategories>(&mu)) m.kategorien = k->kategorien;
        e->seq = ++seq_;
        return core::outcome::Done{};
    }

    mutable std::mutex m_;
    std::vector<core::Folder> ordner_;
    // Per folder, ordered by id: the listing's order.
    std::map<std::string, std::map<std::string, Eintrag>> inhalt_;
    std::unordered_map<std::string, std::string> wo_;  // id -> folder
    std::vector<Grab> graeber_;
    std::uint64_t seq_ = 0;
    std::uint64_t epoche_ = 1;
    std::uint64_t ablagen_ = 0;
    std::size_t seitengroesse_ = 100;
    bool nur_ids_ = false;
    bool ids_behalten_ = false;
    bool neue_ids_melden_ = true;
    bool unbekannte_still_ = false;

    std::map<Op, std::deque<Plan>> plaene_;
    std::map<Op, std::chrono::milliseconds> verzoegerung_;
    // Shared, so a hook that keeps state sees it on every call.
    std::map<Op, std::shared_ptr<Haken>> haken_;
    std::shared_ptr<Haken> nach_haken_;
    std::shared_ptr<Wache> wache_;
    std::map<Op, int> aufrufe_;
    std::vector<std::vector<std::string>> abrufe_;
    std::vector<core::Mutation> angewandt_;
    std::vector<std::vector<std::uint8_t>> gesendet_;
};

}  // namespace kelvo::sync::test
