// What the readings become outside the program: CSV rows, the log file
// (appended to, full disk), PNG files read back by another reader; and the
// plot's axes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include "board/wire/thermistor.h"
#include "readings/plot_scale.h"
#include "readings/png_image.h"
#include "readings/reading_csv.h"
#include "readings/reading_log.h"
#include "tests/support/child_process.h"
#include "tests/support/file_text.h"

namespace {

using std::chrono::milliseconds;

// A folder of its own for each object, removed with its contents when the object goes, also when
// an ASSERT leaves the test early.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/pelidrome-readings-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::filesystem::path operator/(const char* name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

TEST(ReadingCsv, RowsAreTheWatchToolsRows) {
    char celsius[16];
    // The expected text comes from the same conversion function, so this pins the row's format,
    // one decimal and the raw sample last, and not the thermistor's curve.
    std::snprintf(celsius, sizeof celsius, "%.1f", TemperatureFromAdc(30000));
    EXPECT_EQ(ReadingCsvRow("2026-12-31T10:00:00.000+09:00", 30000),
              std::string("2026-12-31T10:00:00.000+09:00,") + celsius + ",30000\n");
    // A failed reading keeps both commas, so the row still has three columns.
    EXPECT_EQ(ReadingCsvRow("2026-12-31T10:00:01.000+09:00", std::nullopt), "2026-12-31T10:00:01.000+09:00,,\n");
    EXPECT_EQ(kReadingsCsvHeader, "time,celsius,sample\n");
}

TEST(ReadingLogTest, HeaderOnlyWhenTheFileIsNewOrEmpty) {
    TempDir dir;
    const std::string row = ReadingCsvRow("t", 30000);
    struct Case {
        const char* name;
        const char* before;  // nullptr: no file
        std::string after;
    };
    const std::string header(kReadingsCsvHeader);
    const Case cases[] = {
        {"new file", nullptr, header + row},
        {"empty file", "", header + row},
        {"file with rows", "time,celsius,sample\nold,,\n", header + "old,,\n" + row},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = dir / c.name;
        // The temporary stream closes at the end of the statement, so the text is on disk before
        // the log opens the file. An empty `before` still creates the file; a null one leaves it
        // missing.
        if (c.before) std::ofstream(path) << c.before;
        ReadingLog log;
        // Open and Append return an error code, which is true when there is an error: ASSERT_FALSE
        // here means success.
        ASSERT_FALSE(log.Open(path));
        EXPECT_TRUE(log.IsOpen());
        // The log is still open when the file is read below, so the row must not wait in a buffer
        // for the close.
        ASSERT_FALSE(log.Append(row));
        // Each row is in the file as soon as it is appended.
        EXPECT_EQ(ReadFile(path.string()), c.after);
    }
}

TEST(ReadingLogTest, AFullDiskClosesTheLogWithItsCause) {
    ReadingLog log;
    // Not a regular file: a header goes first, and cannot be written.
    const std::error_code opened = log.Open("/dev/full");
    // Opening /dev/full works and writing to it fails with "no space", so the error can only come
    // from the header's write.
    EXPECT_EQ(opened, std::errc::no_space_on_device) << opened.message();
    EXPECT_FALSE(log.IsOpen());
    // After the failure the log is closed, so a later row reports a bad descriptor and not a full
    // disk again.
    EXPECT_EQ(log.Append("x\n"), std::errc::bad_file_descriptor);

    TempDir dir;
    EXPECT_TRUE(log.Open(dir / "missing-folder" / "log.csv")) << "opened in a folder that is not there";
    EXPECT_FALSE(log.IsOpen());
    EXPECT_EQ(WriteWholeFile("/dev/full", "data"), std::errc::no_space_on_device);
}

// Read back by Python's zlib and its own CRC, not by the code that wrote it.
TEST(PngImage, ReadsBackWithAnotherDecoder) {
    // Each row is a filter byte and 3 bytes a pixel. 3 x 2 makes 2 * 10 = 20 bytes, one block; 300
    // x 200 makes 200 * 901 = 180200, which needs at least three.
    struct Case {
        const char* name;
        int width, height;
    };
    // One stored block, and many (a block holds at most 65535 bytes).
    const Case cases[] = {{"tiny", 3, 2}, {"several blocks", 300, 200}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(c.width * c.height * 3));
        // The pattern repeats every 251 bytes, which does not divide the 900 bytes of a wide row,
        // so neighbouring rows differ and a shifted or swapped row is noticed.
        for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = static_cast<std::uint8_t>(i * 7 % 251);
        TempDir dir;
        const auto png = dir / "picture.png";
        const auto raw = dir / "pixels.rgb";
        ASSERT_FALSE(WriteWholeFile(png, EncodePng(c.width, c.height, rgb)));
        ASSERT_FALSE(WriteWholeFile(raw, std::string(rgb.begin(), rgb.end())));
        // Walks the chunks by their big-endian lengths, 12 + n bytes each, and checks every CRC
        // over type and body. Bodies of one type are joined, so the image data may be split over
        // several IDAT chunks. At width 3, row y starts at 10 * y with a filter byte that must be
        // 0, followed by 9 pixel bytes.
        const std::string check =
            "import struct, sys, zlib\n"
            "data = open(sys.argv[1], 'rb').read()\n"
            "assert data[:8] == b'\\x89PNG\\r\\n\\x1a\\n'\n"
            "at, chunks = 8, {}\n"
            "while at < len(data):\n"
            "    n, kind = struct.unpack('>I4s', data[at:at + 8])\n"
            "    body = data[at + 8:at + 8 + n]\n"
            "    assert struct.unpack('>I', data[at + 8 + n:at + 12 + n])[0] == zlib.crc32(kind + body), kind\n"
            "    chunks[kind] = chunks.get(kind, b'') + body\n"
            "    at += 12 + n\n"
            "w, h, depth, colour = struct.unpack('>IIBB', chunks[b'IHDR'][:10])\n"
            "assert (w, h, depth, colour) == (int(sys.argv[3]), int(sys.argv[4]), 8, 2), (w, h, depth, colour)\n"
            "rows = zlib.decompress(chunks[b'IDAT'])\n"
            "pixels = b''.join(rows[y * (1 + 3 * w) + 1:(y + 1) * (1 + 3 * w)] for y in range(h))\n"
            "assert all(rows[y * (1 + 3 * w)] == 0 for y in range(h))\n"
            "assert pixels == open(sys.argv[2], 'rb').read()\n"
            "assert b'IEND' in chunks\n";
        // With -c, sys.argv[0] is "-c" itself, so the picture is argv[1] and the raw pixels
        // argv[2].
        ChildProcess python("/usr/bin/python3", {"-c", check, png.string(), raw.string(), std::to_string(c.width),
                                                 std::to_string(c.height)});
        const int status = python.Wait(milliseconds(10000));
        // The exit status means something only after a normal exit, hence WIFEXITED first. A
        // failed assert in the script exits with 1 and leaves its traceback on stderr.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << python.Stderr();
    }
    EXPECT_EQ(EncodePng(2, 2, std::vector<std::uint8_t>(5)), "") << "fewer pixels than the size says";
}

TEST(PlotScale, AutoScaleKeepsAMinimumSpanAndRoom) {
    struct Case {
        double min, max;
        double low, high;
    };
    // The span is widened about its middle to at least 1, then by a tenth on each side: 23.0..23.1
    // has its middle at 23.05, becomes 22.55..23.55 and then 22.45..23.65.
    const Case cases[] = {
        {23.0, 23.1, 22.45, 23.65},  // noise of 0.1: a span of 1, plus a tenth each side
        {20.0, 20.0, 19.4, 20.6},    // one value
        {10.0, 30.0, 8.0, 32.0},     // wide: a tenth of its own span
        {30.0, 10.0, 8.0, 32.0},     // given the wrong way round
        {-5.0, -4.5, -5.35, -4.15},
    };
    for (const Case& c : cases) {
        const ValueSpan span = AutoScale(c.min, c.max);
        EXPECT_NEAR(span.low, c.low, 1e-9) << c.min << ".." << c.max;
        EXPECT_NEAR(span.high, c.high, 1e-9) << c.min << ".." << c.max;
    }
}

TEST(PlotScale, ValueMarksAreRoundAndInside) {
    struct Case {
        ValueSpan span;
        int most;
        std::vector<double> marks;
    };
    // The finest round step that keeps within `most` wins. Over 22.45..23.65 a step of 0.2 gives
    // six marks, too many for 5 but fine for 8, where 0.1 would give twelve. An empty span has no
    // marks.
    const Case cases[] = {
        {{22.45, 23.65}, 5, {22.5, 23.0, 23.5}},
        {{22.45, 23.65}, 8, {22.6, 22.8, 23.0, 23.2, 23.4, 23.6}},
        {{8, 32}, 5, {10, 15, 20, 25, 30}},
        {{-1.2, 0.7}, 4, {-1.0, -0.5, 0.0, 0.5}},
        {{5, 5}, 5, {}},
    };
    for (const Case& c : cases) {
        const auto marks = ValueMarks(c.span, c.most);
        ASSERT_EQ(marks.size(), c.marks.size()) << c.span.low << ".." << c.span.high;
        for (std::size_t i = 0; i < marks.size(); ++i) EXPECT_NEAR(marks[i], c.marks[i], 1e-9);
    }
}

// Sets the process's time zone for one scope. Objects must end in reverse order of their making,
// since each puts back the value it found.
class TimeZone {
public:
    explicit TimeZone(const char* zone) {
        // Copied at once, because setenv may invalidate the pointer getenv returned. `before_`
        // stays empty when TZ was not set, which the destructor tells apart from a TZ set to "".
        if (const char* was = std::getenv("TZ")) before_ = was;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        if (before_) {
            setenv("TZ", before_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        // The C library keeps the zone it last read, so it has to read the restored value again.
        tzset();
    }

private:
    std::optional<std::string> before_;
};

TEST(PlotScale, TimeMarksFallOnRoundLocalTimes) {
    // 2026-12-31 10:17:23.400 UTC.
    constexpr std::int64_t t = 1'798'712'243'400;
    constexpr std::int64_t s = 1000, m = 60 * s, h = 60 * m;
    struct Case {
        const char* zone;
        std::int64_t length;
        int most;
        std::int64_t step;
        std::vector<std::string> texts;
    };
    // Marks are round in local time: 10:17 UTC is 15:47 in Kolkata, so the first full hour is
    // 16:00, or 10:30 UTC. The five-day marks agree with counting local days from 1970-01-01:
    // 2027-01-02 is day 20820, a multiple of five.
    const Case cases[] = {
        {"UTC", 5 * m, 5, m, {"10:18", "10:19", "10:20", "10:21", "10:22"}},
        {"UTC", 30 * s, 3, 10 * s, {"10:17:30", "10:17:40", "10:17:50"}},
        {"Asia/Kolkata", 3 * h, 3, h, {"16:00", "17:00", "18:00"}},  // UTC+5:30
        {"Asia/Tokyo", 24 * h, 4, 6 * h, {"00:00", "06:00", "12:00", "18:00"}},
        {"Asia/Tokyo", 20 * 24 * h, 4, 5 * 24 * h, {"01-02", "01-07", "01-12", "01-17"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        // Has to live to the end of the loop body, as both the marks and their texts are made in
        // local time.
        TimeZone zone(c.zone);
        const TimeMarks marks = TimeMarksBetween(t, t + c.length, c.most);
        EXPECT_EQ(marks.stepMs, c.step);
        std::vector<std::string> texts;
        for (std::int64_t mark : marks.wallMs) {
            EXPECT_GE(mark, t);
            EXPECT_LE(mark, t + c.length);
            // The step picks the format: seconds are shown for steps under a minute, hours and
            // minutes up to a day, and month and day beyond it.
            texts.push_back(TimeMarkText(mark, marks.stepMs));
        }
        EXPECT_EQ(texts, c.texts);
    }
}

}  // namespace
