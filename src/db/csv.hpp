// CSV as spreadsheets read and write it: RFC 4180 fields for writing, and a streaming
// reader over libcsv that reports each record with the line it starts on.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kestrova::csv {

// Written first, so that Excel and WPS read the file as UTF-8.
inline constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
inline constexpr std::string_view kRecordEnd = "\r\n";

// Appends `text` as one field: quoted (quotes doubled) when it holds a comma, a quote,
// a line break or leading/trailing spaces.
void append_field(std::string& out, std::string_view text);

// A text cell a spreadsheet would run as a formula (it begins with = + - @, a tab or a
// carriage return) gets a leading apostrophe; so does one that would become such a
// cell by losing its own leading apostrophe. unprotect_cell undoes exactly that, so
// unprotect_cell(protect_cell(t)) == t for every t.
std::string protect_cell(std::string_view text);
std::string unprotect_cell(std::string_view text);

struct Record {
    std::vector<std::string> fields;
    std::int64_t line = 0;  // 1-based line of the file where the record begins
};

// Parses CSV fed in pieces of any size. A leading byte-order mark is skipped; blank
// lines are skipped; records may span lines inside quotes; CR LF and LF both end a
// record. Fields are kept exactly, spaces included.
class Reader {
public:
    Reader();
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader();

    // Appends the records completed by `bytes` to `out`.
    void feed(std::string_view bytes, std::vector<Record>& out);
    // Ends the input: appends the last record when the text does not end with a line break.
    void finish(std::vector<Record>& out);

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace kestrova::csv
