// The records exchanged with the page. Serialization keeps the declared key order;
// decoding requires every listed key with its JSON type and ignores unknown keys.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

namespace kestrova {

using Json = nlohmann::json;

// Raised when a JSON value does not have the shape of the record asked for. The
// message names the offending key, e.g. "missing field `notes`".
class DecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Quantities, prices, stock and thresholds lie within ±kMaxMagnitude: every sum and
// product of two of them stays finite and exact enough for a shop's books.
inline constexpr double kMaxMagnitude = 1e15;

// True when `value` is finite and within ±kMaxMagnitude.
inline bool within_bounds(double value) {
    return value >= -kMaxMagnitude && value <= kMaxMagnitude;  // false for NaN
}

struct Product {
    std::string id, name, category, unit;
    double buy_price = 0, sell_price = 0, stock = 0, min_stock = 0;
    std::string notes, created_at, updated_at;
    bool retired = false;  // 停用; written only by the list query that asks for it
};

struct CreateProductRequest {
    std::string name, category, unit;
    double buy_price = 0, sell_price = 0, stock = 0, min_stock = 0;
    std::string notes;
};

struct UpdateProductRequest {
    std::string id, name, category, unit;
    double buy_price = 0, sell_price = 0, min_stock = 0;
    std::string notes;
};

// Suppliers and customers share one shape and one set of statements.
enum class PartyKind { Supplier, Customer };

struct Party {  // `Supplier` or `Customer`
    std::string id, name, contact, phone, address, notes, created_at;
};

struct CreatePartyRequest {  // `CreateSupplierRequest` or `CreateCustomerRequest`
    std::string name, contact, phone, address, notes;
};

// Stock-in (purchase) and stock-out (sale) share one shape; the party is the
// supplier of a stock-in and the customer of a stock-out.
enum class MovementKind { In, Out };

struct CreateMovementRequest {  // `CreateStockInRequest` or `CreateStockOutRequest`
    std::string product_id, party_id;
    double quantity = 0, unit_price = 0;
    std::string notes;
};

struct Movement {  // `StockIn` or `StockOut`
    std::string id, product_id, product_name, party_id, party_name;
    double quantity = 0, unit_price = 0, total_amount = 0;
    std::string notes, created_at;
    // The reversal of this movement, when it has one and the query asked for it
    // (reversal_id "" otherwise).
    std::string reversal_id{}, reversal_reason{}, reversed_at{};
};

struct DashboardStats {
    std::int64_t product_count = 0, supplier_count = 0, customer_count = 0;
    double total_stock_value = 0;
    std::int64_t low_stock_count = 0;
    std::vector<Movement> recent_stock_in, recent_stock_out;
};

struct AppSettings {
    std::uint32_t auto_lock_minutes = 5;
    std::string default_unit = "个";
    std::string currency_symbol = "¥";
};

// Append the record as compact JSON text with the keys in declared order. Strings
// are UTF-8 as themselves, escaped only where JSON requires it; integral doubles keep
// ".0". Throw AppError::Serialize for text that is not UTF-8 or a non-finite number.
void write_json(std::string& out, const Product& p);
void write_json(std::string& out, PartyKind kind, const Party& p);
void write_json(std::string& out, MovementKind kind, const Movement& m);
void write_json(std::string& out, const DashboardStats& d);
void write_json(std::string& out, const AppSettings& s);

// A JSON array of records: `write(out, row)` appends one element.
template <class T, class Write>
std::string json_array(const std::vector<T>& rows, Write write) {
    std::string out = "[";
    for (const T& row : rows) {
        if (out.size() > 1) out += ',';
        write(out, row);
    }
    out += ']';
    return out;
}

// Each throws DecodeError when `v` lacks a key or carries a wrong type, and
// AppError::Serialize ("数值超出范围: 字段 `stock` …") for a number that is not
// within_bounds.
CreateProductRequest decode_create_product(const Json& v);
UpdateProductRequest decode_update_product(const Json& v);
CreatePartyRequest decode_create_party(const Json& v);
Party decode_party(const Json& v);
CreateMovementRequest decode_create_movement(MovementKind kind, const Json& v);
AppSettings decode_settings(const Json& v);
std::string decode_string(const Json& v);

// The key naming the party of a movement: "supplier_id" or "customer_id".
const char* party_id_key(MovementKind kind);

}  // namespace kestrova
