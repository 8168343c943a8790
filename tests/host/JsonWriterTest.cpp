/*
 * Feeds byte strings through JsonValidUtf8 and JsonQuoted and expects well-formed UTF-8, including
 * an embedded zero, to pass unchanged, while every byte of a malformed sequence turns into one
 * copy of kBad.
 */
#include "host/JsonWriter.h"

#include <gtest/gtest.h>

namespace {

TEST(JsonWriter, OnlyWellFormedUtf8PassesIntoJson)
{
    // A rejected sequence of n bytes gives n copies of this, as the four-byte case shows.
    const std::string kBad = "\xEF\xBF\xBD";
    const struct {
        std::string strIn;
        std::string strOut;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5"},
        {"a\xFFz", "a" + kBad + "z"},
        {"\xC0\xAF", kBad + kBad},                       // overlong '/'
        {"\xE0\x80\xAF", kBad + kBad + kBad},            // overlong, three bytes
        {"\xED\xA0\x80", kBad + kBad + kBad},            // a surrogate
        {"\xF4\x90\x80\x80", kBad + kBad + kBad + kBad}, // above U+10FFFF
        {"\xE2\x82", kBad + kBad},                       // cut short
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mirrin_host::JsonValidUtf8(c.strIn), c.strOut) << c.strIn;
    EXPECT_EQ(mirrin_host::JsonQuoted(std::string("q\"\xFF\n", 4)), "\"q\\\"" + kBad + "\\n\"");
}

} // namespace
