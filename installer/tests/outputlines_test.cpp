/*
 * Tests how raw output, arriving in chunks of any size, is cut into lines for display. Each case
 * feeds its chunks to a fresh OutputLineSplitter, which appends finished lines to a vector, and
 * then calls finish() for what is left over. A table covers the cutting rules, and a separate test
 * covers a long run of lines.
 */
#include "outputlines.h"

#include "casename.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase
{
    const char* name;
    std::vector<std::string> chunks;  // as the pipe hands them over
    std::vector<std::string> lines;   // up to and including the end of output
};

class OutputLines : public testing::TestWithParam<SplitCase>
{
};

TEST_P(OutputLines, AreCutAsPrinted)
{
    OutputLineSplitter splitter;
    std::vector<std::string> lines;
    for (const std::string& chunk : GetParam().chunks)
        splitter.feed(chunk, lines);
    // Without this call an unfinished last line would be missing: "a\nb" gives "a " while feeding,
    // and "b" comes only at the end.
    splitter.finish(lines);
    EXPECT_EQ(lines, GetParam().lines);
}

const std::string k1023(1023, 'a');

// A line feed or carriage return turns into one blank, so no byte is lost: "x\r\n" gives "x" and
// two blanks. A piece holds at most 1023 bytes, its blank included. 1022 letters and their blank
// just fit; 1023 letters fill the piece and leave the blank as a line of its own; 2500 letters
// give 1023, 1023 and 454 plus the blank. The zero byte case passes its length, as a plain literal
// would end at the zero.
INSTANTIATE_TEST_SUITE_P(
    Table, OutputLines,
    testing::Values(
        SplitCase{"one line", {"hello\n"}, {"hello "}}, SplitCase{"carriage return and line feed", {"x\r\n"}, {"x  "}},
        SplitCase{"carriage return inside", {"50%\r60%\r\n"}, {"50% 60%  "}},
        SplitCase{"lines split across chunks", {"ab", "c\nd", "e\n"}, {"abc ", "de "}},
        SplitCase{"empty lines", {"\n\n"}, {" ", " "}}, SplitCase{"unfinished last line", {"a\nb"}, {"a ", "b"}},
        SplitCase{"no output", {}, {}},
        SplitCase{"line of exactly 1022 bytes", {std::string(1022, 'a') + "\n"}, {std::string(1022, 'a') + " "}},
        SplitCase{"line of exactly 1023 bytes", {k1023 + "\n"}, {k1023, " "}},
        SplitCase{"long line in three parts",
                  {std::string(2500, 'b') + "\n"},
                  {std::string(1023, 'b'), std::string(1023, 'b'), std::string(454, 'b') + " "}},
        SplitCase{
            "long line arriving byte by byte", std::vector<std::string>(1024, "c"), {std::string(1023, 'c'), "c"}},
        SplitCase{"zero bytes are kept", {std::string("a\0b\n", 4)}, {std::string("a\0b ", 4)}}),
    CaseNameOf());

TEST(OutputLineSplitter, KeepsManyLinesInOrder)
{
    OutputLineSplitter splitter;
    std::vector<std::string> lines;
    std::string output;
    for (int i = 0; i < 20000; ++i)
        output += "line " + std::to_string(i) + "\n";
    // Odd chunk sizes cut lines anywhere.
    for (size_t at = 0; at < output.size(); at += 4093)
        splitter.feed(std::string_view(output).substr(at, 4093), lines);
    splitter.finish(lines);
    // This has to stop the test on a wrong count, or the loop below could index past the end of
    // the vector.
    ASSERT_EQ(lines.size(), 20000u);
    for (int i = 0; i < 20000; ++i)
        ASSERT_EQ(lines[static_cast<size_t>(i)], "line " + std::to_string(i) + " ");
}

}  // namespace
