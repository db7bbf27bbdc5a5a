/*
 * Hands both JSON forms to `core::json`; the text form keeps what `puffer` already holds.
 */
#include "app/mail/mailansicht.hpp"

namespace kelvo::app {

nlohmann::json mailansicht_json_wert(const MailDto& mail) { return core::json::to_value(mail); }

void mailansicht_json_text(const MailDto& mail, std::string& puffer) {
    core::json::write(puffer, mail);
}

}  // namespace kelvo::app
