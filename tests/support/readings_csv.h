#pragma once
// Reads back a CSV file of readings as pelidromectl watch --csv and the
// history window write it: the header, then rows of three fields. Fails the
// test on anything else.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

struct CsvRow {
    std::string time, celsius, sample;
};

// Parses the whole text; fails the test on a malformed line.
inline std::vector<CsvRow> ParseCsv(const std::string& text) {
    std::vector<CsvRow> rows;
    EXPECT_FALSE(text.empty());
    if (text.empty()) return rows;
    EXPECT_EQ(text.back(), '\n') << "last row not complete";
    std::istringstream in(text);
    std::string line;
    EXPECT_TRUE(std::getline(in, line));
    EXPECT_EQ(line, "time,celsius,sample");
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::string field;
        std::istringstream cells(line);
        while (std::getline(cells, field, ',')) fields.push_back(field);
        if (!line.empty() && line.back() == ',') fields.push_back("");
        EXPECT_EQ(fields.size(), 3u) << line;
        fields.resize(3);
        rows.push_back({fields[0], fields[1], fields[2]});
    }
    return rows;
}
