/*
 * Writes readings to CSV files, either row by row through a log that stays open or whole in one
 * call, and reports failures as error codes taken from errno. Open and Append share Write, which
 * closes the log when it fails. The whole-file functions use streams of their own and leave a
 * log's state alone.
 */
#include "readings/reading_log.h"

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "readings/iso_time.h"
#include "readings/reading_csv.h"
#include "readings/temperature_record.h"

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
    // Cleared so that LastError cannot report a leftover from an earlier call; if the failure sets
    // nothing, it falls back to EIO.
    errno = 0;
    out_.open(path, std::ios::binary | std::ios::app);
    if (!out_.is_open()) return LastError();
    // Set only once the file is open: after a failed open, Path() still names the previous file.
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
    // Flushing each time makes a failure show in the call that wrote the row, not in a later one.
    out_.flush();
    if (out_) return {};
    // Taken before Close, whose own library calls may change errno.
    const std::error_code error = LastError();
    Close();
    return error;
}

void ReadingLog::Close() {
    if (out_.is_open()) out_.close();
    // Drops the failure bits a failed write or close leaves on the stream.
    out_.clear();
}

std::error_code WriteWholeFile(const std::filesystem::path& path, const std::string& text) {
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) return LastError();
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.flush();
    if (!out) return LastError();
    // Closing can fail even after a good flush, so it is checked separately.
    out.close();
    if (out.fail()) return LastError();
    return {};
}

std::error_code WriteReadingsCsv(const std::filesystem::path& path, const TemperatureRecord& record,
                                 std::uint64_t begin, std::uint64_t end) {
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.is_open()) return LastError();
    out << kReadingsCsvHeader;
    // The range is clipped to what the record holds, and the loop stops at the first failed write.
    // An empty range leaves just the header.
    for (std::uint64_t i = std::max(begin, record.First()); i < std::min(end, record.End()) && out; ++i) {
        const Reading r = record.At(i);
        const std::chrono::system_clock::time_point wall{std::chrono::milliseconds(r.time.wallMs)};
        out << ReadingCsvRow(LocalTimestamp(wall), r.sample);
    }
    out.flush();
    if (!out) return LastError();
    out.close();
    if (out.fail()) return LastError();
    return {};
}
