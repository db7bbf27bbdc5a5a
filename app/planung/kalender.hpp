#pragma once

// The calendars of the planning view: the own Exchange accounts' mailboxes,
// their shared mailboxes and the calendars added by hand, each identified
// by the pair (account, mailbox), with the names cache of resolved names.

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/konten/kontoregister.hpp"
#include "core/json.hpp"
#include "store/store.hpp"

namespace kelvo::app {

// One calendar the user added; stored in this field order.
struct Subscription {
    std::string parent;   // the own EWS account it is reached through
    std::string address;  // the mailbox whose calendar it is
    std::string name;

    friend bool operator==(const Subscription&, const Subscription&) = default;
    static constexpr auto json_fields() {
        namespace json = core::json;
        using T = Subscription;
        return json::record("Subscription", json::field("parent", &T::parent),
                            json::field("address", &T::address), json::field("name", &T::name));
    }
};

// One calendar of the view, built anew on every call.
struct Planungskalender {
    std::string id;
    std::string parent;
    std::string address;
    std::string name;
    bool shared = false;
    bool removable = false;

    friend bool operator==(const Planungskalender&, const Planungskalender&) = default;
    // Keys in byte order, as every object the planning tools build.
    static constexpr auto json_fields() {
        namespace json = core::json;
        using T = Planungskalender;
        return json::record(
            "Planungskalender", json::field("address", &T::address), json::field("id", &T::id),
            json::field("name", &T::name), json::field("parent", &T::parent),
            json::field("removable", &T::removable), json::field("shared", &T::shared));
    }
};

// '[' parent ',' address ']' as compact JSON: the id, compared byte for byte.
[[nodiscard]] std::string planungskalender_id(std::string_view parent, std::string_view address);
[[nodiscard]] Planungskalender planungskalender_bilden(const Subscription& s, bool removable);
[[nodiscard]] nlohmann::json planungskalender_json(const Planungskalender& k);

// A display name without blanks and quotes around it, "Family, First" turned around; none for
// an empty text or an address.
[[nodiscard]] std::optional<std::string> planungsname_bereinigen(std::string_view text);

// The required text argument `key`: a string that is not blank, returned untrimmed.
[[nodiscard]] std::expected<std::string, std::string> pflichtfeld_text(
    const nlohmann::json& argumente, std::string_view key);

// The added calendars, in the order added; none stored is the empty list.
[[nodiscard]] std::expected<std::vector<Subscription>, std::string> planning_abonnements_laden(
    store::Store& db);
[[nodiscard]] std::string planning_abonnements_text(const std::vector<Subscription>& liste);
// The names cache; a missing or unreadable value is the empty map.
[[nodiscard]] std::expected<std::map<std::string, std::string>, std::string> planning_namen_laden(
    store::Store& db);
[[nodiscard]] std::expected<void, std::string> planning_name_merken(store::Store& db,
                                                                    std::string_view kalender_id,
                                                                    std::string_view name);

// The accounts: the other accounts in id order, then the remembered main mailbox.
[[nodiscard]] std::expected<std::vector<GemerktesPostfach>, std::string> planning_konten_laden(
    const std::filesystem::path& datenordner);
[[nodiscard]] std::expected<std::vector<GemerktesPostfach>, std::string> planning_konten_laden(
    store::Store& db);

[[nodiscard]] std::expected<std::vector<Planungskalender>, std::string> planning_kalender_laden(
    const std::filesystem::path& datenordner);
[[nodiscard]] std::expected<std::vector<Planungskalender>, std::string> planning_kalender_laden(
    store::Store& db);
[[nodiscard]] const Planungskalender* planning_kalender_nach_id(
    const std::vector<Planungskalender>& liste, std::string_view id);

// {"calendars": [...]}: the body of planning.list_calendars.
[[nodiscard]] std::expected<nlohmann::json, std::string> planning_kalender_auflisten(
    const std::filesystem::path& datenordner);
// The same with "coverage" and "liveChecked", for the workspace tools.
[[nodiscard]] std::expected<nlohmann::json, std::string> planning_kalender_fuer_arbeitsbereich(
    const std::filesystem::path& datenordner);

}  // namespace kelvo::app
