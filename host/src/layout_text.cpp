/*
 * Turns a Layout into JSON through one builder, so the pad's text, the export and the page's
 * object can differ only in app names and text form.
 */
#include "layout_text.h"

namespace zezo {

namespace {

nlohmann::ordered_json layers(const Layout& layout, bool with_app_names) {
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    for (int layer = 0; layer < layer_count; ++layer) {
        // This reference is used only until the next layer is added, which may move the earlier
        // ones in memory.
        auto& keys = document[std::to_string(layer)] = nlohmann::ordered_json::object();
        for (int key = 0; key < key_count; ++key) {
            const auto& entry = layout[layer][key];
            auto& written = keys[std::to_string(key)];
            written["type"] = entry.type;
            // A text becomes a JSON string, a combo's names an array.
            std::visit([&](const auto& value) { written["value"] = value; }, entry.value);
            if (with_app_names) written["appName"] = entry.app_name;
        }
    }
    return document;
}

}  // namespace

std::string payload_text(const Layout& layout) { return layers(layout, false).dump(2); }

std::string export_text(const Layout& layout) { return layers(layout, true).dump(2) + "\n"; }

nlohmann::ordered_json layout_json(const Layout& layout) { return layers(layout, true); }

}  // namespace zezo
