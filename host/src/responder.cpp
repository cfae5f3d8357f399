/*
 * Sends both outcomes of a command call through complete(), where an atomic exchange lets the
 * first attempt run the completion and turns away the rest.
 */
#include "responder.h"

namespace zezo {

bool Responder::resolve(const nlohmann::ordered_json& value) {
    return complete(true, value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
}

bool Responder::reject(std::string error) { return complete(false, std::move(error)); }

bool Responder::complete(bool resolved, std::string payload) {
    if (completed_.exchange(true)) return false;
    completion_(resolved, std::move(payload));
    return true;
}

}  // namespace zezo
