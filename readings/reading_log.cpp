#include "readings/reading_log.h"

#include <cerrno>

#include "readings/reading_csv.h"

namespace {

// The cause of the stream's last failure; errno holds it after the failed
// call of the C library underneath.
std::error_code LastError() { return {errno != 0 ? errno : EIO, std::generic_category()}; }

}  // namespace

std::error_code ReadingLog::Open(const std::filesystem::path& path) {
    Close();
    std::error_code ignored;
    // Not a regular file with data (new, empty, or a device): a header first.
    const bool holdsData =
        std::filesystem::is_regular_file(path, ignored) && std::filesystem::file_size(path, ignored) > 0 && !ignored;
    errno = 0;
    out_.open(path, std::ios::binary | std::ios::app);
    if (!out_.is_open()) return LastError();
    path_ = path;
    return holdsData ? std::error_code() : Write(std::string(kReadingsCsvHeader));
}

std::error_code ReadingLog::Append(const std::string& row) {
    if (!IsOpen()) return std::make_error_code(std::errc::bad_file_descriptor);
    return Write(row);
}

std::error_code ReadingLog::Write(const std::string& text) {
    errno = 0;
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    out_.flush();
    if (out_) return {};
    const std::error_code error = LastError();
    Close();
    return error;
}

void ReadingLog::Close() {
    if (out_.is_open()) out_.close();
    out_.clear();
}

std::error_code WriteWholeFile(const std::filesystem::path& path, const std::string& text) {
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) return LastError();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) return LastError();
    out.close();
    if (out.fail()) return LastError();
    return {};
}
