// The paged list queries: what the page asks for and the page of records it gets.
// Decoding requires every key with its JSON type, like the other records; the
// ranges of the values are checked by the queries themselves (AppError::InvalidQuery).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "models/models.hpp"

namespace kestrova {

struct ProductQuery {
    std::string text;  // lower-cased substring of name or category; "" for all
    std::string sort;  // updated_at, name, category, stock, buy_price or sell_price
    bool desc = true;
    std::int64_t offset = 0, limit = 0;
    bool low_stock_only = false;  // min_stock > 0 and stock <= min_stock
    // Optional key: also list retired products, and write `retired` in every row.
    bool show_retired = false;
};

struct PartyQuery {
    std::string text;  // lower-cased substring of name or contact; "" for all
    std::int64_t offset = 0, limit = 0;
};

struct MovementQuery {
    std::string text;        // lower-cased substring of product name, party name or notes
    std::string product_id;  // "" for every product
    std::string from, to;    // "%Y-%m-%d %H:%M:%S" UTC, from inclusive, to exclusive; "" for open
    std::int64_t offset = 0, limit = 0;
    // Optional key: write each row's `reversal` and the page's `reversed_count`.
    bool with_reversals = false;
};

// `total` counts every record that passes the filter; `rows` is the asked window.
struct ProductPage {
    std::int64_t total = 0;
    std::vector<Product> rows;
    bool with_retired = false;  // the query's show_retired
};

struct PartyPage {
    std::int64_t total = 0;
    std::vector<Party> rows;
};

// `total` counts reversed movements too (they are listed, marked); the sums leave
// them out, as does `reversed_count` counting them.
struct MovementPage {
    std::int64_t total = 0;
    double total_quantity = 0, total_amount = 0;  // sums over the records not reversed
    std::vector<Movement> rows;
    bool with_reversals = false;      // the query's with_reversals
    std::int64_t reversed_count = 0;  // how many of `total` are reversed
};

ProductQuery decode_product_query(const Json& v);
PartyQuery decode_party_query(const Json& v);
MovementQuery decode_movement_query(const Json& v);

// {"total": N, "rows": [...]} with the records written as the list commands write them.
void write_json(std::string& out, const ProductPage& page);
void write_json(std::string& out, PartyKind kind, const PartyPage& page);
// {"total", "total_quantity", "total_amount", "rows"}, and "reversed_count" after
// "total_amount" when the query asked for the reversals.
void write_json(std::string& out, MovementKind kind, const MovementPage& page);

}  // namespace kestrova
