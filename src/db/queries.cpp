// The paged list queries. Text filters lower-case the searched fields as the page
// always has (every letter, not only ASCII) through kestrova_contains; texts of three
// characters or more first narrow the rows through the trigram indexes, whose
// case folding finds at least the rows the exact test accepts.
#include <locale.h>  // NOLINT(modernize-deprecated-headers): newlocale, uselocale (POSIX)

#include <algorithm>
#include <clocale>
#include <cwctype>
#include <string_view>
#include <variant>

#include "db/database_impl.hpp"

namespace kestrova {

using sqlite::Statement;

namespace {

constexpr std::int64_t kMaxLimit = 1000;
// Up to this many low-stock matches are read through their partial index and sorted.
constexpr std::int64_t kFewLowStock = 5000;
// The shortest text the trigram indexes can find.
constexpr std::size_t kTrigramLength = 3;

// --- Lower-casing -----------------------------------------------------------------

locale_t utf8_locale() {
    static const locale_t locale = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

// The length of the UTF-8 sequence starting at text[i] and its code point, or 0 when
// the bytes there are not one.
std::size_t decode_utf8(std::string_view text, std::size_t i, char32_t& c) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t n = lead >= 0xf0 && lead < 0xf5 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc2 && lead < 0xe0 ? 2 : 0;
    if (n == 0 || i + n > text.size()) return 0;
    c = lead & (0x7f >> n);
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xc0) != 0x80) return 0;
        c = (c << 6) | (byte(i + k) & 0x3f);
    }
    return c < 0x80 || (n == 3 && c < 0x800) || (n == 4 && c < 0x10000) || (c >= 0xd800 && c < 0xe000) ? 0 : n;
}

// Lower-cases `text` letter by letter by Unicode's case mapping (İ becomes "i̇", as
// in the page); bytes that are not UTF-8 are kept.
void lower_text(std::string& out, std::string_view text) {
    out.clear();
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out += static_cast<char>(b >= 'A' && b <= 'Z' ? b + ('a' - 'A') : b);
            ++i;
            continue;
        }
        char32_t c = 0;
        const std::size_t n = decode_utf8(text, i, c);
        if (n == 0) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        if (c == 0x130) {
            out += "i\xcc\x87";
        } else if (const locale_t l = utf8_locale(); l != static_cast<locale_t>(nullptr)) {
            append_utf8(out, static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), l)));
        } else {
            out.append(text.substr(i, n));
        }
        i += n;
    }
}

std::size_t code_points(std::string_view text) {
    std::size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xc0) != 0x80) ++n;
    return n;
}

// Whether `needle` has only characters that lower-casing neither changes nor produces from
// others: ASCII other than letters, and U+3000 to U+9FFF (CJK punctuation, kana, Hangul
// jamo, ideographs), which have no case. Such a needle is in the lower-cased text exactly
// where it is in the text itself, so the text need not be lower-cased.
bool caseless(std::string_view needle) {
    for (std::size_t i = 0; i < needle.size();) {
        const auto b = static_cast<unsigned char>(needle[i]);
        if (b < 0x80) {
            if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z')) return false;
            ++i;
            continue;
        }
        char32_t c = 0;
        const std::size_t n = decode_utf8(needle, i, c);
        if (n == 0 || c < 0x3000 || c > 0x9fff) return false;
        i += n;
    }
    return true;
}

void contains_function(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const auto* needle = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    if (!text || !needle) return sqlite3_result_int(ctx, 0);
    const std::string_view t(text, static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
    const std::string_view n(needle, static_cast<std::size_t>(sqlite3_value_bytes(argv[1])));
    if (caseless(n)) return sqlite3_result_int(ctx, t.find(n) != std::string_view::npos ? 1 : 0);
    thread_local std::string lowered;
    lower_text(lowered, t);
    sqlite3_result_int(ctx, lowered.find(n) != std::string::npos ? 1 : 0);
}

// --- Building a statement ---------------------------------------------------------

using Param = std::variant<std::string, std::int64_t>;

// An SQL condition and its parameters, in the order of their "?".
struct Condition {
    std::string sql;
    std::vector<Param> params;
};

// A WHERE clause: conditions joined by AND, parameters bound in order.
class Filter {
public:
    void add(Condition c) {
        where_ += where_.empty() ? "\nWHERE " : " AND ";
        where_ += c.sql;
        for (auto& p : c.params) params_.push_back(std::move(p));
    }
    bool empty() const { return where_.empty(); }
    const std::string& where() const { return where_; }
    // Binds the filter's parameters from `first`; returns the next free index.
    int bind(Statement& s, int first = 1) const {
        int i = first;
        for (const auto& p : params_) {
            if (const auto* text = std::get_if<std::string>(&p))
                s.bind(i++, *text);
            else
                s.bind(i++, std::get<std::int64_t>(p));
        }
        return i;
    }

private:
    std::string where_;
    std::vector<Param> params_;
};

// The FTS5 query that finds `text` as a substring: one quoted phrase.
std::string phrase(std::string_view text) {
    std::string out = "\"";
    for (char c : text) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

// One of `columns` (SQL expressions) contains the lower-cased text. With `fts` (an
// FTS5 table over those columns whose rowids are `rowid_expr`), a text long enough for
// trigrams first narrows the rows through that index.
Condition text_condition(const std::string& text, const std::vector<std::string>& columns, const std::string& fts = {},
                         const std::string& rowid_expr = {}) {
    std::string needle;
    lower_text(needle, text);
    Condition c;
    c.sql = "(";
    for (const auto& column : columns) {
        c.sql += c.params.empty() ? "" : " OR ";
        c.sql += "kestrova_contains(" + column + ", ?)";
        c.params.emplace_back(needle);
    }
    c.sql += ")";
    if (!fts.empty() && code_points(text) >= kTrigramLength) {
        c.sql = "(" + rowid_expr + " IN (SELECT rowid FROM " + fts + " WHERE " + fts + " MATCH ?) AND " + c.sql + ")";
        c.params.insert(c.params.begin(), phrase(text));
    }
    return c;
}

void check_window(std::int64_t offset, std::int64_t limit) {
    if (offset < 0) throw AppError::invalid_query("offset 不能小于 0: " + std::to_string(offset));
    if (limit < 0 || limit > kMaxLimit)
        throw AppError::invalid_query("limit 必须在 0 到 1000 之间: " + std::to_string(limit));
}

// "" or "YYYY-MM-DD HH:MM:SS".
void check_time(const char* key, const std::string& t) {
    if (t.empty()) return;
    static constexpr std::string_view kForm = "0000-00-00 00:00:00";
    bool ok = t.size() == kForm.size();
    for (std::size_t i = 0; ok && i < t.size(); ++i)
        ok = kForm[i] == '0' ? (t[i] >= '0' && t[i] <= '9') : t[i] == kForm[i];
    if (!ok) throw AppError::invalid_query(std::string(key) + " 不是 \"YYYY-MM-DD HH:MM:SS\" 形式的时间: " + t);
}

std::int64_t single_count(sqlite3* db, const std::string& sql, const Filter& f) {
    Statement s(db, sql);
    f.bind(s);
    s.step();
    return s.integer(0);
}

Product read_product_row(const Statement& s) {
    return Product{s.text(0), s.text(1), s.text(2), s.text(3), s.real(4), s.real(5),
                   s.real(6), s.real(7), s.text(8), s.text(9), s.text(10)};
}

}  // namespace

void register_query_functions(sqlite3* db) {
    sqlite::check(
        db, sqlite3_create_function(db, "kestrova_contains", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                    nullptr, contains_function, nullptr, nullptr));
}

// --- Products ---------------------------------------------------------------------

ProductPage Database::query_products(const ProductQuery& q) const {
    static constexpr std::string_view kSortKeys[] = {"updated_at", "name",      "category",
                                                     "stock",      "buy_price", "sell_price"};
    bool known = false;
    for (std::string_view key : kSortKeys) known = known || key == q.sort;
    if (!known) throw AppError::invalid_query("未知的排序字段: " + q.sort);
    check_window(q.offset, q.limit);

    Filter f;
    if (!q.text.empty()) f.add(text_condition(q.text, {"p.name", "p.category"}, "products_fts", "p.rowid"));
    if (q.low_stock_only) f.add({"p.min_stock > 0 AND p.stock <= p.min_stock", {}});
    // Retired products are few: the count of the others is all matches less the retired
    // ones, found through idx_products_retired, so the count stays an index count.
    Filter retired = f;
    retired.add({"p.retired <> 0", {}});
    Filter rows = f;
    // Tested on the rowid, which every index holds: a window far down a sort index is then
    // skipped to without reading each skipped product's row (4 ms instead of 15 ms at
    // offset 50,000).
    if (!q.show_retired) rows.add({"p.rowid NOT IN (SELECT rowid FROM products WHERE retired <> 0)", {}});
    // Ties in insertion order for a descending sort, reversed for an ascending one, so
    // that the second click shows exactly the reversed list.
    const std::string order = "\nORDER BY p." + q.sort + (q.desc ? " DESC, p.rowid ASC" : " ASC, p.rowid DESC");

    std::lock_guard lock(impl_->mutex);
    ProductPage page;
    page.with_retired = q.show_retired;
    page.total = single_count(impl_->db(), "SELECT COUNT(*) FROM products p" + f.where(), f);
    if (!q.show_retired)
        page.total -= single_count(impl_->db(), "SELECT COUNT(*) FROM products p" + retired.where(), retired);
    // Low stock is a column compared with a column, which no sort index can seek. SQLite
    // then prefers walking the sort key's index and testing every product, 80 ms over
    // 100,000 when few match. Few matches are read through the low-stock partial index and
    // sorted instead; many matches fill a window soon along the sort index.
    const bool few_low = q.low_stock_only && page.total <= kFewLowStock;
    Statement s(impl_->db(),
                "SELECT p.id, p.name, p.category, p.unit, p.buy_price, p.sell_price, p.stock, p.min_stock, p.notes, "
                "p.created_at, p.updated_at, p.retired\nFROM products p" +
                    std::string(few_low ? " INDEXED BY idx_products_low_stock" : "") + rows.where() + order +
                    "\nLIMIT ? OFFSET ?");
    const int next = rows.bind(s);
    s.bind(next, q.limit).bind(next + 1, q.offset);
    while (s.step()) {
        page.rows.push_back(read_product_row(s));
        page.rows.back().retired = s.integer(11) != 0;
    }
    return page;
}

// --- Suppliers and customers --------------------------------------------------------

PartyPage Database::query_parties(PartyKind kind, const PartyQuery& q) const {
    check_window(q.offset, q.limit);
    const std::string table = kind == PartyKind::Supplier ? "suppliers" : "customers";
    Filter f;
    if (!q.text.empty()) f.add(text_condition(q.text, {"name", "contact"}));

    std::lock_guard lock(impl_->mutex);
    PartyPage page;
    page.total = single_count(impl_->db(), "SELECT COUNT(*) FROM " + table + f.where(), f);
    Statement s(impl_->db(), "SELECT id, name, contact, phone, address, notes, created_at FROM " + table + f.where() +
                                 "\nORDER BY created_at DESC, rowid ASC\nLIMIT ? OFFSET ?");
    const int next = f.bind(s);
    s.bind(next, q.limit).bind(next + 1, q.offset);
    while (s.step())
        page.rows.push_back(Party{s.text(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5), s.text(6)});
    return page;
}

// --- Stock movements ----------------------------------------------------------------

namespace {

// The count and sums of the movements from q.from to q.to (either may be open): the
// hours wholly inside the range from the hourly sums, the rows of the range's first
// and last hour one by one. The caller holds the lock.
void add_range_sums(sqlite3* db, const std::string& table, const MovementQuery& q, MovementPage& page) {
    const std::string first_hour = q.from.substr(0, 13), last_hour = q.to.substr(0, 13);
    auto add = [&page](Statement& s) {
        s.step();
        page.total += s.integer(0);
        page.total_quantity += s.real(1);
        page.total_amount += s.real(2);
    };
    const std::string rows_sql = "SELECT COUNT(*), TOTAL(quantity), TOTAL(total_amount) FROM " + table +
                                 " WHERE created_at >= ?1 AND created_at < ?2";
    if (!q.from.empty() && !q.to.empty() && first_hour == last_hour) {
        Statement s(db, rows_sql);
        s.bind(1, q.from).bind(2, q.to);
        add(s);
    } else {
        Statement hours(db, "SELECT COALESCE(SUM(count), 0), TOTAL(quantity), TOTAL(amount) FROM " + table +
                                "_hourly WHERE hour > ?1 AND hour < ?2");
        hours.bind(1, q.from.empty() ? std::string() : first_hour).bind(2, q.to.empty() ? std::string("~") : last_hour);
        add(hours);
        if (!q.from.empty()) {  // ';' follows the ':' of "HH:MM:SS"
            Statement s(db, rows_sql);
            const std::string end = first_hour + ";";
            s.bind(1, q.from).bind(2, q.to.empty() ? end : std::min(end, q.to));
            add(s);
        }
        if (!q.to.empty()) {
            Statement s(db, rows_sql);
            s.bind(1, std::max(last_hour, q.from)).bind(2, q.to);
            add(s);
        }
    }
}

}  // namespace

MovementPage Database::query_movements(MovementKind kind, const MovementQuery& q) const {
    check_window(q.offset, q.limit);
    check_time("from", q.from);
    check_time("to", q.to);
    const bool in = kind == MovementKind::In;
    const std::string table = in ? "stock_in" : "stock_out";
    const std::string party_table = in ? "suppliers" : "customers";
    const std::string party_id = in ? "supplier_id" : "customer_id";

    Filter f;
    if (!q.product_id.empty()) f.add({"m.product_id = ?", {q.product_id}});
    if (!q.from.empty()) f.add({"m.created_at >= ?", {q.from}});
    if (!q.to.empty()) f.add({"m.created_at < ?", {q.to}});
    if (!q.text.empty()) {
        const Condition product = text_condition(q.text, {"p.name"}, "products_fts", "p.rowid");
        const Condition party = text_condition(q.text, {"name"});
        // Each part of the OR below is looked up through an index (product, party, rowid),
        // so that a count reads the matching rows, not every movement. A text too short for
        // the trigram index reads only the movements that have notes (idx_*_noted).
        Condition notes = text_condition(q.text, {"m.notes"}, table + "_fts", "m.rowid");
        if (code_points(q.text) < kTrigramLength) {
            Condition noted = text_condition(q.text, {"notes"});
            notes = {"m.rowid IN (SELECT rowid FROM " + table + " WHERE notes <> '' AND " + noted.sql + ")",
                     std::move(noted.params)};
        }
        Condition any{"(m.product_id IN (SELECT p.id FROM products p WHERE " + product.sql + ") OR m." + party_id +
                          " IN (SELECT id FROM " + party_table + " WHERE " + party.sql + ") OR " + notes.sql + ")",
                      product.params};
        any.params.insert(any.params.end(), party.params.begin(), party.params.end());
        any.params.insert(any.params.end(), notes.params.begin(), notes.params.end());
        f.add(std::move(any));
    }

    std::lock_guard lock(impl_->mutex);
    sqlite3* db = impl_->db();
    MovementPage page;
    if (!q.text.empty() || !q.product_id.empty()) {
        Statement s(db, "SELECT COUNT(*), TOTAL(m.quantity), TOTAL(m.total_amount) FROM " + table + " m" + f.where());
        f.bind(s);
        s.step();
        page.total = s.integer(0);
        page.total_quantity = s.real(1);
        page.total_amount = s.real(2);
    } else {
        add_range_sums(db, table, q, page);
    }

    // Reversed movements stay listed (marked) but leave the sums: their own count and
    // sums under the same filter, from the few reversals, are taken off.
    const std::string reversed_join =
        " JOIN " + table + " m ON m.id = rv.movement_id AND rv.kind = '" + std::string(in ? "in" : "out") + "'";
    {
        Statement r(db, "SELECT COUNT(*), TOTAL(m.quantity), TOTAL(m.total_amount) FROM reversals rv" + reversed_join +
                            f.where());
        f.bind(r);
        r.step();
        page.reversed_count = r.integer(0);
        page.total_quantity -= r.real(1);
        page.total_amount -= r.real(2);
    }
    page.with_reversals = q.with_reversals;

    Statement s(db, "SELECT m.id, m.product_id, COALESCE(p.name, '已删除'), m." + party_id +
                        ", COALESCE(party.name, ''), m.quantity, m.unit_price, m.total_amount, m.notes, m.created_at,\n"
                        "COALESCE(rv.id, ''), COALESCE(rv.reason, ''), COALESCE(rv.created_at, '')\n"
                        "FROM (SELECT m.rowid AS r FROM " +
                        table + " m" + f.where() +
                        "\nORDER BY m.created_at DESC, m.rowid DESC LIMIT ? OFFSET ?) w\n"
                        "JOIN " +
                        table + " m ON m.rowid = w.r\nLEFT JOIN products p ON m.product_id = p.id\nLEFT JOIN " +
                        party_table + " party ON m." + party_id + " = party.id\nLEFT JOIN reversals rv ON rv.kind = '" +
                        std::string(in ? "in" : "out") +
                        "' AND rv.movement_id = m.id\n"
                        "ORDER BY m.created_at DESC, m.rowid DESC");
    const int next = f.bind(s);
    s.bind(next, q.limit).bind(next + 1, q.offset);
    while (s.step())
        page.rows.push_back(Movement{s.text(0), s.text(1), s.text(2), s.text(3), s.text(4), s.real(5), s.real(6),
                                     s.real(7), s.text(8), s.text(9), s.text(10), s.text(11), s.text(12)});
    return page;
}

}  // namespace kestrova
