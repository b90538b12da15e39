#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace platform {

// Bytes handed over in many pieces, written in few calls: small pieces are
// gathered in a buffer of BUFFER_SIZE, large ones go out as they are. After
// the first failed write nothing more is written; finish() says whether all
// went out.
class GatheredWrites {
public:
    static constexpr std::size_t BUFFER_SIZE = 64 * 1024;

    // `write_all` writes all it is given or returns false.
    explicit GatheredWrites(std::function<bool(std::string_view)> write_all)
        : write_all_(std::move(write_all)) {
        buffer_.reserve(BUFFER_SIZE);
    }

    void write(std::string_view bytes) {
        if (failed_ || bytes.empty()) return;
        if (buffer_.size() + bytes.size() <= BUFFER_SIZE) {
            buffer_.append(bytes);
            return;
        }
        if (!flush()) return;
        if (bytes.size() < BUFFER_SIZE / 2) {
            buffer_.append(bytes);
        } else {
            failed_ = !write_all_(bytes);
        }
    }

    bool finish() { return flush(); }

private:
    bool flush() {
        if (!failed_ && !buffer_.empty()) failed_ = !write_all_(buffer_);
        buffer_.clear();
        return !failed_;
    }

    std::function<bool(std::string_view)> write_all_;
    std::string buffer_;
    bool failed_ = false;
};

}  // namespace platform
