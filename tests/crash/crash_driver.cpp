// The process the crash-consistency test kills. It works on one database file the
// way the window does, through the command table:
//   crash_driver DB seed              set the password, create the products (stock
//                                     1000 + i for "p<i>") and some history; exit
//   crash_driver DB movements LOG     unlock, then record stock-ins and stock-outs
//                                     until killed; every answered one is appended
//                                     to LOG ("in ID" / "out ID")
//   crash_driver DB wipe LOG          unlock, wipe, append "wiped MICROSECONDS"
// "ready" on standard output means the unlock is done and the writes begin.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "commands/app_state.hpp"
#include "lib/command_table.hpp"
#include "models/models.hpp"

namespace {

using kestrova::Json;

constexpr const char* kPassword = "crash test password";
constexpr int kProducts = 40;
constexpr int kHistoryPairs = 10000;  // balanced in/out rows, so a wipe has work to do

Json call(kestrova::AppState& state, const char* name, const Json& args = Json::object()) {
    const kestrova::CommandAnswer a = kestrova::dispatch(state, name, args.dump());
    if (!a.ok) {
        std::fprintf(stderr, "%s: %s\n", name, a.body.c_str());
        std::exit(3);
    }
    return Json::parse(a.body);
}

void say(int fd, const std::string& line) {
    const std::string text = line + "\n";
    if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::exit(4);
}

void seed(kestrova::AppState& state) {
    call(state, "setup_master_password", {{"password", kPassword}});
    for (int i = 0; i < kProducts; ++i)
        call(state, "create_product",
             {{"product",
               {{"name", "p" + std::to_string(i)},
                {"category", ""},
                {"unit", "个"},
                {"buy_price", 1},
                {"sell_price", 2},
                {"stock", 1000 + i},
                {"min_stock", 0},
                {"notes", ""}}}});
    call(state, "create_supplier",
         {{"supplier", {{"name", "s"}, {"contact", ""}, {"phone", ""}, {"address", ""}, {"notes", ""}}}});
    // Bulk history that leaves every stock as it is: one unit in and one out.
    state.db.execute_batch("BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                           std::to_string(kHistoryPairs) +
                           ") INSERT INTO stock_in (id, product_id, supplier_id, quantity, unit_price, total_amount, "
                           "notes) SELECT 'hi' || i, (SELECT id FROM products WHERE name = 'p' || (i % " +
                           std::to_string(kProducts) +
                           ")), '', 1, 1, 1, 'history' FROM n; "
                           "INSERT INTO stock_out (id, product_id, customer_id, quantity, unit_price, total_amount, "
                           "notes) SELECT 'ho' || substr(id, 3), product_id, '', 1, 1, 1, notes FROM stock_in "
                           "WHERE id LIKE 'hi%'; COMMIT;");
}

void movements(kestrova::AppState& state, int log) {
    std::vector<std::string> ids;
    for (const Json& p : call(state, "get_products")) ids.push_back(p["id"]);
    std::mt19937 random(static_cast<unsigned>(::getpid()));
    say(STDOUT_FILENO, "ready");
    for (;;) {
        const std::string& id = ids[random() % ids.size()];
        const bool in = random() % 2 == 0;
        const int quantity = 1 + static_cast<int>(random() % 3);
        const kestrova::CommandAnswer a = kestrova::dispatch(state, in ? "create_stock_in" : "create_stock_out",
                                                             Json{{"record",
                                                                   {{"product_id", id},
                                                                    {in ? "supplier_id" : "customer_id", ""},
                                                                    {"quantity", quantity},
                                                                    {"unit_price", 1},
                                                                    {"notes", ""}}}}
                                                                 .dump());
        if (a.ok) say(log, std::string(in ? "in " : "out ") + Json::parse(a.body)["id"].get<std::string>());
    }
}

void wipe(kestrova::AppState& state, int log) {
    say(STDOUT_FILENO, "ready");
    const auto start = std::chrono::steady_clock::now();
    call(state, "wipe_all_data");
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    say(log, "wiped " + std::to_string(us));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: crash_driver DB seed | DB movements LOG | DB wipe LOG\n");
        return 2;
    }
    const std::string mode = argv[2];
    kestrova::AppState state(kestrova::Database::open(argv[1]));
    if (mode == "seed") {
        seed(state);
        return 0;
    }
    if (argc < 4) return 2;
    const int log = ::open(argv[3], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log < 0) return 2;
    call(state, "unlock", {{"password", kPassword}});
    if (mode == "movements") movements(state, log);
    if (mode == "wipe") wipe(state, log);
    return 0;
}
