#pragma once
// A CSV file the readings are appended to as they come, row by row, in the
// format of readings/reading_csv.h: the header only when the file is new or
// empty, so that a file appended to again reads as one table. A write that
// fails (a full disk, a removed drive) closes the log; the caller keeps the
// readings.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

class ReadingLog {
public:
    // Opens path for appending; on failure the log stays closed.
    std::error_code Open(const std::filesystem::path& path);
    // Writes the row at once; on failure the log is closed.
    std::error_code Append(const std::string& row);
    void Close();

    bool IsOpen() const { return out_.is_open(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::error_code Write(const std::string& text);

    std::ofstream out_;
    std::filesystem::path path_;
};

// Writes text to path whole (replacing the file); the error if it could not.
std::error_code WriteWholeFile(const std::filesystem::path& path, const std::string& text);

class TemperatureRecord;

// Writes the record's readings [begin, end) to path as a CSV file with its
// header (replacing the file); the error if it could not.
std::error_code WriteReadingsCsv(const std::filesystem::path& path, const TemperatureRecord& record,
                                 std::uint64_t begin, std::uint64_t end);
