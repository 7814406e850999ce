/*
 * Builds each AppError's display text once, at construction, by putting the kind's label in front
 * of the payload; the two kinds without a payload get a fixed text instead.
 */
#include "errors/errors.hpp"

namespace kestrova {

namespace {

std::string display_text(AppError::Kind kind, const std::string& payload) {
    switch (kind) {
        case AppError::Kind::Crypto:
            return "加密错误: " + payload;
        case AppError::Kind::Database:
            return "数据库错误: " + payload;
        case AppError::Kind::Serialize:
            return "序列化错误: " + payload;
        case AppError::Kind::MasterPasswordWrong:
            return "主密码错误";
        case AppError::Kind::AppLocked:
            return "应用已锁定";
        case AppError::Kind::NotFound:
            return "未找到记录: " + payload;
        case AppError::Kind::InsufficientStock:
            return "库存不足: " + payload;
        case AppError::Kind::File:
            return "文件错误: " + payload;
        case AppError::Kind::InvalidQuery:
            return "查询无效: " + payload;
        case AppError::Kind::Reversal:
            return "冲销失败: " + payload;
    }
    // Reached only for a Kind value outside the enumerators; then the payload alone is shown.
    return payload;
}

}  // namespace

// display_ is declared after payload_, so it reads the stored payload_; the moved-from parameter
// would be empty by then.
AppError::AppError(Kind kind, std::string payload)
    : kind_(kind), payload_(std::move(payload)), display_(display_text(kind_, payload_)) {}

}  // namespace kestrova
