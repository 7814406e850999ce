/*
 * Describes the CSV columns of each kind of record, exports stored records in slices keyed on
 * rowid, and writes an import in one transaction. To export, count_rows gives the total,
 * append_head writes the head line, and append_rows is called again and again with `after`
 * carrying the last rowid it wrote, so each slice resumes where the last one stopped. To import,
 * stored_names maps names to ids, plan_import builds an INSERT and an optional UPDATE from the
 * columns marked imported and present, and RowBinder binds a row's cells to those statements'
 * parameters from ?2 on. The column arrays, the SELECT lists in sql_of and the parameter numbers
 * must stay in step.
 */
#include "db/csv_transfer.hpp"

#include <array>
#include <cstring>

#include "crypto/secret.hpp"
#include "db/csv.hpp"
#include "db/sqlite.hpp"
#include "models/format.hpp"

namespace kestrova::csv {

namespace {

// The array order is the export's column order and matches sql_of's SELECT after the rowid. The
// name comes first because write_import matches rows on text[0]. Columns not marked imported, the
// times, are exported but never read back.
constexpr std::array kProductColumns = {
    Column{"商品名称", "name", false, true, "名称"},
    Column{"分类", "category", false, true},
    Column{"单位", "unit", false, true},
    Column{"进价", "buy_price", true, true},
    Column{"售价", "sell_price", true, true},
    Column{"库存", "stock", true, true},
    Column{"最低库存", "min_stock", true, true},
    Column{"备注", "notes", false, true},
    Column{"创建时间", "created_at"},
    Column{"更新时间", "updated_at"},
};

// Suppliers and customers share one shape.
constexpr std::array kPartyColumns = {
    Column{"名称", "name", false, true},  Column{"联系人", "contact", false, true},
    Column{"电话", "phone", false, true}, Column{"地址", "address", false, true},
    Column{"备注", "notes", false, true}, Column{"创建时间", "created_at"},
};

// None of the movement columns is marked imported, so these kinds can only be exported. Product
// and party names here come from joins, not from the movement row.
constexpr std::array kStockInColumns = {
    Column{"时间", "created_at"},     Column{"商品名称", "product_name"}, Column{"供应商", "supplier_name"},
    Column{"数量", "quantity", true}, Column{"单价", "unit_price", true}, Column{"金额", "total_amount", true},
    Column{"备注", "notes"},
};

constexpr std::array kStockOutColumns = {
    Column{"时间", "created_at"},     Column{"商品名称", "product_name"}, Column{"客户", "customer_name"},
    Column{"数量", "quantity", true}, Column{"单价", "unit_price", true}, Column{"金额", "total_amount", true},
    Column{"备注", "notes"},
};

// The table of a kind, and its export statement: the rowid, then the columns in order.
struct KindSql {
    const char* table;
    const char* select;
};

// Each statement selects the rowid first and then the columns in the order columns(kind) gives. It
// takes ?1 as the last rowid already written and ?2 as the slice size, and walks rowid order so
// that slices neither repeat nor skip rows.
KindSql sql_of(Kind kind) {
    switch (kind) {
        case Kind::Products:
            return {"products",
                    "SELECT rowid, name, category, unit, buy_price, sell_price, stock, min_stock, notes, created_at, "
                    "updated_at FROM products WHERE rowid > ?1 ORDER BY rowid LIMIT ?2"};
        case Kind::Suppliers:
            return {"suppliers",
                    "SELECT rowid, name, contact, phone, address, notes, created_at FROM suppliers "
                    "WHERE rowid > ?1 ORDER BY rowid LIMIT ?2"};
        case Kind::Customers:
            return {"customers",
                    "SELECT rowid, name, contact, phone, address, notes, created_at FROM customers "
                    "WHERE rowid > ?1 ORDER BY rowid LIMIT ?2"};
        case Kind::StockIn:
            // The LEFT JOINs keep movements whose product or party is no longer stored; COALESCE
            // gives a fixed product label or an empty party name for them.
            return {"stock_in",
                    "SELECT si.rowid, si.created_at, COALESCE(p.name, '已删除'), COALESCE(s.name, ''), si.quantity, "
                    "si.unit_price, si.total_amount, si.notes FROM stock_in si\n"
                    "LEFT JOIN products p ON si.product_id = p.id LEFT JOIN suppliers s ON si.supplier_id = s.id\n"
                    "WHERE si.rowid > ?1 ORDER BY si.rowid LIMIT ?2"};
        case Kind::StockOut:
            return {"stock_out",
                    "SELECT so.rowid, so.created_at, COALESCE(p.name, '已删除'), COALESCE(c.name, ''), so.quantity, "
                    "so.unit_price, so.total_amount, so.notes FROM stock_out so\n"
                    "LEFT JOIN products p ON so.product_id = p.id LEFT JOIN customers c ON so.customer_id = c.id\n"
                    "WHERE so.rowid > ?1 ORDER BY so.rowid LIMIT ?2"};
    }
    // Reached only with a value outside the enumeration.
    return {"", ""};
}

}  // namespace

std::optional<Kind> kind_named(std::string_view name) {
    if (name == "products") return Kind::Products;
    if (name == "suppliers") return Kind::Suppliers;
    if (name == "customers") return Kind::Customers;
    if (name == "stock_in") return Kind::StockIn;
    if (name == "stock_out") return Kind::StockOut;
    return std::nullopt;
}

bool importable(Kind kind) {
    return kind == Kind::Products || kind == Kind::Suppliers || kind == Kind::Customers;
}

// Suppliers and customers return the same array, so their CSV files have the same heads.
std::span<const Column> columns(Kind kind) {
    switch (kind) {
        case Kind::Products:
            return kProductColumns;
        case Kind::Suppliers:
        case Kind::Customers:
            return kPartyColumns;
        case Kind::StockIn:
            return kStockInColumns;
        case Kind::StockOut:
            return kStockOutColumns;
    }
    return {};
}

void append_head(Kind kind, std::string& out) {
    bool first = true;
    for (const Column& c : columns(kind)) {
        if (!first) out += ',';
        first = false;
        append_field(out, c.head);
    }
    out += kRecordEnd;
}

std::int64_t count_rows(const Database& db, Kind kind) {
    std::int64_t n = 0;
    db.with_connection([&](sqlite3* conn) {
        // The table name comes from sql_of's fixed strings, so only those names can be joined into
        // this SQL.
        sqlite::Statement s(conn, std::string("SELECT COUNT(*) FROM ") + sql_of(kind).table);
        if (s.step()) n = s.integer(0);
    });
    return n;
}

// Example: with after = 0 and limit = 500, the call writes the 500 lowest rowids and leaves after
// at the rowid of the last one; the next call starts just past it. When no rows remain it returns
// 0 and leaves after unchanged.
std::int64_t append_rows(const Database& db, Kind kind, std::int64_t& after, std::int64_t limit, std::string& out) {
    const auto cols = columns(kind);
    std::int64_t n = 0;
    db.with_connection([&](sqlite3* conn) {
        sqlite::Statement s(conn, sql_of(kind).select);
        s.bind(1, after).bind(2, limit);
        while (s.step()) {
            // after is set on every row, so after the loop it holds the rowid of the last row
            // written.
            after = s.integer(0);
            for (std::size_t i = 0; i < cols.size(); ++i) {
                if (i > 0) out += ',';
                // Columns are offset by one because result column 0 is the rowid.
                const int column = static_cast<int>(i) + 1;
                // Numbers are written unquoted through format_plain_number. Text is first
                // protected against formulas and then quoted by append_field when needed.
                if (cols[i].number)
                    out += format_plain_number(s.real(column));
                else
                    append_field(out, protect_cell(s.text(column)));
            }
            out += kRecordEnd;
            ++n;
        }
    });
    return n;
}

std::unordered_map<std::string, std::string> stored_names(const Database& db, Kind kind) {
    std::unordered_map<std::string, std::string> names;
    db.with_connection([&](sqlite3* conn) {
        // try_emplace keeps the first id stored for a name, and ORDER BY rowid makes that the
        // oldest record, so every repeat of a name maps to it.
        sqlite::Statement s(conn, std::string("SELECT id, name FROM ") + sql_of(kind).table + " ORDER BY rowid");
        while (s.step()) names.try_emplace(s.text(1), s.text(0));
    });
    return names;
}

namespace {

// The statements of an import and the columns bound to their parameters (?2 on; ?1 is
// the id), and the parameter of the stored time that follows them.
struct ImportPlan {
    // The update stays empty when the file marks no changeable column and the kind has no
    // updated_at to set.
    std::string insert, update;  // update: "" when no column of the file may change
    std::vector<int> insert_columns, update_columns;
    // The parameter numbers of the stored time; update_now stays 0 when the update sets no time.
    int insert_now = 0, update_now = 0;
};

// Example: for products with every column present, columns 0 to 7 (name to notes) are imported.
// The INSERT binds the id at ?1, those columns at ?2 to ?9, and the time at ?10 for both
// created_at and updated_at. The UPDATE sets category, unit, buy_price, sell_price, min_stock and
// notes at ?2 to ?7, and updated_at at ?8. For parties, the INSERT uses ?2 to ?6 and the time at
// ?7.
ImportPlan plan_import(Kind kind, const std::vector<bool>& present) {
    const auto cols = columns(kind);
    const std::string table = sql_of(kind).table;
    ImportPlan plan;
    std::string insert = "INSERT INTO " + table + " (id", values = "?1", update;
    for (std::size_t i = 0; i < cols.size(); ++i) {
        if (!cols[i].imported) continue;
        plan.insert_columns.push_back(static_cast<int>(i));
        insert += std::string(", ") + cols[i].field;
        values += ", ?" + std::to_string(plan.insert_columns.size() + 1);
        // The name is the key a row was matched on, and stock changes only through movements, so
        // neither ever enters the UPDATE.
        const bool fixed = std::strcmp(cols[i].field, "name") == 0 || std::strcmp(cols[i].field, "stock") == 0;
        // The INSERT lists every imported column, and RowBinder fills absent ones with defaults.
        // The UPDATE lists only present columns, so absent ones keep their stored values.
        if (!fixed && present[i]) {
            plan.update_columns.push_back(static_cast<int>(i));
            update += (update.empty() ? "" : ", ") + std::string(cols[i].field) + " = ?" +
                      std::to_string(plan.update_columns.size() + 1);
        }
    }
    // The stored times come from the database's clock: created_at (and a product's
    // updated_at) of a new row, a changed product's updated_at.
    plan.insert_now = static_cast<int>(plan.insert_columns.size()) + 2;
    const std::string now = "?" + std::to_string(plan.insert_now);
    insert += kind == Kind::Products ? ", created_at, updated_at" : ", created_at";
    values += kind == Kind::Products ? ", " + now + ", " + now : ", " + now;
    plan.insert = insert + ") VALUES (" + values + ")";
    if (kind == Kind::Products) {
        plan.update_now = static_cast<int>(plan.update_columns.size()) + 2;
        // A product's UPDATE always sets updated_at, so it is never empty. A party file with only
        // the name column leaves the update empty, and its stored rows are then skipped.
        update += std::string(update.empty() ? "" : ", ") + "updated_at = ?" + std::to_string(plan.update_now);
    }
    plan.update = update.empty() ? std::string() : "UPDATE " + table + " SET " + update + " WHERE id = ?1";
    return plan;
}

// Binds one row's cells to an import statement.
class RowBinder {
public:
    RowBinder(Kind kind, const std::vector<bool>& present, const std::string& default_unit)
        : cols_(columns(kind)), present_(present), default_unit_(default_unit) {}

    // bound_columns[k] is an index into columns(kind), and it goes to parameter k + 2 because ?1
    // is the id.
    void bind(sqlite::Statement& s, const std::vector<int>& bound_columns, const ImportRow& row) const {
        for (std::size_t k = 0; k < bound_columns.size(); ++k)
            bind_value(s, static_cast<int>(k) + 2, bound_columns[k], row);
    }

private:
    void bind_value(sqlite::Statement& s, int index, int column, const ImportRow& row) const {
        const Column& c = cols_[static_cast<std::size_t>(column)];
        // An absent number column binds 0, and an absent text column binds empty text, except the
        // unit, which binds default_unit_. A present column is read from row.number or row.text at
        // the same index as its column.
        if (c.number)
            s.bind(index, present_[column] ? row.number[column] : 0.0);
        else if (present_[column])
            s.bind(index, row.text[column]);
        else
            s.bind(index, std::strcmp(c.field, "unit") == 0 ? default_unit_ : std::string());
    }

    std::span<const Column> cols_;
    // These are references to write_import's arguments, so the binder must not outlive them.
    const std::vector<bool>& present_;
    const std::string& default_unit_;
};

}  // namespace

ImportCounts write_import(Database& db, Kind kind, const std::vector<bool>& present, const std::vector<ImportRow>& rows,
                          bool update_existing, const std::string& default_unit) {
    const ImportPlan plan = plan_import(kind, present);
    const RowBinder binder(kind, present, default_unit);
    // names is read before the transaction and then extended with each inserted row. A name
    // repeated later in the same file is then treated as stored: it is updated or skipped, never
    // inserted twice.
    auto names = stored_names(db, kind);
    // One time is taken for the whole import, so every row written by it shares the same
    // created_at or updated_at.
    const std::string now = db.now_text();
    ImportCounts counts;
    db.with_connection([&](sqlite3* conn) {
        sqlite::Transaction tx(conn);
        sqlite::Statement add(conn, plan.insert);
        std::optional<sqlite::Statement> change;
        if (!plan.update.empty()) change.emplace(conn, plan.update);
        for (const ImportRow& row : rows) {
            const std::string& name = row.text[0];
            const auto found = names.find(name);
            // The row is skipped when updating was not asked for, or when the plan has no update
            // statement. Example: three rows, one name already stored, update_existing false: two
            // are inserted and one is skipped.
            if (found != names.end() && (!update_existing || !change)) {
                ++counts.skipped;
            } else if (found != names.end()) {
                // Each reuse of the prepared statement is reset before rebinding; parameters a row
                // does not rebind are not left over, since every row binds the same list.
                change->reset();
                change->bind(1, found->second);
                binder.bind(*change, plan.update_columns, row);
                if (plan.update_now != 0) change->bind(plan.update_now, now);
                change->execute();
                ++counts.updated;
            } else {
                // A new record gets a fresh random id; the name-to-id map decides insert versus
                // update, never the id.
                const std::string id = new_uuid_v4();
                add.reset();
                add.bind(1, id);
                binder.bind(add, plan.insert_columns, row);
                add.bind(plan.insert_now, now);
                add.execute();
                names.emplace(name, id);
                ++counts.inserted;
            }
        }
        // A throw from any row leaves the transaction uncommitted, so none of the import is kept.
        tx.commit();
    });
    return counts;
}

}  // namespace kestrova::csv
