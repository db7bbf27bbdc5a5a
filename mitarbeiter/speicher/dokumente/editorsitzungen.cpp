/*
 * Records which conversation and document an editor session belongs to, with a single INSERT on
 * the caller's connection; a store error is passed on as the module's own error type.
 */
#include "mitarbeiter/speicher/dokumente/editorsitzungen.hpp"

namespace kelvo::mitarbeiter {

Ergebnis<void> editorsitzung_eintragen(store::Verbindung& v, std::string_view sitzung,
                                       std::int64_t gespraech, std::int64_t dokument,
                                       std::int64_t zeit) {
    if (auto r = v.ausfuehren(
            "INSERT INTO agent_editor_sessions(session,conversation,document_id,created_at) "
            "VALUES(?,?,?,?)",
            sitzung, gespraech, dokument, zeit);
        !r)
        return std::unexpected(r.error());
    return {};
}

}  // namespace kelvo::mitarbeiter
