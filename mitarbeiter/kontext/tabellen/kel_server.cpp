/*
 * Three statements run in a fixed order on the caller's connection, and the first failure ends the
 * run with its error.
 */
#include "mitarbeiter/kontext/tabellen/kel_server.hpp"

#include <string_view>

#include "core/zeit/zeit.hpp"

namespace kelvo::kontext {

namespace {

template <class... T>
Ergebnis<void> schreiben(store::Verbindung& v, std::string_view sql, const T&... werte) {
    if (auto r = v.ausfuehren(sql, werte...); !r) return kontext::aus_speicher(r.error());
    return {};
}

}  // namespace

Ergebnis<void> kel_wissen_zurueckziehen(store::Verbindung& v, std::int64_t erinnerung) {
    // Must come before the delete below, since its SELECT copies server, owner and knowledge from
    // the rows that delete removes.
    if (auto r = schreiben(v,
                           "INSERT OR IGNORE INTO kel_server_deletions(server,owner,kind,target,"
                           "zeit) SELECT server,owner,'knowledge',knowledge,? FROM "
                           "kel_server_knowledge WHERE erinnerung=?",
                           core::jetzt_ms(), erinnerung);
        !r)
        return r;
    if (auto r = schreiben(v, "DELETE FROM kel_server_knowledge WHERE erinnerung=?", erinnerung);
        !r)
        return r;
    // Not limited to this entry: imports of other entries without a receipt go too.
    return schreiben(v, "DELETE FROM kel_server_imports WHERE receipt IS NULL");
}

}  // namespace kelvo::kontext
