/*
 * Builds the export JSON text incrementally. add_product appends one indented object per product
 * to products_, with members written in byte order of their keys. finish wraps the collected text
 * with exported_at and a fixed version member, then empties the buffer.
 */
#include "models/export.hpp"

#include <utility>

#include "util/text.hpp"

namespace kestrova {

void ExportDocument::add_product(const Product& p) {
    std::string& out = products_;
    // Writes the separator and the quoted key, then returns the buffer so the value writer appends
    // directly after them. Only the first member has no leading comma.
    auto member = [&out](const char* key, bool first) -> std::string& {
        out += first ? "\n      \"" : ",\n      \"";
        out += key;
        out += "\": ";
        return out;
    };
    // Only the first product opens without a comma.
    out += out.empty() ? "\n    {" : ",\n    {";
    append_json_number(member("buy_price", true), p.buy_price);
    append_json_string(member("category", false), p.category);
    append_json_string(member("created_at", false), p.created_at);
    append_json_string(member("id", false), p.id);
    append_json_number(member("min_stock", false), p.min_stock);
    append_json_string(member("name", false), p.name);
    append_json_string(member("notes", false), p.notes);
    append_json_number(member("sell_price", false), p.sell_price);
    append_json_number(member("stock", false), p.stock);
    append_json_string(member("unit", false), p.unit);
    append_json_string(member("updated_at", false), p.updated_at);
    out += "\n    }";
}

std::string ExportDocument::finish(std::string_view exported_at) {
    const std::string products = std::exchange(products_, {});
    std::string out = "{\n  \"exported_at\": ";
    append_json_string(out, exported_at);
    out += ",\n  \"products\": ";
    out += products.empty() ? "[]" : "[" + products + "\n  ]";
    out += ",\n  \"version\": \"1.0.0\"\n}";
    return out;
}

}  // namespace kestrova
