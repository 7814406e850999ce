// AppError: the one error type every command reports. Each variant has a fixed
// display text; the page receives that text verbatim.
#pragma once

#include <exception>
#include <string>

namespace kestrova {

class AppError : public std::exception {
public:
    enum class Kind {
        Crypto,
        Database,
        Serialize,
        MasterPasswordWrong,
        AppLocked,
        NotFound,
        InsufficientStock,
        File,
        InvalidQuery,
        Reversal,
    };

    static AppError crypto(std::string text) { return {Kind::Crypto, std::move(text)}; }
    static AppError database(std::string sqlite_message) { return {Kind::Database, std::move(sqlite_message)}; }
    static AppError serialize(std::string json_message) { return {Kind::Serialize, std::move(json_message)}; }
    static AppError master_password_wrong() { return {Kind::MasterPasswordWrong, {}}; }
    static AppError app_locked() { return {Kind::AppLocked, {}}; }
    static AppError not_found(std::string id) { return {Kind::NotFound, std::move(id)}; }
    static AppError insufficient_stock(std::string text) { return {Kind::InsufficientStock, std::move(text)}; }
    // A file the user chose (backup, restore, CSV) could not be read, written or used.
    static AppError file(std::string text) { return {Kind::File, std::move(text)}; }
    // A well-formed query the list queries refuse: an unknown sort key, a negative
    // offset, a limit out of range, a time not in the stored form.
    static AppError invalid_query(std::string text) { return {Kind::InvalidQuery, std::move(text)}; }
    // A reversal (冲销) refused: no reason given, or the movement is already reversed.
    static AppError reversal(std::string text) { return {Kind::Reversal, std::move(text)}; }

    Kind kind() const noexcept { return kind_; }
    // The variant's payload (SQLite's message, the identifier sought, ...); empty for
    // the variants without one.
    const std::string& payload() const noexcept { return payload_; }
    // The text the page shows, e.g. "数据库错误: FOREIGN KEY constraint failed".
    const std::string& display() const noexcept { return display_; }
    const char* what() const noexcept override { return display_.c_str(); }

private:
    AppError(Kind kind, std::string payload);

    Kind kind_;
    std::string payload_;
    std::string display_;
};

}  // namespace kestrova
