// The cost ledger: the moving weighted average purchase cost of every product and
// the cost of goods sold of every sale, kept beside the movements so that a report
// sums stored costs instead of replaying the whole history.
//
// A product starts at its buy price when it is created (its initial stock counts at
// that price). A stock-in of quantity q > 0 and total t onto a stock s moves the
// average to (s × average + t) / (s + q), or to t / q when s ≤ 0; other stock-ins
// leave it. A stock-out stores quantity × the average at that moment as its
// `cost_amount`. Later changes of the buy price do not touch the average.
//
// A reversal is booked as the opposite entry: a reversed sale brings its quantity back
// at its stored cost (like a stock-in of that quantity and total); a reversed purchase
// takes its quantity and total out, (s × average − t) / s on the stock s left, the
// average unchanged when nothing is left or that value would be negative. The reversed
// rows keep their costs; the reports leave them out.
//
// Every function REQUIRES the caller to hold the connection lock.
#pragma once

#include <sqlite3.h>

#include <string>

#include "models/models.hpp"

namespace kestrova::cost_ledger {

// Adds the ledger's table, column, trigger and indexes when they are missing, and
// rebuilds the ledger from the stored history, in one transaction, when it does
// not account for every movement and product (a file written before the ledger
// existed, or changed by a program that does not keep it). Movements of one second
// are replayed purchases first, each direction in the order it was written.
void prepare(sqlite3* db);

// Books the movement `id` that Database::record_movement has just written and
// applied to the product's stock, inside that same transaction.
void record(sqlite3* db, MovementKind kind, const std::string& id, const CreateMovementRequest& r, double total_amount);

// Books the reversal of movement `movement_id` that Database::reverse_movement has just
// applied to the product's stock, inside that same transaction.
void record_reversal(sqlite3* db, MovementKind kind, const std::string& movement_id);

}  // namespace kestrova::cost_ledger
