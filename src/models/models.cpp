/*
 * Converts between the page's JSON and the model structs. The decode_ functions read request
 * objects through FieldReader, which throws a DecodeError naming the key for a missing field, a
 * wrong type or a value out of range. The write_json overloads append compact JSON objects through
 * ObjectWriter, which puts commas between members. Numbers read as doubles are bounded, and report
 * dates are checked as real calendar days with std::chrono. Movements are written with party keys
 * that depend on their kind, and the listed forms add the retired flag or a reversal object to the
 * plain record.
 */
#include "models/models.hpp"

#include <limits>
#include <string>
#include <string_view>

#include "errors/errors.hpp"
#include "models/format.hpp"
#include "models/queries.hpp"
#include "models/report_models.hpp"
#include "models/reversal_models.hpp"

namespace kestrova {

namespace {

// The type as the rejection texts phrase it. Any value that is none of the first five kinds is
// named an object.
const char* json_type_name(const Json& v) {
    if (v.is_null()) return "null";
    if (v.is_boolean()) return "a boolean";
    if (v.is_number()) return "a number";
    if (v.is_string()) return "a string";
    if (v.is_array()) return "an array";
    return "an object";
}

// The rejection of a key whose value has the right JSON type but not an allowed value:
// "invalid value for field `key`: SHOWN, expected EXPECTED".
DecodeError invalid_value(std::string_view key, std::string_view shown, std::string_view expected) {
    std::string text = "invalid value for field `";
    text.append(key).append("`: ").append(shown).append(", expected ").append(expected);
    return DecodeError(text);
}

// A text value as the rejections show it: in double quotes, as it came.
std::string in_quotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// Reads the listed keys of one JSON object; names the key in every failure.
class FieldReader {
public:
    // A non-object is rejected before any key is read, so that message names no key, e.g.
    // "expected an object, found an array".
    explicit FieldReader(const Json& v) : v_(v) {
        if (!v_.is_object()) throw DecodeError(std::string("expected an object, found ") + json_type_name(v_));
    }

    std::string text(const char* key) const {
        const Json& f = field(key);
        if (!f.is_string()) throw wrong_type(key, f, "a string");
        return f.get<std::string>();
    }

    double number(const char* key) const {
        const Json& f = field(key);
        if (!f.is_number()) throw wrong_type(key, f, "a number");
        const double value = f.get<double>();
        // A value out of range raises the error from AppError::serialize, not a DecodeError, with
        // the value in short number form.
        if (!within_bounds(value))
            throw AppError::serialize("数值超出范围: 字段 `" + std::string(key) +
                                      "` 须为 -1e15 到 1e15 之间的有限数，收到 " + format_short_number(value));
        return value;
    }

    std::uint32_t u32(const char* key) const {
        const Json& f = field(key);
        constexpr const char* expected = "an integer from 0 to 4294967295";
        if (!f.is_number()) throw wrong_type(key, f, expected);
        // A negative or fractional number has the right JSON type but is not unsigned, so -1 is
        // rejected as an invalid value. 4294967296 is unsigned but above the limit and is rejected
        // the same way.
        if (!f.is_number_unsigned() || f.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
            throw invalid_value(key, f.dump(), expected);
        return static_cast<std::uint32_t>(f.get<std::uint64_t>());
    }

    bool boolean(const char* key) const {
        const Json& f = field(key);
        if (!f.is_boolean()) throw wrong_type(key, f, "a boolean");
        return f.get<bool>();
    }

    // A boolean key the record may leave out.
    bool optional_boolean(const char* key, bool absent) const { return v_.contains(key) ? boolean(key) : absent; }

    std::int64_t integer(const char* key) const {
        const Json& f = field(key);
        constexpr const char* expected = "an integer";
        if (!f.is_number_integer()) throw wrong_type(key, f, expected);
        // Floats fail is_number_integer above. An unsigned value past the int64 maximum, e.g.
        // 9223372036854775808, does not fit get<std::int64_t>, so it is refused here as an invalid
        // value.
        if (f.is_number_unsigned() && f.get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max())
            throw invalid_value(key, f.dump(), expected);
        return f.get<std::int64_t>();
    }

private:
    const Json& field(const char* key) const {
        auto it = v_.find(key);
        // For example: missing field `name`.
        if (it == v_.end()) throw DecodeError("missing field `" + std::string(key) + "`");
        return *it;
    }

    static DecodeError wrong_type(const char* key, const Json& f, const char* expected) {
        return DecodeError("invalid type for field `" + std::string(key) + "`: " + json_type_name(f) + ", expected " +
                           expected);
    }

    const Json& v_;
};

}  // namespace

const char* party_id_key(MovementKind kind) {
    return kind == MovementKind::In ? "supplier_id" : "customer_id";
}

namespace {

// Writes one JSON object member by member.
class ObjectWriter {
public:
    // Writes '{' at once; the object stays open until finish appends '}'.
    explicit ObjectWriter(std::string& out) : out_(out) { out_ += '{'; }

    // Closes the object; the last step of every writer.
    void finish() { out_ += '}'; }

    ObjectWriter& text(const char* key, std::string_view value) {
        append_json_string(name(key), value);
        return *this;
    }
    ObjectWriter& number(const char* key, double value) {
        append_json_number(name(key), value);
        return *this;
    }
    ObjectWriter& integer(const char* key, std::int64_t value) {
        name(key) += std::to_string(value);
        return *this;
    }
    ObjectWriter& boolean(const char* key, bool value) {
        name(key) += value ? "true" : "false";
        return *this;
    }
    // A member whose value the caller appends to the returned text.
    std::string& name(const char* key) {
        // Every member except the first gets a leading comma. The returned buffer lets callers
        // append any raw JSON value, such as a nested array or object.
        if (!first_) out_ += ',';
        first_ = false;
        out_ += '"';
        out_ += key;
        out_ += "\":";
        return out_;
    }

private:
    std::string& out_;
    bool first_ = true;
};

}  // namespace

namespace {

void product_members(ObjectWriter& w, const Product& p) {
    w.text("id", p.id)
        .text("name", p.name)
        .text("category", p.category)
        .text("unit", p.unit)
        .number("buy_price", p.buy_price)
        .number("sell_price", p.sell_price)
        .number("stock", p.stock)
        .number("min_stock", p.min_stock)
        .text("notes", p.notes)
        .text("created_at", p.created_at)
        .text("updated_at", p.updated_at);
}

}  // namespace

void write_json(std::string& out, const Product& p) {
    ObjectWriter w(out);
    product_members(w, p);
    w.finish();
}

// Differs from write_json only by the trailing "retired" member.
void write_listed_json(std::string& out, const Product& p) {
    ObjectWriter w(out);
    product_members(w, p);
    w.boolean("retired", p.retired).finish();
}

// The kind is not used: suppliers and customers are written with the same members.
void write_json(std::string& out, PartyKind, const Party& p) {
    ObjectWriter(out)
        .text("id", p.id)
        .text("name", p.name)
        .text("contact", p.contact)
        .text("phone", p.phone)
        .text("address", p.address)
        .text("notes", p.notes)
        .text("created_at", p.created_at)
        .finish();
}

namespace {

void movement_members(ObjectWriter& w, MovementKind kind, const Movement& m) {
    // The party keys follow the kind: In gives supplier_id and supplier_name, Out gives
    // customer_id and customer_name.
    w.text("id", m.id)
        .text("product_id", m.product_id)
        .text("product_name", m.product_name)
        .text(party_id_key(kind), m.party_id)
        .text(kind == MovementKind::In ? "supplier_name" : "customer_name", m.party_name)
        .number("quantity", m.quantity)
        .number("unit_price", m.unit_price)
        .number("total_amount", m.total_amount)
        .text("notes", m.notes)
        .text("created_at", m.created_at);
}

}  // namespace

void write_json(std::string& out, MovementKind kind, const Movement& m) {
    ObjectWriter w(out);
    movement_members(w, kind, m);
    w.finish();
}

void write_listed_json(std::string& out, MovementKind kind, const Movement& m) {
    ObjectWriter w(out);
    movement_members(w, kind, m);
    // An empty reversal_id is written as "reversal": null. Otherwise a nested object whose
    // created_at is the reversal's time (reversed_at), not the movement's.
    if (m.reversal_id.empty()) {
        w.name("reversal") += "null";
    } else {
        // The nested writer appends into the same buffer right after the "reversal" key, and
        // closes its own brace before the outer finish.
        ObjectWriter(w.name("reversal"))
            .text("id", m.reversal_id)
            .text("reason", m.reversal_reason)
            .text("created_at", m.reversed_at)
            .finish();
    }
    w.finish();
}

void write_json(std::string& out, const DashboardStats& d) {
    auto list = [](MovementKind kind, const std::vector<Movement>& rows) {
        return json_array(rows, [kind](std::string& o, const Movement& m) { write_json(o, kind, m); });
    };
    ObjectWriter w(out);
    w.integer("product_count", d.product_count)
        .integer("supplier_count", d.supplier_count)
        .integer("customer_count", d.customer_count)
        .number("total_stock_value", d.total_stock_value)
        .integer("low_stock_count", d.low_stock_count);
    // The recent movements are nested arrays, each row written with the party keys for its kind.
    w.name("recent_stock_in") += list(MovementKind::In, d.recent_stock_in);
    w.name("recent_stock_out") += list(MovementKind::Out, d.recent_stock_out);
    w.finish();
}

void write_json(std::string& out, const AppSettings& s) {
    ObjectWriter(out)
        .integer("auto_lock_minutes", s.auto_lock_minutes)
        .text("default_unit", s.default_unit)
        .text("currency_symbol", s.currency_symbol)
        .finish();
}

namespace {

// The fields that creating and updating a product share.
template <class Request>
void read_product_fields(const FieldReader& r, Request& p) {
    // Keys are read in this order, so the first missing or mistyped one is the one reported.
    p.name = r.text("name");
    p.category = r.text("category");
    p.unit = r.text("unit");
    p.buy_price = r.number("buy_price");
    p.sell_price = r.number("sell_price");
    p.min_stock = r.number("min_stock");
    p.notes = r.text("notes");
}

}  // namespace

CreateProductRequest decode_create_product(const Json& v) {
    FieldReader r(v);
    CreateProductRequest p;
    read_product_fields(r, p);
    // Only creation reads a "stock" key; decode_update_product reads none.
    p.stock = r.number("stock");
    return p;
}

UpdateProductRequest decode_update_product(const Json& v) {
    FieldReader r(v);
    UpdateProductRequest p;
    p.id = r.text("id");
    read_product_fields(r, p);
    return p;
}

CreatePartyRequest decode_create_party(const Json& v) {
    FieldReader r(v);
    CreatePartyRequest p;
    p.name = r.text("name");
    p.contact = r.text("contact");
    p.phone = r.text("phone");
    p.address = r.text("address");
    p.notes = r.text("notes");
    return p;
}

Party decode_party(const Json& v) {
    FieldReader r(v);
    std::string id = r.text("id");
    // Reads the same object a second time for the shared party fields. A missing id is reported
    // before them, and created_at is read last.
    CreatePartyRequest fields = decode_create_party(v);
    return Party{std::move(id),           std::move(fields.name),    std::move(fields.contact),
                 std::move(fields.phone), std::move(fields.address), std::move(fields.notes),
                 r.text("created_at")};
}

CreateMovementRequest decode_create_movement(MovementKind kind, const Json& v) {
    FieldReader r(v);
    CreateMovementRequest m;
    m.product_id = r.text("product_id");
    // The party key follows the kind: "supplier_id" for In, "customer_id" for Out.
    m.party_id = r.text(party_id_key(kind));
    m.quantity = r.number("quantity");
    m.unit_price = r.number("unit_price");
    m.notes = r.text("notes");
    return m;
}

AppSettings decode_settings(const Json& v) {
    FieldReader r(v);
    AppSettings s;
    s.auto_lock_minutes = r.u32("auto_lock_minutes");
    s.default_unit = r.text("default_unit");
    s.currency_symbol = r.text("currency_symbol");
    return s;
}

std::string decode_string(const Json& v) {
    // For example: "invalid type: a number, expected a string".
    if (!v.is_string()) throw DecodeError(std::string("invalid type: ") + json_type_name(v) + ", expected a string");
    return v.get<std::string>();
}

// --- Reports ---------------------------------------------------------------------

std::optional<std::chrono::sys_days> parse_calendar_day(std::string_view text) {
    // Accepts exactly the ten-character YYYY-MM-DD form. A 30th of February passes the digit
    // checks but fails day.ok() below.
    if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
    auto digits = [text](std::size_t at, std::size_t n) {
        int value = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            // -1 marks a non-digit; the m and d checks below catch it. For y, the check y < 1000
            // catches both -1 and years with a leading zero.
            if (text[i] < '0' || text[i] > '9') return -1;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const int y = digits(0, 4), m = digits(5, 2), d = digits(8, 2);
    if (y < 1000 || m < 0 || d < 0) return std::nullopt;
    const std::chrono::year_month_day day{std::chrono::year(y), std::chrono::month(static_cast<unsigned>(m)),
                                          std::chrono::day(static_cast<unsigned>(d))};
    if (!day.ok()) return std::nullopt;
    return std::chrono::sys_days(day);
}

namespace {

ReportRequest decode_report_dates(const FieldReader& r) {
    ReportRequest q;
    // "from" is checked before "to", and each must be a real calendar day.
    for (auto [key, text] : {std::pair{"from", &q.from}, std::pair{"to", &q.to}}) {
        *text = r.text(key);
        if (!parse_calendar_day(*text)) throw invalid_value(key, in_quotes(*text), "a date YYYY-MM-DD");
    }
    // Comparing the texts is enough here: in the fixed-width YYYY-MM-DD form, byte order is
    // calendar order.
    if (q.to < q.from) throw DecodeError("invalid value for field `to`: " + in_quotes(q.to) + " is before `from`");
    return q;
}

}  // namespace

ReportRequest decode_report_request(const Json& v) {
    FieldReader r(v);
    ReportRequest q = decode_report_dates(r);
    const std::string group = r.text("group");
    // Only the exact lowercase words day, week and month are accepted; anything else is rejected
    // showing the value in quotes.
    if (group == "day")
        q.group = ReportGroup::Day;
    else if (group == "week")
        q.group = ReportGroup::Week;
    else if (group == "month")
        q.group = ReportGroup::Month;
    else
        throw invalid_value("group", in_quotes(group), "day, week or month");
    return q;
}

ReportRequest decode_report_range(const Json& v) {
    return decode_report_dates(FieldReader(v));
}

namespace {

void write_product_sales(std::string& out, const std::vector<ProductSales>& rows) {
    // Appends the whole array text after the key that the caller's ObjectWriter already wrote.
    out += json_array(rows, [](std::string& o, const ProductSales& p) {
        ObjectWriter(o)
            .text("product_id", p.product_id)
            .text("name", p.name)
            .text("category", p.category)
            .text("unit", p.unit)
            .number("units_sold", p.units_sold)
            .number("revenue", p.revenue)
            .number("cogs", p.cogs)
            .number("gross_profit", p.gross_profit)
            .number("margin", p.margin)
            .finish();
    });
}

}  // namespace

void write_json(std::string& out, const SalesReport& r) {
    ObjectWriter w(out);
    w.number("revenue", r.revenue)
        .number("purchases", r.purchases)
        .number("cogs", r.cogs)
        .number("gross_profit", r.gross_profit)
        .number("margin", r.margin)
        .integer("sales_count", r.sales_count)
        .number("units_sold", r.units_sold);
    // One object per report period, in the order the report holds them.
    w.name("series") += json_array(r.series, [](std::string& o, const ReportPoint& p) {
        ObjectWriter(o)
            .text("period", p.period)
            .number("revenue", p.revenue)
            .number("gross_profit", p.gross_profit)
            .number("purchases", p.purchases)
            .finish();
    });
    w.finish();
}

void write_json(std::string& out, const TopProducts& t) {
    ObjectWriter w(out);
    // The same row writer is used for both rankings; only the order of their rows differs.
    write_product_sales(w.name("by_revenue"), t.by_revenue);
    write_product_sales(w.name("by_gross_profit"), t.by_gross_profit);
    w.finish();
}

void write_json(std::string& out, const SlowMover& s) {
    ObjectWriter(out)
        .text("product_id", s.product_id)
        .text("name", s.name)
        .text("category", s.category)
        .text("unit", s.unit)
        .number("stock", s.stock)
        .number("stock_value", s.stock_value)
        .text("last_sale_at", s.last_sale_at)
        .finish();
}

// --- Queries ---------------------------------------------------------------------

ProductQuery decode_product_query(const Json& v) {
    FieldReader r(v);
    ProductQuery q;
    // Every key is required except show_retired, which defaults to false. offset and limit take
    // any int64 here, with no range check in this decoder.
    q.text = r.text("text");
    q.sort = r.text("sort");
    q.desc = r.boolean("desc");
    q.offset = r.integer("offset");
    q.limit = r.integer("limit");
    q.low_stock_only = r.boolean("low_stock_only");
    q.show_retired = r.optional_boolean("show_retired", false);
    return q;
}

PartyQuery decode_party_query(const Json& v) {
    FieldReader r(v);
    PartyQuery q;
    q.text = r.text("text");
    q.offset = r.integer("offset");
    q.limit = r.integer("limit");
    return q;
}

MovementQuery decode_movement_query(const Json& v) {
    FieldReader r(v);
    MovementQuery q;
    q.text = r.text("text");
    q.product_id = r.text("product_id");
    q.from = r.text("from");
    q.to = r.text("to");
    q.offset = r.integer("offset");
    q.limit = r.integer("limit");
    // Absent means false, as with show_retired.
    q.with_reversals = r.optional_boolean("with_reversals", false);
    return q;
}

// --- Reversals and retired products -------------------------------------------------

const char* reversal_kind_text(MovementKind kind) {
    // The kind text written in each reversal record: "in" or "out".
    return kind == MovementKind::In ? "in" : "out";
}

void write_json(std::string& out, const Reversal& r) {
    ObjectWriter(out)
        .text("id", r.id)
        .text("kind", reversal_kind_text(r.kind))
        .text("movement_id", r.movement_id)
        .text("reason", r.reason)
        .text("created_at", r.created_at)
        .finish();
}

ReversalRequest decode_reversal_request(const Json& v) {
    FieldReader r(v);
    // A braced initializer evaluates left to right, so a missing movement_id is reported before a
    // missing reason.
    return ReversalRequest{r.text("movement_id"), r.text("reason")};
}

RetirementRequest decode_retirement_request(const Json& v) {
    FieldReader r(v);
    // Likewise, "id" is read and checked before "retired".
    return RetirementRequest{r.text("id"), r.boolean("retired")};
}

}  // namespace kestrova
