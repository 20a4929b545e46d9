// The temporary file that a new output.mch is written to, removed on every way out but success.
#pragma once

#include <string>
#include <utility>

namespace mchpack::platform {

// Owns the name of a temporary file and removes the file with `Remove` when it goes out of scope,
// unless keep() says it was moved into place.
template <void (*Remove)(const std::string&)>
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!path_.empty()) Remove(path_);
    }
    const std::string& path() const { return path_; }
    void keep() { path_.clear(); }

private:
    std::string path_;
};

}  // namespace mchpack::platform
