// Database: owner of the single SQLite connection and of every SQL statement.
// Every operation takes the connection lock for itself and releases it on every
// path; failures are thrown as AppError::Database carrying SQLite's message.
// Operations that change the file are non-const; the times written into rows are
// read from the database's clock (set_clock), never from SQLite's own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/models.hpp"
#include "models/queries.hpp"
#include "models/report_models.hpp"
#include "models/reversal_models.hpp"
#include "util/clock.hpp"

struct sqlite3;

namespace kestrova {

struct MovementNames {
    std::string product_name;  // "" when no product has the id
    std::string party_name;    // "" when no supplier/customer has the id, or for ""
    std::string created_at;    // the movement's stored time
};

struct MasterKeyInfo {
    std::string salt;
    std::string verifier;
    std::string encrypted_data_key;
};

class Database {
public:
    // Opens (creating when missing) the database file at `path`, switches it to WAL,
    // turns foreign keys on and runs the schema batch. The parent directory is
    // created (0700) when missing; the file and its -wal and -shm companions are kept
    // at 0600 (see private_files.hpp). Throws AppError::Database on any failure.
    static Database open(const std::string& path);

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;
    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;
    ~Database();

    // The clock the stored times (created_at, updated_at) are read from; the system
    // clock until set.
    void set_clock(Clock clock);
    // The clock's time in the stored form, for the writers in db/ outside this class.
    std::string now_text() const;

    // Products
    // Returns the stored created_at (also the updated_at).
    std::string insert_product(const std::string& id, const CreateProductRequest& p);
    // Returns SQLite's changed-row count.
    std::int64_t update_product(const UpdateProductRequest& p);
    void delete_product(const std::string& id);
    std::vector<Product> get_all_products() const;
    // The product with `id`, in get_all_products' form; nullopt when none has it.
    std::optional<Product> get_product(const std::string& id) const;

    // Suppliers and customers
    // Returns the stored created_at.
    std::string insert_party(PartyKind kind, const std::string& id, const CreatePartyRequest& p);
    void update_party(PartyKind kind, const Party& p);
    void delete_party(PartyKind kind, const std::string& id);
    std::vector<Party> get_all_parties(PartyKind kind) const;

    // Master key
    void save_master_key(const std::string& salt, const std::string& verifier, const std::string& encrypted_data_key);
    // Throws AppError::Database("Query returned no rows") without a row.
    MasterKeyInfo get_master_key_info() const;
    bool has_master_password() const;

    // Stock movements. `record_movement` writes the movement row, changes the
    // product's stock by +quantity (In) or -quantity (Out) and looks up the two names,
    // all in one transaction: on any failure nothing is written. A stock that would
    // end below 0 throws AppError::InsufficientStock; a product that does not exist
    // throws AppError::Database ("FOREIGN KEY constraint failed" for In, "Query
    // returned no rows" for Out); a non-finite new stock throws AppError::Serialize.
    MovementNames record_movement(MovementKind kind, const std::string& id, const CreateMovementRequest& r,
                                  double total_amount);
    // The list statement of the direction, newest first; `limit` < 0 means all rows.
    std::vector<Movement> get_all_movements(MovementKind kind, std::int64_t limit = -1) const;

    // Dashboard aggregates
    std::int64_t get_product_count() const;
    std::int64_t get_supplier_count() const;
    std::int64_t get_customer_count() const;
    std::int64_t get_low_stock_count() const;
    double get_total_stock_value() const;

    // Settings
    std::optional<std::string> get_setting(const std::string& key) const;
    void set_setting(const std::string& key, const std::string& value);

    // Export and wipe
    // The export document (models/export.hpp) of every product, exported now.
    std::string export_all_json() const;
    // Deletes every row of every table in one transaction: on failure it throws and
    // nothing is deleted. The freed pages are overwritten as they are freed; then the
    // file is compacted (VACUUM) and the write-ahead log truncated, both best effort.
    void wipe_all_data();

    // Sales reports (the SQL is in db/report_queries.*; costs come from the cost
    // ledger, db/cost_ledger.*).
    std::vector<PeriodTotals> get_period_totals(const std::vector<UtcRange>& ranges) const;
    TopProducts get_top_products(const UtcRange& range, std::int64_t limit) const;
    std::vector<SlowMover> get_slow_movers(const UtcRange& range) const;
    // Paged list queries (db/queries.cpp): the records that pass the filter, in the
    // list's order with ties in a fixed order, so that consecutive windows neither
    // overlap nor skip. Throw AppError::InvalidQuery for an unknown sort key, an
    // offset below 0, a limit outside 0..1000 or a time not in the stored form.
    ProductPage query_products(const ProductQuery& q) const;
    PartyPage query_parties(PartyKind kind, const PartyQuery& q) const;
    MovementPage query_movements(MovementKind kind, const MovementQuery& q) const;

    // Corrections and retired products (db/reversals.cpp). `reverse_movement`, in one
    // transaction: refuses an unknown movement (AppError::NotFound), one already
    // reversed (AppError::Reversal) and a stock that would end below 0
    // (AppError::InsufficientStock); else stores the reversal `id` with `reason` and
    // `now`, applies the opposite stock change and books it in the cost ledger. The
    // movement's own row never changes.
    Reversal reverse_movement(MovementKind kind, const std::string& id, const ReversalRequest& r,
                              const std::string& now);
    // Every reversal, newest first.
    std::vector<Reversal> get_reversals() const;
    // Returns SQLite's changed-row count: 0 for an unknown product.
    std::int64_t set_product_retired(const RetirementRequest& r);

    // For tests and tools: run a batch of SQL statements under the lock.
    void execute_batch(const std::string& sql);

    // For the backup, restore and CSV code in db/: runs `work` on the connection while
    // holding the lock. `work` must leave no transaction open. The const form is for
    // work that only reads.
    void with_connection(const std::function<void(sqlite3*)>& work);
    void with_connection(const std::function<void(sqlite3*)>& work) const;
    // Creates whatever tables and indexes are missing and brings the cost ledger in step
    // with the stored history, as open() does; also for a file whose content was just
    // replaced under the open connection.
    void apply_schema();

private:
    struct Impl;
    explicit Database(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace kestrova
