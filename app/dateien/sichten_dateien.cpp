/*
 * Turns a file view into one JSON value, tagged by `art`.
 */
#include "app/dateien/sichten_dateien.hpp"

#include <utility>

namespace kelvo::app {

nlohmann::json dateiansicht_als_json(DateiansichtDto ansicht) { return json::to_value(ansicht); }

}  // namespace kelvo::app
