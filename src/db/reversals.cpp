// Reversals (冲销) of stock movements and retired products (停用).
#include "db/cost_ledger.hpp"
#include "db/database_impl.hpp"
#include "models/format.hpp"

namespace kestrova {

using sqlite::Statement;

namespace {

const char* movement_table(MovementKind kind) {
    return kind == MovementKind::In ? "stock_in" : "stock_out";
}

const char* movement_word(MovementKind kind) {
    return kind == MovementKind::In ? "入库记录" : "出库记录";
}

}  // namespace

// Everything runs under the connection mutex in one immediate transaction. Any throw below, from a
// missing movement to a failed insert, makes tx's destruction roll back every change already made
// through db.
Reversal Database::reverse_movement(MovementKind kind, const std::string& id, const ReversalRequest& r,
                                    const std::string& now) {
    std::lock_guard lock(impl_->mutex);
    sqlite3* db = impl_->db();
    sqlite::Transaction tx(db);
    // The table name comes only from movement_table's two fixed strings, which is why it can be
    // spliced into the SQL. The movement is looked up by r.movement_id, while id is the new
    // reversal's own key.
    Statement movement(db, std::string("SELECT product_id, quantity FROM ") + movement_table(kind) + " WHERE id = ?1");
    movement.bind(1, r.movement_id);
    if (!movement.step()) throw AppError::not_found(r.movement_id);
    const std::string product_id = movement.text(0);
    const double quantity = movement.real(1);

    // A movement can be reversed at most once. A second attempt fails with an error that cites the
    // first reversal's time.
    Statement earlier(db, "SELECT created_at FROM reversals WHERE kind = ?1 AND movement_id = ?2");
    earlier.bind(1, reversal_kind_text(kind)).bind(2, r.movement_id);
    if (earlier.step())
        throw AppError::reversal(std::string("该") + movement_word(kind) + "已于 " + earlier.text(0) + " 冲销");

    // A purchase taken back leaves the stock; a sale taken back returns to it.
    update_product_stock(db, product_id, kind == MovementKind::In ? -quantity : quantity, now);
    cost_ledger::record_reversal(db, kind, r.movement_id);
    Reversal reversal{id, kind, r.movement_id, r.reason, now};
    Statement insert(db,
                     "INSERT INTO reversals (id, kind, movement_id, reason, created_at) VALUES (?1, ?2, ?3, ?4, ?5)");
    insert.bind(1, reversal.id).bind(2, reversal_kind_text(kind)).bind(3, reversal.movement_id);
    insert.bind(4, reversal.reason).bind(5, reversal.created_at).execute();
    tx.commit();
    return reversal;
}

std::vector<Reversal> Database::get_reversals() const {
    std::lock_guard lock(impl_->mutex);
    Statement s(impl_->db(),
                "SELECT id, kind, movement_id, reason, created_at FROM reversals ORDER BY created_at DESC, rowid DESC");
    std::vector<Reversal> out;
    while (s.step())
        out.push_back(Reversal{s.text(0), s.text(1) == "in" ? MovementKind::In : MovementKind::Out, s.text(2),
                               s.text(3), s.text(4)});
    return out;
}

std::int64_t Database::set_product_retired(const RetirementRequest& r) {
    std::lock_guard lock(impl_->mutex);
    // Returns the count of rows changed, which is 0 when no product has that id.
    Statement s(impl_->db(), "UPDATE products SET retired = ?2 WHERE id = ?1");
    s.bind(1, r.id).bind(2, std::int64_t{r.retired ? 1 : 0});
    return s.execute();
}

}  // namespace kestrova
