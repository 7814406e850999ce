// Content types of the built-in page's files, by file name extension.
#pragma once

#include <string_view>

namespace kestrova::host {

// The Content-Type to send for `path`; "application/octet-stream" for an unknown
// extension. Text types carry "charset=utf-8".
std::string_view content_type_for(std::string_view path);

}  // namespace kestrova::host
