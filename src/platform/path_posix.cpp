// Paths as POSIX systems, and the page's files in memory, join them: a slash between the names.
#include "platform/environment.h"

namespace mchpack::platform {

std::string pathIn(std::string_view directory, std::string_view name) {
    std::string path(directory);
    if (!path.empty() && path.back() != '/') path += '/';
    return path.append(name);
}

}  // namespace mchpack::platform
