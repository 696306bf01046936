// Outside text printed for a person: nothing in it may drive the terminal or reorder what is read.
#include "platform/PrintableText.h"

#include <gtest/gtest.h>

using namespace velmora;

TEST(PrintableText, ControlsBecomeSpacesAndReorderingIsRemoved)
{
    const std::pair<std::string, std::string> cases[] = {
        {"北京", "北京"},
        {"Zürich 東京 ・", "Zürich 東京 ・"},
        {"", ""},
        // OSC 52 (write the clipboard), ended by BEL or by ST
        {"\x1b]52;c;cm0gLXJmIH4=\x07北京", " ]52;c;cm0gLXJmIH4= 北京"},
        {"\x1b]52;c;eA==\x1b\\", " ]52;c;eA== \\"},
        // clear the screen, a hyperlink, a cursor move
        {"\x1b[2J\x1b[H上海", " [2J [H上海"},
        {"\x1b]8;;http://x.test\x1b\\a\x1b]8;;\x1b\\", " ]8;;http://x.test \\a ]8;; \\"},
        // BEL, BS, CR, LF, TAB, DEL, NUL
        {std::string("a\x07\b\r\n\t\x7f", 7) + std::string(1, '\0') + "b", "a       b"},
        // C1 controls: CSI, OSC, NEL, ST (UTF-8 encoded)
        {"a\xC2\x9B" "2Jb\xC2\x9D" "0;x\xC2\x9C\xC2\x85" "c", "a 2Jb 0;x  c"},
        // line and paragraph separators
        {"a\xE2\x80\xA8" "b\xE2\x80\xA9" "c", "a b c"},
        // bidirectional embeddings, overrides and isolates: removed ("txt.exe" stays as it reads)
        {"\xE2\x80\xAE" "exe.txt", "exe.txt"},
        {"a\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD\xE2\x80\xAE" "b", "ab"},
        {"a\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9" "b", "ab"},
        // not UTF-8: each bad byte shows as U+FFFD
        {"\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xE5\x8C", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},             // an overlong "/"
        {"\xC1\x9B", "\xEF\xBF\xBD\xEF\xBF\xBD"},             // an overlong ESC
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"}, // a surrogate
    };
    for (const auto &[text, shown] : cases)
        EXPECT_EQ(printableText(text), shown) << testing::PrintToString(text);
}

TEST(PrintableText, WhatCountsAsAControl)
{
    for (const char32_t cp : {0x00u, 0x07u, 0x1Bu, 0x1Fu, 0x7Fu, 0x80u, 0x9Bu, 0x9Fu, 0x2028u, 0x2029u, 0x202Au, 0x202Eu,
                              0x2066u, 0x2069u})
        EXPECT_TRUE(isControlCharacter(cp)) << std::hex << static_cast<unsigned>(cp);
    for (const char32_t cp : {0x20u, 0x7Eu, 0xA0u, 0x30FBu, 0x5317u, 0x200Du, 0x2070u, 0xFFFDu, 0x1F600u})
        EXPECT_FALSE(isControlCharacter(cp)) << std::hex << static_cast<unsigned>(cp);
}
