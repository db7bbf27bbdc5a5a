/*
 * Answers one JSON-RPC request by its method name and packs the outcome into an HTTP answer.
 * Errors go out with status 200 as well; the client tells them apart by the `error` member, or by
 * `isError` when a tool itself failed. Ping and faulty parameters are answered within the call,
 * while tools/list and tools/call pass `fertig` into callbacks of the tool source and answer from
 * there. A tool call takes two steps: the listing decides whether the name is offered, then the
 * call runs.
 */
#include "mcp/methoden.hpp"

namespace kelvo::mcp {
namespace {

HttpAntwort text_antwort(std::string koerper) {
    HttpAntwort a;
    a.status = 200;
    a.inhaltstyp = "application/json";
    a.koerper = std::move(koerper);
    return a;
}

HttpAntwort json_antwort(const nlohmann::json& wert) { return text_antwort(mcp_json_text(wert)); }

// A failed tool is still a JSON-RPC result: its error text becomes the content and `isError` is
// true. A returned value is written as JSON text inside the text field, so {"a":1} arrives as a
// string to be parsed again.
nlohmann::json werkzeugergebnis(const Werkzeugquelle::Ergebnis& e) {
    std::string text = e ? mcp_json_text(*e) : e.error();
    return {{"content", nlohmann::json::array({{{"type", "text"}, {"text", std::move(text)}}})},
            {"isError", !e.has_value()}};
}

// The first descriptor whose `name` is exactly `name`.
bool angeboten(const nlohmann::json& liste, const std::string& name) {
    if (!liste.is_array()) return false;
    for (const auto& d : liste) {
        if (!d.is_object()) continue;
        auto n = d.find("name");
        if (n != d.end() && n->is_string() && n->get_ref<const std::string&>() == name) return true;
    }
    return false;
}

}  // namespace

HttpAntwort mcp_jsonrpc_result(const nlohmann::json& id, nlohmann::json ergebnis) {
    return json_antwort({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(ergebnis)}});
}

HttpAntwort mcp_jsonrpc_error(const nlohmann::json& id, std::int32_t code,
                              std::string_view meldung) {
    return json_antwort({{"jsonrpc", "2.0"},
                         {"id", id},
                         {"error", {{"code", code}, {"message", std::string(meldung)}}}});
}

void mcp_methode_ausfuehren(const std::string& methode, const nlohmann::json& id,
                            const nlohmann::json& params,
                            const std::shared_ptr<McpServerState>& zustand, Antworten fertig,
                            std::shared_ptr<Abbruchsignal> ende) {
    if (methode == "ping") return fertig(mcp_jsonrpc_result(id, nlohmann::json::object()));
    if (methode == "tools/list") {
        // The key's presence is enough: a null cursor is refused too.
        if (params.contains("cursor"))
            return fertig(mcp_jsonrpc_error(id, -32602, "Dieser Katalog verwendet keinen Cursor."));
        // The source may answer after this function has returned, so `id` is copied and `zustand`
        // is held by the callback.
        return zustand->werkzeugquelle->auflisten(
            [id, zustand, fertig = std::move(fertig)](Werkzeugquelle::Liste liste) {
                if (!liste) return fertig(mcp_jsonrpc_error(id, -32603, liste.error()));
                // The catalogue's text is written once, not per request: the
                // answer is that text inside the envelope, in the key order
                // `json_antwort` writes.
                const auto text = zustand->katalogtext(*liste);
                // With id 7 this gives {"id":7,"jsonrpc":"2.0","result":{"tools":[...]}}; the 2
                // added in `reserve` is for the two closing braces.
                std::string k =
                    R"({"id":)" + mcp_json_text(id) + R"(,"jsonrpc":"2.0","result":{"tools":)";
                k.reserve(k.size() + text->size() + 2);
                k += *text;
                k += "}}";
                fertig(text_antwort(std::move(k)));
            });
    }
    if (methode == "tools/call") {
        auto name = params.find("name");
        if (name == params.end() || !name->is_string())
            return fertig(mcp_jsonrpc_error(id, -32602, "Werkzeugname fehlt."));
        // Missing arguments become an empty object, but an explicit null is refused because it is
        // not an object.
        nlohmann::json argumente = nlohmann::json::object();
        if (auto a = params.find("arguments"); a != params.end()) {
            if (!a->is_object())
                return fertig(mcp_jsonrpc_error(id, -32602, "arguments muss ein Objekt sein."));
            argumente = *a;
        }
        // The listing is asked anew, so a tool is callable exactly while the
        // current settings offer it.
        auto quelle = zustand->werkzeugquelle;
        // Name and arguments are copies, because `params` is a reference that may be gone when the
        // listing arrives. The callback moves its captures on, so it can serve one listing only.
        return quelle->auflisten([id, quelle, name = name->get<std::string>(),
                                  argumente = std::move(argumente), fertig = std::move(fertig),
                                  ende = std::move(ende)](Werkzeugquelle::Liste liste) mutable {
            if (!liste) return fertig(mcp_jsonrpc_error(id, -32603, liste.error()));
            if (!angeboten(**liste, name))
                return fertig(
                    mcp_jsonrpc_error(id, -32602, "Werkzeug nicht freigegeben oder unbekannt."));
            // A caller without an abort signal gets a fresh one here, so the source is handed a
            // non-null pointer either way.
            quelle->aufrufen(
                std::move(name), std::move(argumente),
                [id, fertig = std::move(fertig)](Werkzeugquelle::Ergebnis e) {
                    fertig(mcp_jsonrpc_result(id, werkzeugergebnis(e)));
                },
                ende ? std::move(ende) : std::make_shared<Abbruchsignal>());
        });
    }
    fertig(mcp_jsonrpc_error(id, -32601, "Methode nicht unterstützt."));
}

}  // namespace kelvo::mcp
