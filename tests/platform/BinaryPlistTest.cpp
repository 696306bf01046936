#include "platform/BinaryPlist.h"

#include "platform/Files.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

using namespace velmora;
using namespace velmora::bplist;

namespace {

std::string runCommand(const std::string &command)
{
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE *)> pipe(::popen(command.c_str(), "r"), ::pclose);
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get()))
        out += buffer;
    return out;
}

// Python's plistlib is the independent reader: what it prints is what any standard reader sees. The
// expression goes inside single quotes: it may use double quotes only.
std::string readWithPython(const std::filesystem::path &file, const std::string &expression)
{
    return runCommand("python3 -c 'import plistlib,sys; p=plistlib.load(open(sys.argv[1],\"rb\")); print(" + expression
                      + ")' " + file.string());
}

} // namespace

TEST(BinaryPlist, AStandardReaderReadsEveryKindWeWrite)
{
    Writer writer;
    const std::vector<std::pair<std::string, Ref>> values = {
        {"ascii", writer.string("TempNow")},
        {"chinese", writer.string("北京・晴")},
        {"astral", writer.string("𠀋")},                  // beyond the 16-bit plane: a surrogate pair
        {"broken", writer.string(std::string("a\xff" "b", 3))}, // not UTF-8: shown as U+FFFD
        {"empty", writer.string("")},
        {"long", writer.string(std::string(300, 'x'))},   // length past the marker's nibble
        {"small", writer.integer(7)},
        {"wide", writer.integer(100000)},
        {"huge", writer.integer(5000000000)},
        {"negative", writer.integer(-42)},
        {"real", writer.real(503392800.123456)},
        {"yes", writer.boolean(true)},
        {"no", writer.boolean(false)},
        {"uid", writer.uid(70000)},
    };
    std::vector<std::pair<Ref, Ref>> entries;
    for (const auto &[key, value] : values)
        entries.emplace_back(writer.string(key), value);
    entries.emplace_back(writer.string("list"), writer.array({writer.integer(1), writer.string("二")}));
    test::TempDir dir;
    ASSERT_FALSE(writeFileAtomically(dir / "all.plist", writer.finish(writer.dict(entries))));

    EXPECT_EQ(readWithPython(dir / "all.plist", "list(p.keys())"),
              "['ascii', 'chinese', 'astral', 'broken', 'empty', 'long', 'small', 'wide', 'huge', 'negative', 'real', "
              "'yes', 'no', 'uid', 'list']\n");
    EXPECT_EQ(readWithPython(dir / "all.plist",
                             "p[\"ascii\"], p[\"chinese\"], p[\"astral\"], p[\"broken\"], p[\"empty\"], len(p[\"long\"]), p[\"small\"], "
                             "p[\"wide\"], p[\"huge\"], p[\"negative\"], repr(p[\"real\"]), p[\"yes\"], p[\"no\"], p[\"uid\"].data, p[\"list\"]"),
              "TempNow 北京・晴 𠀋 a\uFFFDb  300 7 100000 5000000000 -42 503392800.123456 True False 70000 [1, '二']\n");

    // And ours reads back the same.
    auto document = Document::open(test::readText(dir / "all.plist"));
    ASSERT_TRUE(document);
    const Ref top = document->top();
    EXPECT_EQ(document->string(*document->dictValue(top, "chinese")), "北京・晴");
    EXPECT_EQ(document->string(*document->dictValue(top, "astral")), "𠀋");
    EXPECT_EQ(document->string(*document->dictValue(top, "broken")), "a\uFFFDb");
    EXPECT_EQ(document->integer(*document->dictValue(top, "huge")), 5000000000);
    EXPECT_EQ(document->integer(*document->dictValue(top, "negative")), -42);
    EXPECT_EQ(document->real(*document->dictValue(top, "real")), 503392800.123456);
    EXPECT_EQ(document->boolean(*document->dictValue(top, "no")), false);
    EXPECT_EQ(document->uid(*document->dictValue(top, "uid")), 70000u);
    EXPECT_EQ(document->arraySize(*document->dictValue(top, "list")), 2u);
    EXPECT_FALSE(document->dictValue(top, "absent"));
    EXPECT_FALSE(document->string(*document->dictValue(top, "small"))); // asked for the wrong kind
}

// Past 255 and 65,535 objects the references take two and four bytes.
TEST(BinaryPlist, LargeFilesUseWiderReferencesThatBothReadersFollow)
{
    for (int count : {200, 3000, 70000}) {
        Writer writer;
        std::vector<Ref> items;
        for (int i = 0; i < count; ++i)
            items.push_back(writer.string("s" + std::to_string(i)));
        test::TempDir dir;
        ASSERT_FALSE(writeFileAtomically(dir / "big.plist", writer.finish(writer.array(items))));
        EXPECT_EQ(readWithPython(dir / "big.plist", "len(p), p[-1]"),
                  std::to_string(count) + " s" + std::to_string(count - 1) + "\n");
        auto document = Document::open(test::readText(dir / "big.plist"));
        ASSERT_TRUE(document);
        EXPECT_EQ(document->arraySize(document->top()), static_cast<std::size_t>(count));
        EXPECT_EQ(document->string(*document->arrayItem(document->top(), count - 1)), "s" + std::to_string(count - 1));
    }
}

TEST(BinaryPlist, FilesOfOtherWritersAreRead)
{
    test::TempDir dir;
    const auto file = dir / "python.plist";
    runCommand("python3 -c 'import plistlib,sys; plistlib.dump({\"k\": [plistlib.UID(3), \"über\", 1.5, -1, True], "
               "\"n\": 2**40}, open(sys.argv[1], \"wb\"), fmt=plistlib.FMT_BINARY)' " + file.string());
    auto document = Document::open(test::readText(file));
    ASSERT_TRUE(document);
    const Ref list = *document->dictValue(document->top(), "k");
    EXPECT_EQ(document->uid(*document->arrayItem(list, 0)), 3u);
    EXPECT_EQ(document->string(*document->arrayItem(list, 1)), "über");
    EXPECT_EQ(document->real(*document->arrayItem(list, 2)), 1.5);
    EXPECT_EQ(document->integer(*document->arrayItem(list, 3)), -1);
    EXPECT_EQ(document->boolean(*document->arrayItem(list, 4)), true);
    EXPECT_EQ(document->integer(*document->dictValue(document->top(), "n")), std::int64_t{1} << 40);
}

TEST(BinaryPlist, DamagedFilesAreRefusedOrReadAsAbsentNeverOutsideTheBytes)
{
    Writer writer;
    const std::string good = writer.finish(writer.dict({{writer.string("k"), writer.array({writer.string("v")})}}));
    ASSERT_TRUE(Document::open(good));

    auto patched = [&](std::size_t fromEnd, std::initializer_list<unsigned char> bytes) {
        std::string copy = good;
        std::size_t at = copy.size() - fromEnd;
        for (unsigned char b : bytes)
            copy[at++] = static_cast<char>(b);
        return copy;
    };
    const std::vector<std::pair<const char *, std::string>> refused = {
        {"empty", ""},
        {"another format", "<?xml version=\"1.0\"?><plist/>"},
        {"truncated", good.substr(0, good.size() - 1)},
        {"offset size 0", patched(26, {0})},
        {"reference size 9", patched(25, {9})},
        {"no objects", patched(24, {0, 0, 0, 0, 0, 0, 0, 0})},
        {"more objects than bytes", patched(24, {0, 0, 0, 0, 0, 0, 1, 0})},
        {"top past the objects", patched(16, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})},
        {"table past the end", patched(8, {0, 0, 0, 0, 0, 0, 0x10, 0})},
        {"table inside the header", patched(8, {0, 0, 0, 0, 0, 0, 0, 2})},
    };
    for (const auto &[what, bytes] : refused)
        EXPECT_FALSE(Document::open(bytes)) << what;

    // Damage inside the objects opens, but reads as absent.
    std::string badReference = good;
    badReference[badReference.find('\xA1') + 1] = '\x7F'; // the array's item points past the table
    auto document = Document::open(badReference);
    ASSERT_TRUE(document);
    const auto list = document->dictValue(document->top(), "k");
    ASSERT_TRUE(list);
    EXPECT_FALSE(document->array(*list));
    EXPECT_FALSE(document->arrayItem(*list, 0));

    std::string longString = good;
    longString[longString.find("\x51v")] = '\x5E'; // a length that runs into the offset table
    document = Document::open(longString);
    ASSERT_TRUE(document);
    EXPECT_FALSE(document->string(*document->arrayItem(*document->dictValue(document->top(), "k"), 0)));
}
