// Crash consistency: starts crash_driver over and over on one database file and kills
// it with SIGKILL at a random moment while it records movements or wipes, then checks
// the file with a connection of its own:
//   - PRAGMA integrity_check answers "ok";
//   - every product's stock is its initial stock plus its stock-ins minus its
//     stock-outs;
//   - every write the driver was answered for is there;
//   - a wipe is whole (every table empty) or absent (every row as before), and whole
//     when it was answered.
//   kestrova-crash-test [--kills N] [--seed S] [--dir DIR]
// Prints the counts; exits 1 at the first broken rule.
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;

// Any broken rule ends the whole run at once with exit status 1.
[[noreturn]] void fail(const std::string& text) {
    std::fprintf(stderr, "crash test: %s\n", text.c_str());
    std::exit(1);
}

class Db {
public:
    explicit Db(const fs::path& path) {
        // Without SQLITE_OPEN_CREATE, a missing file fails to open instead of becoming an empty
        // database.
        if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            fail("cannot open " + path.string());
        sqlite3_busy_timeout(db_, 5000);
    }
    ~Db() { sqlite3_close(db_); }

    // Every row of `sql`, columns joined by '|'.
    std::vector<std::string> rows(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) fail(sql + ": " + sqlite3_errmsg(db_));
        std::vector<std::string> out;
        int rc;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            std::string row;
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                if (i) row += '|';
                const auto* t = sqlite3_column_text(s, i);
                // NULL columns come back as the text NULL, so every row keeps all its fields.
                row += t ? reinterpret_cast<const char*>(t) : "NULL";
            }
            out.push_back(row);
        }
        // Anything but SQLITE_DONE ends the run, so a read error never passes as a shorter result.
        if (rc != SQLITE_DONE) fail(sql + ": " + sqlite3_errmsg(db_));
        sqlite3_finalize(s);
        return out;
    }
    // COUNT(*) always gives one row, whose text is converted to a number.
    long count(const std::string& table) { return std::stol(rows("SELECT COUNT(*) FROM " + table).at(0)); }

private:
    sqlite3* db_ = nullptr;
};

// These are the tables a wipe must empty, and their row counts are compared before and after each
// kill.
const char* const kTables[] = {"products", "stock_in", "stock_out", "suppliers", "customers", "settings", "master_key"};

struct Driver {
    pid_t pid = -1;
    int out = -1;  // its standard output
};

Driver start(const std::vector<std::string>& args) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) fail("pipe");
    const pid_t pid = ::fork();
    if (pid < 0) fail("fork");
    // In the child, the pipe's write end becomes standard output so the parent can read the ready
    // line, and the original ends are closed so the parent sees end of file once the child is
    // gone.
    if (pid == 0) {
        ::dup2(pipe_fds[1], STDOUT_FILENO);
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        std::vector<char*> argv;
        // execv takes char* const[], but it does not change the strings, so the const_cast is only
        // for the signature.
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    return {pid, pipe_fds[0]};
}

// Reaps the child so it leaves no zombie, closes the read end and answers the raw wait status.
int finish(Driver& d) {
    int status = 0;
    ::waitpid(d.pid, &status, 0);
    ::close(d.out);
    return status;
}

// Waits for the driver's "ready" line; false when it ended first.
bool wait_ready(const Driver& d) {
    char c;
    std::string line;
    // One byte at a time, so nothing past the first line is read; end of file means the driver
    // exited or was killed before its line.
    while (::read(d.out, &c, 1) == 1) {
        if (c == '\n') return line == "ready";
        line += c;
    }
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    long kills = 30;
    unsigned seed = std::random_device()();
    fs::path dir;
    // Flags come in pairs, so unknown flags are skipped along with their values and a flag with no
    // value is ignored.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--kills")
            kills = std::stol(argv[i + 1]);
        else if (flag == "--seed")
            seed = static_cast<unsigned>(std::stoul(argv[i + 1]));
        else if (flag == "--dir")
            dir = argv[i + 1];
    }
    const bool own_dir = dir.empty();
    if (own_dir) {
        // /dev/shm, where present, is memory-backed, which speeds up the many writes; the pid in
        // the name keeps parallel runs apart.
        const fs::path base = fs::exists("/dev/shm") ? fs::path("/dev/shm") : fs::temp_directory_path();
        dir = base / ("kestrova-crash-" + std::to_string(::getpid()));
    }
    // Anything left from an earlier run in the same folder is removed first.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const std::string db = (dir / "tarnwick.db").string(), log = (dir / "answered.log").string();
    // KESTROVA_CRASH_DRIVER_PATH must be defined at build time as the driver's executable path.
    const std::string driver = KESTROVA_CRASH_DRIVER_PATH;
    std::mt19937 random(seed);
    std::printf("crash test: seed %u, %ld kills\n", seed, kills);

    std::map<std::string, long> initial;  // product id → initial stock
    bool seeded = false;
    long movement_kills = 0, wipe_kills = 0, wipes_whole = 0, wipes_absent = 0, answered_checked = 0;
    double wipe_window_us = 400000;  // then 1.3 times the length of the last answered wipe
    for (long k = 0; k < kills; ++k) {
        // Seeding happens at the start and again after every whole wipe, since a wiped file has no
        // password or products left.
        if (!seeded) {
            fs::remove(log);
            Driver d = start({driver, db, "seed"});
            if (finish(d) != 0) fail("seeding failed");
            Db check(db);
            initial.clear();
            for (const std::string& row : check.rows("SELECT id, name FROM products")) {
                const std::size_t bar = row.find('|');
                // Names are p<i>, so the text after the bar and the letter p is i, and the initial
                // stock is 1000 + i: the name p7 gives 1007.
                initial[row.substr(0, bar)] = 1000 + std::stol(row.substr(bar + 2));
            }
            seeded = true;
        }
        // Every third kill, when k is 2, 5, 8 and so on, falls during a wipe; the others fall
        // while movements are being recorded.
        const bool wiping = k % 3 == 2;
        std::map<std::string, long> before;
        {
            Db check(db);
            for (const char* t : kTables) before[t] = check.count(t);
        }

        Driver d = start({driver, db, wiping ? "wipe" : "movements", log});
        if (!wait_ready(d)) fail("the driver ended before it was ready");
        // Movements are killed within 30 ms of ready, and a wipe within the current window, so
        // some wipes are cut off and some finish.
        const double window_us = wiping ? wipe_window_us : 30000;
        std::this_thread::sleep_for(
            std::chrono::microseconds(static_cast<long>(std::uniform_real_distribution<double>(0, window_us)(random))));
        ::kill(d.pid, SIGKILL);
        finish(d);
        (wiping ? wipe_kills : movement_kills)++;

        // What the driver was answered for.
        std::set<std::string> answered_in, answered_out;
        bool answered_wipe = false;
        {
            // The log grows across kills and is removed only when reseeding, so writes answered in
            // earlier runs are checked again after every kill.
            std::ifstream in(log);
            for (std::string kind, value; in >> kind >> value;) {
                if (kind == "in") answered_in.insert(value);
                if (kind == "out") answered_out.insert(value);
                if (kind == "wiped") {
                    answered_wipe = true;
                    // A finished wipe sets the next window to 1.3 times its length but no less
                    // than 2 ms: a 100000 µs wipe gives 130000 µs.
                    wipe_window_us = std::max(2000.0, 1.3 * std::stod(value));
                }
            }
        }

        Db check(db);
        const std::string integrity = check.rows("PRAGMA integrity_check").at(0);
        if (integrity != "ok") fail("kill " + std::to_string(k) + ": integrity_check: " + integrity);

        bool all_empty = true;
        for (const char* t : kTables) all_empty = all_empty && check.count(t) == 0;
        if (wiping) {
            bool as_before = true;
            for (const char* t : kTables) as_before = as_before && check.count(t) == before[t];
            // A kill during a wipe must leave every table empty or every count as before; anything
            // else is a half-done wipe.
            if (!all_empty && !as_before) fail("kill " + std::to_string(k) + ": a half-done wipe");
            if (answered_wipe && !all_empty) fail("kill " + std::to_string(k) + ": an answered wipe is not there");
            if (all_empty) {
                ++wipes_whole;
                // After a whole wipe there is nothing to compare with the initial stocks, so the
                // next pass reseeds.
                seeded = false;
                continue;
            }
            ++wipes_absent;
        } else if (all_empty || check.count("master_key") != 1) {
            fail("kill " + std::to_string(k) + ": rows lost while recording movements");
        }

        // Every id in the log was answered before the kill, so it must still be in its table
        // afterwards.
        for (const auto& [table, ids] : {std::pair{"stock_in", &answered_in}, std::pair{"stock_out", &answered_out}}) {
            std::set<std::string> present;
            for (const std::string& id : check.rows(std::string("SELECT id FROM ") + table)) present.insert(id);
            for (const std::string& id : *ids) {
                if (!present.count(id)) fail("kill " + std::to_string(k) + ": answered " + table + " " + id + " lost");
                ++answered_checked;
            }
        }
        // Stock must equal the initial stock plus all stock-ins minus all stock-outs; the seeded
        // history adds one in and one out per pair, so it cancels, and any movement whose record
        // and stock change were not kept together shows up here.
        for (const std::string& row :
             check.rows("SELECT p.id, p.stock, COALESCE((SELECT SUM(quantity) FROM stock_in WHERE product_id = p.id), "
                        "0) - COALESCE((SELECT SUM(quantity) FROM stock_out WHERE product_id = p.id), 0) "
                        "FROM products p")) {
            std::stringstream fields(row);
            std::string id, stock, net;
            std::getline(fields, id, '|');
            std::getline(fields, stock, '|');
            std::getline(fields, net, '|');
            // Both sides go through double, so a stock stored as 1007.0 still equals 1000 + 7 plus
            // the net.
            if (std::stod(stock) != static_cast<double>(initial.at(id)) + std::stod(net))
                fail("kill " + std::to_string(k) + ": product " + id + " stock " + stock +
                     " != " + std::to_string(initial.at(id)) + " + " + net);
        }
    }
    std::printf(
        "crash test: %ld kills (%ld while recording movements, %ld while wiping: %ld wipes whole, %ld absent); "
        "%ld answered writes checked; every check passed\n",
        kills, movement_kills, wipe_kills, wipes_whole, wipes_absent, answered_checked);
    // Only a folder this run made is removed; a folder given with --dir is left in place.
    if (own_dir) fs::remove_all(dir);
    return 0;
}
