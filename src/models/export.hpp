// The export document: every product, as
//     {"exported_at": TIME, "products": [...], "version": "1.0.0"}
// with members in ascending byte order of their keys and two-space indentation.
// Written one product at a time, so that the rows need not be held all at once.
#pragma once

#include <string>
#include <string_view>

#include "models/models.hpp"

namespace kestrova {

class ExportDocument {
public:
    // Appends one product. Throws AppError::Serialize for text that is not UTF-8 or a
    // number that is not finite; the document is then unusable.
    void add_product(const Product& p);
    // The whole document, exported at `exported_at` (the stored time form). Leaves
    // this document empty.
    std::string finish(std::string_view exported_at);

private:
    std::string products_;  // the members of the products array, without brackets
};

}  // namespace kestrova
