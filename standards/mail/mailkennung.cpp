#include "standards/mail/mailkennung.hpp"

#include <charconv>

#include "core/base64url.hpp"
#include "core/sha256.hpp"
#include "core/text.hpp"
#include "standards/mail/namen.hpp"

namespace kelvo::mail {

namespace {

// The stored form; the UID keys are read as text and checked here.
struct StandJson {
    std::uint32_t validity = 0;
    std::map<std::string, std::vector<std::string>> flags;
    std::string server;
    std::vector<core::Change> pending;

    static constexpr auto json_fields() {
        namespace j = core::json;
        return j::record("Stand", j::field("validity", &StandJson::validity),
                         j::field("flags", &StandJson::flags),
                         j::field("server", &StandJson::server, j::defaulted),
                         j::field("pending", &StandJson::pending, j::defaulted));
    }
};

}  // namespace

std::string mailkennung_als_text(const MailId& id) {
    return core::base64url_kodieren(core::json::to_json(id));
}

core::BackendResult<MailId> mailkennung_lesen(std::string_view text) {
    const auto falsch = [] { return std::unexpected(core::BackendError::other("Ungültige Objektkennung.")); };
    auto bytes = core::base64url_dekodieren(text);
    if (!bytes) return falsch();
    auto id = core::json::from_json<MailId>(*bytes);
    if (!id) return falsch();
    return std::move(*id);
}

MailId mailkennung_bauen(std::string folder, std::uint32_t validity, std::uint32_t uid,
                         std::string server) {
    return MailId{std::move(folder), validity, uid, std::move(server)};
}

std::string server_fingerabdruck(std::string_view konto, const Mailserver& imap) {
    std::string text(konto);
    text.push_back('\0');
    text += core::klein(imap.host);
    text.push_back('\0');
    text += std::to_string(imap.port);
    text.push_back('\0');
    text += imap.benutzer;
    return core::sha256_hex(text);
}

core::json::ReadResult<Stand> stand_lesen(std::string_view text) {
    auto roh = core::json::from_json<StandJson>(text);
    if (!roh) return std::unexpected(roh.error());
    Stand s;
    s.validity = roh->validity;
    s.server = std::move(roh->server);
    s.pending = std::move(roh->pending);
    for (auto& [schluessel, liste] : roh->flags) {
        std::uint32_t uid = 0;
        const char* ende = schluessel.data() + schluessel.size();
        const auto [p, ec] = std::from_chars(schluessel.data(), ende, uid);
        if (schluessel.empty() || ec != std::errc() || p != ende) {
            return std::unexpected(core::json::ReadError{"invalid UID key `" + schluessel + "`", 0, 0});
        }
        s.flags[uid] = std::move(liste);
    }
    return s;
}

std::string stand_als_text(const Stand& stand) {
    std::string aus = "{\"validity\":" + std::to_string(stand.validity) + ",\"flags\":{";
    bool erstes = true;
    for (const auto& [uid, liste] : stand.flags) {
        if (!erstes) aus.push_back(',');
        erstes = false;
        aus += "\"" + std::to_string(uid) + "\":" + core::json::to_json(liste);
    }
    aus += "},\"server\":" + core::json::quote(stand.server) +
           ",\"pending\":" + core::json::to_json(stand.pending) + "}";
    return aus;
}

core::SyncBatch stand_abschliessen(Stand stand, std::vector<core::Change> changes, bool reset) {
    if (changes.size() > aenderungen_je_abgleich) {
        stand.pending.assign(std::make_move_iterator(changes.begin() + aenderungen_je_abgleich),
                             std::make_move_iterator(changes.end()));
        changes.resize(aenderungen_je_abgleich);
    }
    core::SyncBatch batch;
    batch.has_more = !stand.pending.empty();
    batch.new_state = stand_als_text(stand);
    batch.changes = std::move(changes);
    batch.reset_baseline = reset;
    return batch;
}

}  // namespace kelvo::mail
