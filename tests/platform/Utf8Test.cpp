#include "platform/Utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace velmora;

namespace {

// Each text cut into characters, with the code point each decodes to (0 for "no character").
TEST(Utf8, EveryByteThatStartsNoValidSequenceIsACharacterOfItsOwn)
{
    struct Case {
        const char *what;
        std::string text;
        std::vector<std::string> characters;
        std::vector<char32_t> decoded;
    };
    const Case cases[] = {
        {"ASCII", "ab", {"a", "b"}, {U'a', U'b'}},
        {"two, three and four bytes", "\xC2\xB0\xE5\x8C\x97\xF0\x9F\x8C\xA7", {"\xC2\xB0", "\xE5\x8C\x97", "\xF0\x9F\x8C\xA7"},
         {U'°', U'北', U'\U0001F327'}},
        {"a stray continuation byte", "\x80" "a", {"\x80", "a"}, {0, U'a'}},
        {"a cut character at the end", "a\xE5\x8C", {"a", "\xE5", "\x8C"}, {U'a', 0, 0}},
        {"a cut character before ASCII", "\xE5\x8C" "b", {"\xE5", "\x8C", "b"}, {0, 0, U'b'}},
        {"a lead byte that starts nothing", "\xFF\xFE", {"\xFF", "\xFE"}, {0, 0}},
        {"an overlong slash", "\xC0\xAF", {"\xC0", "\xAF"}, {0, 0}},
        {"an overlong three-byte form", "\xE0\x80\xAF", {"\xE0", "\x80", "\xAF"}, {0, 0, 0}},
        {"a surrogate", "\xED\xA0\x80", {"\xED", "\xA0", "\x80"}, {0, 0, 0}},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {"\xF4", "\x90", "\x80", "\x80"}, {0, 0, 0, 0}},
        {"the last code point", "\xF4\x8F\xBF\xBF", {"\xF4\x8F\xBF\xBF"}, {U'\U0010FFFF'}},
        {"a four-byte lead before a three-byte character", "\xF0\xE5\x8C\x97", {"\xF0", "\xE5\x8C\x97"}, {0, U'北'}},
        {"a NUL byte", std::string("a\0b", 3), {"a", std::string(1, '\0'), "b"}, {U'a', 0, U'b'}},
        {"nothing", "", {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const auto pieces = utf8::characters(c.text);
        EXPECT_EQ(std::vector<std::string>(pieces.begin(), pieces.end()), c.characters);
        EXPECT_EQ(utf8::characterCount(c.text), c.characters.size());
        for (std::size_t limit = 0; limit <= c.text.size() + 1; ++limit)
            EXPECT_EQ(utf8::characterCountAtMost(c.text, limit), c.characters.size() <= limit) << "limit " << limit;

        std::vector<char32_t> decoded;
        std::size_t pos = 0;
        std::size_t piece = 0;
        while (pos < c.text.size()) {
            const std::size_t before = pos;
            decoded.push_back(utf8::decode(c.text, pos).value_or(0));
            ASSERT_LT(piece, c.characters.size());
            EXPECT_EQ(pos - before, c.characters[piece].size()) << "decode steps as far as the character reaches";
            EXPECT_EQ(utf8::characterLength(c.text, before), c.characters[piece].size());
            ++piece;
        }
        // A NUL decodes to itself; the table writes 0 for "none" and for NUL alike.
        EXPECT_EQ(decoded, c.decoded);
    }
}

TEST(Utf8, AppendWritesWhatDecodeReads)
{
    for (const char32_t cp : {U'\0', U'a', U'\x7F', U'\x80', U'°', U'\x7FF', U'\x800', U'北', U'\xFFFD', U'\xFFFF',
                              U'\U00010000', U'\U0001F327', U'\U0010FFFF'}) {
        std::string text;
        utf8::append(text, cp);
        std::size_t pos = 0;
        EXPECT_EQ(utf8::decode(text, pos), cp) << static_cast<unsigned>(cp);
        EXPECT_EQ(pos, text.size()) << static_cast<unsigned>(cp);
    }
}

} // namespace
