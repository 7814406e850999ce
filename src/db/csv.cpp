/*
 * Writes CSV fields for spreadsheets and reads CSV through libcsv's callback parser. On the
 * writing side, append_field quotes a field only when needed, and protect_cell / unprotect_cell
 * add and remove one apostrophe in front of any text a spreadsheet would run as a formula. On the
 * reading side, Reader::State owns the libcsv parser and builds the current Record field by field,
 * pushing each finished record into the vector named by the latest feed or finish call. feed hands
 * libcsv one line at a time so the running line count matches the bytes parsed. finish flushes a
 * last record that has no trailing line break.
 */
#include "db/csv.hpp"

#include <csv.h>

#include <algorithm>

#include "errors/errors.hpp"

namespace kestrova::csv {

namespace {

bool is_formula_start(std::string_view text) {
    if (text.empty()) return false;
    const char c = text.front();
    return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

// Every leading apostrophe is skipped before the test, so "'=x" is protected too. protect_cell
// turns it into "''=x", and unprotect_cell, which strips one apostrophe, gives back "'=x".
bool needs_protection(std::string_view text) {
    while (!text.empty() && text.front() == '\'') text.remove_prefix(1);
    return is_formula_start(text);
}

}  // namespace

void append_field(std::string& out, std::string_view text) {
    const bool quote =
        text.find_first_of(",\"\r\n") != std::string_view::npos ||
        (!text.empty() && (text.front() == ' ' || text.back() == ' ' || text.front() == '\t' || text.back() == '\t'));
    if (!quote) {
        out += text;
        return;
    }
    out += '"';
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

std::string protect_cell(std::string_view text) {
    return needs_protection(text) ? "'" + std::string(text) : std::string(text);
}

std::string unprotect_cell(std::string_view text) {
    if (!text.empty() && text.front() == '\'' && needs_protection(text.substr(1))) text.remove_prefix(1);
    return std::string(text);
}

struct Reader::State {
    csv_parser parser{};
    std::vector<Record>* out = nullptr;
    Record current;
    std::int64_t line = 1;              // line of the bytes being fed
    std::int64_t breaks_in_record = 0;  // line breaks inside the quoted fields of `current`
    bool first_bytes = true;

    static void on_field(void* data, std::size_t size, void* self_ptr) {
        auto& self = *static_cast<State*>(self_ptr);
        // A null data pointer is read as an empty field, with the size forced to 0.
        std::string field(static_cast<const char*>(data), data ? size : 0);
        self.breaks_in_record += std::ranges::count(field, '\n');
        self.current.fields.push_back(std::move(field));
    }

    static void on_record(int, void* self_ptr) {
        auto& self = *static_cast<State*>(self_ptr);
        self.current.line = self.line - self.breaks_in_record;
        self.out->push_back(std::move(self.current));
        // The record and its break count are reset so the next record starts empty.
        self.current = Record{};
        self.breaks_in_record = 0;
    }

    void parse(std::string_view bytes) {
        // libcsv returns how many bytes it consumed; anything short of the whole piece is a parse
        // error, reported with libcsv's message.
        if (csv_parse(&parser, bytes.data(), bytes.size(), &State::on_field, &State::on_record, this) != bytes.size())
            throw AppError::file(std::string("CSV 解析失败: ") + csv_strerror(csv_error(&parser)));
    }
};

Reader::Reader() : state_(std::make_unique<State>()) {
    if (csv_init(&state_->parser, CSV_APPEND_NULL) != 0) throw AppError::file("CSV 解析器初始化失败");
    // Spaces belong to the field; the default trims them.
    csv_set_space_func(&state_->parser, [](unsigned char) { return 0; });
}

Reader::~Reader() {
    csv_free(&state_->parser);
}

void Reader::feed(std::string_view bytes, std::vector<Record>& out) {
    State& s = *state_;
    s.out = &out;
    // Only the very first non-empty piece may begin with the byte-order mark; a mark at the start
    // of any later piece is kept as data.
    if (s.first_bytes && !bytes.empty()) {
        s.first_bytes = false;
        if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
    }
    // Fed a line at a time, so that a record ends on the line being fed.
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::size_t size = end == std::string_view::npos ? bytes.size() : end + 1;
        s.parse(bytes.substr(0, size));
        // Only a line feed advances the count; a lone carriage return does not.
        if (end != std::string_view::npos) ++s.line;
        bytes.remove_prefix(size);
    }
}

void Reader::finish(std::vector<Record>& out) {
    State& s = *state_;
    s.out = &out;
    csv_fini(&s.parser, &State::on_field, &State::on_record, &s);
}

}  // namespace kestrova::csv
