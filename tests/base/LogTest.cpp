/*
 * Checks the text that reaches the console and logs: capturing lines, quoting strings, the
 * playback prefix, and the printed form of numbers, optionals and dates. Expected strings are
 * written out in full, so a change of format shows up here.
 */
#include "base/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "base/ValueText.h"

namespace tarvello {
namespace {

// The innermost live capture takes the lines, so "two" never reaches `outer`, which carries on
// once `inner` is gone. take() also empties the capture.
TEST(Console, CaptureCollectsLinesAndNests) {
    ConsoleCapture outer;
    consoleLine("one");
    {
        ConsoleCapture inner;
        consoleLine("two");
        EXPECT_EQ(inner.lines(), std::vector<std::string>{"two"});
    }
    consoleLine("three");
    EXPECT_TRUE(outer.contains("thr"));
    EXPECT_EQ(outer.take(), (std::vector<std::string>{"one", "three"}));
    EXPECT_TRUE(outer.lines().empty());
}

TEST(Log, QuotedForm) {
    const struct {
        std::string_view text;
        std::string expected;
    } cases[] = {
        {"plain text", R"("plain text")"},
        {"", R"("")"},
        {R"(a "b" 'c' \d)", R"("a \"b\" \'c\' \\d")"},
        {"l1\nl2\tt\rr", R"("l1\nl2\tt\rr")"},
        {"\x1b[31m\x7f", R"("\u{1b}[31m\u{7f}")"},
        {"\x01", R"("\u{1}")"},
        {std::string_view("nul\0", 4), R"("nul\0")"},
        {"Grüße 日本 🎉", "\"Grüße 日本 🎉\""},
        {"bad\xff\xc3", "\"bad\xEF\xBF\xBD\xEF\xBF\xBD\""},
        {"\xed\xa0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // a surrogate is not UTF-8
    };
    for (const auto& c : cases)
        EXPECT_EQ(quoted(c.text), c.expected) << c.expected;
}

TEST(Log, PlaybackPrefixTruncatesToMilliseconds) {
    // 12.3459 s is 12345.9 ms, which rounding would turn into 12346.
    EXPECT_EQ(playbackLinePrefix(12.3459), "[playback 12345ms] ");
    EXPECT_EQ(playbackLinePrefix(0), "[playback 0ms] ");
    EXPECT_EQ(playbackLinePrefix(0.0009), "[playback 0ms] ");
}

TEST(ValueText, Doubles) {
    // The digits are the fewest that read back as the same double, and a whole number keeps ".0".
    // Exponent form starts at 2^53, 9007199254740992, and below 0.0001, with at least two exponent
    // digits.
    const struct {
        double value;
        const char* expected;
    } cases[] = {
        {1.0, "1.0"},
        {-0.0, "-0.0"},
        {30, "30.0"},
        {0.1, "0.1"},
        {100.0 / 3, "33.333333333333336"},
        {1e16, "1e+16"},
        {9007199254740991.0, "9007199254740991.0"},
        {9007199254740992.0, "9.007199254740992e+15"},
        {1e-05, "1e-05"},
        {0.0001, "0.0001"},
        {-2.5e-7, "-2.5e-07"},
        {1.5e300, "1.5e+300"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(describeDouble(c.value), c.expected) << c.expected;
}

TEST(ValueText, OptionalsAndOthers) {
    EXPECT_EQ(describeOptional(std::optional<std::string>("a\"b")), R"(Optional("a\"b"))");
    EXPECT_EQ(describeOptional(std::optional<std::string>()), "nil");
    EXPECT_EQ(describeOptional(std::optional<double>(2)), "Optional(2.0)");
    EXPECT_EQ(describeOptional(std::optional<int>(-4)), "Optional(-4)");
    EXPECT_EQ(describeOptional(std::optional<bool>(false)), "Optional(false)");
    EXPECT_EQ(describeBool(true), "true");
    EXPECT_EQ(describeDate(Date::fromReference(0)), "2001-01-01 00:00:00 +0000");
    // The fraction is rounded down, not towards zero: 1.5 s before 1970 is 23:59:58.5 and prints
    // as :58.
    EXPECT_EQ(describeOptional(std::optional<Date>(Date::fromUnix(-1.5))),
              "Optional(1969-12-31 23:59:58 +0000)");
}

}  // namespace
}  // namespace tarvello
