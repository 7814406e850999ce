// The CSV forms of the records: which columns each kind has, the statements that read
// them out a slice at a time, and the one transaction that writes an import.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "db/database.hpp"

namespace kestrova::csv {

enum class Kind { Products, Suppliers, Customers, StockIn, StockOut };

// "products", "suppliers", "customers", "stock_in" or "stock_out".
std::optional<Kind> kind_named(std::string_view name);
// Products, suppliers and customers can be imported; the movements only exported.
bool importable(Kind kind);

struct Column {
    const char* head;   // the Chinese column head the export writes
    const char* field;  // the record's field name, also accepted as a head
    bool number = false;
    bool imported = false;        // read by the import (created_at and names of others are not)
    const char* alias = nullptr;  // one more accepted head
};

std::span<const Column> columns(Kind kind);

// Appends the head line.
void append_head(Kind kind, std::string& out);
std::int64_t count_rows(const Database& db, Kind kind);
// Appends up to `limit` records stored after `after` (a rowid, 0 at first) as CSV lines
// and advances `after` past them. Returns how many were appended.
std::int64_t append_rows(const Database& db, Kind kind, std::int64_t& after, std::int64_t limit, std::string& out);

// One valid import row: `text[i]` / `number[i]` hold the value of columns(kind)[i]
// (text for text columns, number for number columns).
struct ImportRow {
    std::vector<std::string> text;
    std::vector<double> number;
};

struct ImportCounts {
    std::int64_t inserted = 0, updated = 0, skipped = 0;
};

// Name → id of the stored records of `kind` (the oldest record of a repeated name).
std::unordered_map<std::string, std::string> stored_names(const Database& db, Kind kind);

// Writes `rows` in one transaction: a row whose name is stored (or came earlier in
// `rows`) updates that record's columns marked in `present` (never the name, nor a
// product's stock, which only movements change) when `update_existing`, else is
// skipped; any other row is inserted, absent columns taking "" / 0 / `default_unit`.
// On failure nothing is written.
ImportCounts write_import(Database& db, Kind kind, const std::vector<bool>& present, const std::vector<ImportRow>& rows,
                          bool update_existing, const std::string& default_unit);

}  // namespace kestrova::csv
