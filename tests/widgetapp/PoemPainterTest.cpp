// The poem pictures drawn from the catalogue: every name the card can show gives a picture with the
// couplet in two columns, in its family's colours.
#include "Support.h"

#include "PoemPainter.h"
#include "WidgetCard.h"

#include "widget/PoemPictures.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace {

// Pixels clearly darker than the sheet around them: the ink of the characters.
int inkPixels(const QImage &image, int fromX, int toX, const QColor &ink)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = fromX; x < toX; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const int distance = std::abs(pixel.red() - ink.red()) + std::abs(pixel.green() - ink.green())
                + std::abs(pixel.blue() - ink.blue());
            if (distance < 120)
                ++count;
        }
    return count;
}

struct PoemPainterTest : ::testing::Test {
    QGuiApplication &app = test::guiApplication();
    QString font = WidgetCard::installedSongFamily();
};

TEST_F(PoemPainterTest, EveryPictureNameShowsItsCoupletInTwoColumns)
{
    const auto names = PoemPictures::allPictureNames();
    ASSERT_EQ(names.size(), 9u * 13u + 1u);
    for (const auto &name : names) {
        SCOPED_TRACE(name);
        const QImage image = PoemPainter::paint(name, QSize(192, 240), font);
        ASSERT_FALSE(image.isNull());
        ASSERT_EQ(image.size(), QSize(192, 240));
        const auto palette = PoemPainter::paletteFor(name);
        ASSERT_TRUE(palette);
        // The first line stands right of the middle, the second left of it; both are written.
        EXPECT_GT(inkPixels(image, 96, 192, palette->ink), 300);
        EXPECT_GT(inkPixels(image, 0, 96, palette->ink), 300);
    }
}

TEST_F(PoemPainterTest, TheSheetFollowsSeasonAndWeather)
{
    // The sheet's colour near the top, family by family: no two families look alike.
    std::vector<std::pair<std::string, QColor>> sheets;
    for (const auto &family : PoemPictures::families())
        sheets.emplace_back(std::string(family.name) + "1", QColor());
    sheets.emplace_back("SandPoem1", QColor());
    for (auto &[name, colour] : sheets) {
        const QImage image = PoemPainter::paint(name, QSize(96, 120), font);
        ASSERT_FALSE(image.isNull()) << name;
        colour = image.pixelColor(4, 4);
    }
    for (std::size_t i = 0; i < sheets.size(); ++i)
        for (std::size_t j = i + 1; j < sheets.size(); ++j)
            EXPECT_NE(sheets[i].second, sheets[j].second) << sheets[i].first << " and " << sheets[j].first;
    // Pictures of one family share the sheet; the couplet makes the difference.
    EXPECT_EQ(PoemPainter::paint("SunnySummerPoem2", QSize(96, 120), font).pixelColor(4, 4),
              PoemPainter::paint("SunnySummerPoem9", QSize(96, 120), font).pixelColor(4, 4));
    EXPECT_NE(PoemPainter::paint("SunnySummerPoem2", QSize(96, 120), font),
              PoemPainter::paint("SunnySummerPoem9", QSize(96, 120), font));
}

TEST_F(PoemPainterTest, NamesThatAreNoPoemPictureDrawNothing)
{
    for (const char *name : {"", "SandPoem2", "SunnySummerPoem0", "SunnySummerPoem14", "FoggyPoem07", "DuoYunLabel",
                             "../../etc/passwd", "SunnySummerPoem1?x"}) {
        EXPECT_TRUE(PoemPainter::paint(name, QSize(96, 120), font).isNull()) << name;
        EXPECT_FALSE(PoemPainter::paletteFor(name)) << name;
    }
    EXPECT_TRUE(PoemPainter::paint("SunnySummerPoem1", QSize(0, 120), font).isNull());
}

TEST_F(PoemPainterTest, TheProviderDrawsAtTheSizeAskedWithinBounds)
{
    PoemImageProvider provider(font);
    struct Case {
        QSize requested, drawn;
    };
    const Case cases[] = {
        {QSize(96, 120), QSize(96, 120)},   {QSize(192, 240), QSize(192, 240)},
        {QSize(-1, -1), PoemImageProvider::defaultSize}, {QSize(0, 240), QSize(192, 240)},
        {QSize(192, 0), QSize(192, 240)},  {QSize(100000, 100000), QSize(2048, 2048)},
    };
    for (const auto &c : cases) {
        QSize size;
        const QImage image = provider.requestImage(QStringLiteral("RainyAutumnPoem3"), &size, c.requested);
        EXPECT_EQ(image.size(), c.drawn) << c.requested.width() << "×" << c.requested.height();
        EXPECT_EQ(size, c.drawn);
    }
    QSize size;
    EXPECT_TRUE(provider.requestImage(QStringLiteral("NoSuchPoem1"), &size, QSize(96, 120)).isNull());
}

} // namespace
