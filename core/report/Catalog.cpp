#include "core/report/Catalog.hpp"

namespace hvl {

Catalog Catalog::fromData(std::string_view data) {
    std::string readerError;
    std::optional<json::Value> doc = json::parseDocument(data, &readerError);
    // The reader's own message passes on unchanged.
    if (!doc) throw CatalogError(CatalogError::Kind::notJSON, readerError);

    const json::Value* macos = doc->is_object() ? json::member(*doc, "macos") : nullptr;
    bool shapeOK = macos != nullptr && macos->is_array();
    if (shapeOK) {
        for (const json::Value& item : *macos) {
            if (!item.is_object()) {
                shapeOK = false;
                break;
            }
        }
    }
    if (!shapeOK) throw CatalogError(CatalogError::Kind::corrupt, "catalog.json is not in the expected format");

    Catalog catalog;
    catalog.macos.assign(macos->begin(), macos->end());

    if (const json::Value* ids = json::member(*doc, "model_identifiers"); ids != nullptr && ids->is_object()) {
        bool allObjects = true;
        for (const auto& [key, value] : ids->items()) {
            if (!value.is_object()) {
                allObjects = false;
                break;
            }
        }
        if (allObjects) {
            for (const auto& [key, value] : ids->items()) catalog.modelIdentifiers.emplace(key, value);
        }
    }
    catalog.checked = json::getString(*doc, "checked").value_or("");
    return catalog;
}

}  // namespace hvl
