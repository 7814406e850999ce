// The records of corrections and retired products: a reversal (冲销) undoes one
// stock movement with an entry of its own, keeping the movement as it was; a retired
// product (停用) keeps its history but leaves the lists that offer products to pick.
#pragma once

#include <string>

#include "models/models.hpp"

namespace kestrova {

// The argument `reversal` of reverse_stock_in / reverse_stock_out.
struct ReversalRequest {
    std::string movement_id;
    std::string reason;  // required: not empty once trimmed
};

// One stored reversal; `created_at` is UTC "YYYY-MM-DD HH:MM:SS".
struct Reversal {
    std::string id;
    MovementKind kind = MovementKind::In;
    std::string movement_id, reason, created_at;
};

// The argument `retirement` of set_product_retired.
struct RetirementRequest {
    std::string id;
    bool retired = false;
};

// "in" or "out", as stored and as the page reads it.
const char* reversal_kind_text(MovementKind kind);

// {"id", "kind", "movement_id", "reason", "created_at"}.
void write_json(std::string& out, const Reversal& r);

// A row of a list query that asked for the state: the product with `retired`, the
// movement with `reversal` (null, or {"id", "reason", "created_at"}).
void write_listed_json(std::string& out, const Product& p);
void write_listed_json(std::string& out, MovementKind kind, const Movement& m);

// Throw DecodeError when a key is missing or of the wrong type.
ReversalRequest decode_reversal_request(const Json& v);
RetirementRequest decode_retirement_request(const Json& v);

}  // namespace kestrova
