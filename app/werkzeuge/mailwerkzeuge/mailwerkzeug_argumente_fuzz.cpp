// A model's arguments for the mail tools: the first line names the tool, the rest is the JSON
// value. The administration tools run on an in-memory store; the merge, the rule lookup and
// the preview comparison of the provider tools run on their own.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/werkzeuge/mailwerkzeuge/mailwerkzeuge.hpp"
#include "core/json.hpp"
#include "core/json_schema.hpp"
#include "store/store.hpp"

using namespace kelvo;

namespace {

store::Store& speicher() {
    static store::Store s = [] {
        auto o = store::store_open_in_memory();
        if (!o) std::abort();
        (void)o->db().stapel(
            "INSERT INTO accounts VALUES ('a', 'A', 'a@x.de', 'graph'); INSERT INTO meta VALUES "
            "('ms_konto', 'a'); INSERT INTO folders (id, account, name, role, total, unread) "
            "VALUES ('INBOX', 'a', 'Eingang', 'inbox', 0, 0), ('Entwuerfe', 'a', 'E', "
            "'drafts', 0, 0)");
        return std::move(*o);
    }();
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto zeile = text.find('\n');
    if (zeile == std::string_view::npos) return 0;
    const std::string name(text.substr(0, zeile));
    auto argumente = nlohmann::json::parse(text.substr(zeile + 1), nullptr, false);
    // The argument check on the tool-call road refuses deeper values before any tool runs.
    if (argumente.is_discarded() ||
        core::json_schema::tiefer_als(argumente, core::json_schema::max_tiefe))
        return 0;
    static app::Betrieb betrieb;
    (void)app::werkzeugruf::verwaltungswerkzeug_ausfuehren(betrieb, app::Aufrufer{}, speicher(),
                                                           name, argumente, 1);
    (void)app::werkzeugruf::list_page_ordner_normalisieren(name, argumente);
    (void)app::werkzeugruf::abwesenheit_argumente_lesen(
        app::AbwesenheitDto{"geplant", 1, 2, "i", "a", "alle"}, argumente);
    core::Posteingangsregel r{"r1", "N", true, {"a@b.de"}, "INBOX", {}};
    const auto gefunden = app::werkzeugruf::regel_nach_id_finden({r}, argumente);
    if (argumente.is_object() && argumente.contains("_kelvoPreviousRule"))
        (void)kelvo::core::json::gleich(app::werkzeugruf::regel_als_json(r),
                                        argumente["_kelvoPreviousRule"]);
    (void)gefunden;
    return 0;
}
