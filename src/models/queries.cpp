/*
 * Writes the paged list results as JSON: a count of matching records, then the rows. Each row goes
 * through the plain record writer or, when the query asked for retired products or reversals, the
 * listed writer that adds that state. Movement pages also carry the sums.
 */
#include "models/queries.hpp"

#include "models/format.hpp"
#include "models/reversal_models.hpp"

namespace kestrova {

namespace {

// Product and party pages share this {"total","rows"} shape; json_array puts the commas between
// rows.
template <class T, class Write>
void write_page(std::string& out, std::int64_t total, const std::vector<T>& rows, Write write) {
    out += "{\"total\":";
    out += std::to_string(total);
    out += ",\"rows\":";
    out += json_array(rows, write);
    out += '}';
}

}  // namespace

void write_json(std::string& out, const ProductPage& page) {
    write_page(out, page.total, page.rows, [&page](std::string& o, const Product& p) {
        // The choice is per page, so either every row carries `retired` or none does.
        page.with_retired ? write_listed_json(o, p) : write_json(o, p);
    });
}

void write_json(std::string& out, PartyKind kind, const PartyPage& page) {
    write_page(out, page.total, page.rows, [kind](std::string& o, const Party& p) { write_json(o, kind, p); });
}

// Written by hand because extra keys sit between total and rows; append_json_number throws for a
// non-finite sum.
void write_json(std::string& out, MovementKind kind, const MovementPage& page) {
    out += "{\"total\":";
    out += std::to_string(page.total);
    out += ",\"total_quantity\":";
    append_json_number(out, page.total_quantity);
    out += ",\"total_amount\":";
    append_json_number(out, page.total_amount);
    if (page.with_reversals) {
        out += ",\"reversed_count\":";
        out += std::to_string(page.reversed_count);
    }
    out += ",\"rows\":";
    out += json_array(page.rows, [kind, &page](std::string& o, const Movement& m) {
        page.with_reversals ? write_listed_json(o, kind, m) : write_json(o, kind, m);
    });
    out += '}';
}

}  // namespace kestrova
