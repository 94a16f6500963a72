#include "preview.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Red to blue with its middle at a quarter, a zero-width green segment at
// 0.5, then white at half opacity to black.
const std::string kText =
    "GIMP Gradient\nName: t\n3\n"
    "0.000000 0.125000 0.500000 1.000000 0.000000 0.000000 1.000000 0.000000 0.000000 1.000000 1.000000 0 0 0 0\n"
    "0.500000 0.500000 0.500000 0.000000 1.000000 0.000000 1.000000 0.000000 1.000000 0.000000 1.000000 0 0 0 0\n"
    "0.500000 0.750000 1.000000 1.000000 1.000000 1.000000 0.500000 0.000000 0.000000 0.000000 1.000000 0 0 0 0\n";

TEST(Preview, SamplesAsGimpPaintsTheSegments) {
    struct Case {
        double position;
        CssColour colour;
    };
    const Case cases[] = {
        {0.0, {1, 0, 0, 1}},
        {0.0625, {0.75, 0, 0.25, 1}},  // half way to the middle: a quarter of the way
        {0.125, {0.5, 0, 0.5, 1}},     // the middle: half way
        {0.3125, {0.25, 0, 0.75, 1}},  // half way from the middle to the end: three quarters
        // A boundary belongs to the segment after it: the zero-width one is never seen.
        {0.5, {1, 1, 1, 0.5}},
        {0.75, {0.5, 0.5, 0.5, 0.75}},
        {1.0, {0, 0, 0, 1}},
        {1.5, {0, 0, 0, 1}},  // clamped
    };
    std::vector<double> positions;
    for (const Case& c : cases) positions.push_back(c.position);
    const std::vector<CssColour> sampled = SampleGradientText(kText, positions);
    ASSERT_EQ(sampled.size(), positions.size());
    for (std::size_t i = 0; i < sampled.size(); ++i) {
        const CssColour& want = cases[i].colour;
        EXPECT_NEAR(sampled[i].r, want.r, 1e-9) << cases[i].position;
        EXPECT_NEAR(sampled[i].g, want.g, 1e-9) << cases[i].position;
        EXPECT_NEAR(sampled[i].b, want.b, 1e-9) << cases[i].position;
        EXPECT_NEAR(sampled[i].alpha, want.alpha, 1e-9) << cases[i].position;
    }
    const std::vector<CssColour> none = SampleGradientText("GIMP Gradient\nName: e\n0\n", {0.5});
    EXPECT_EQ(none[0].alpha, 0);
}

TEST(Preview, NearestEntryOfThe256ColourPalette) {
    struct Case {
        int r, g, b, entry;
    };
    const Case cases[] = {
        {0, 0, 0, 16},        {255, 255, 255, 231}, {255, 0, 0, 196},     {0x5f, 0x87, 0xaf, 67},
        {128, 128, 128, 244}, {8, 8, 8, 232},       {238, 238, 238, 255}, {100, 0, 0, 52},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NearestPaletteEntry(c.r / 255.0, c.g / 255.0, c.b / 255.0), c.entry)
            << c.r << "," << c.g << "," << c.b;
    }
}

TEST(Preview, OneLineOfCellsWithTheColoursResetAtItsEnd) {
    const std::string flat =
        "GIMP Gradient\nName: f\n1\n"
        "0.000000 0.500000 1.000000 1.000000 0.501961 0.000000 1.000000 1.000000 0.501961 0.000000 1.000000 0 0 0 0\n";
    EXPECT_EQ(PreviewLine(flat, ColourDepth::TrueColour), "\n\x1b[48;2;255;128;0m" + std::string(48, ' ') + "\x1b[0m");
    EXPECT_EQ(PreviewLine(flat, ColourDepth::Palette256), "\n\x1b[48;5;208m" + std::string(48, ' ') + "\x1b[0m");
    // Fully transparent: mid grey.
    const std::string clear =
        "GIMP Gradient\nName: c\n1\n"
        "0.000000 0.500000 1.000000 1.000000 1.000000 1.000000 0.000000 1.000000 1.000000 1.000000 0.000000 0 0 0 0\n";
    EXPECT_EQ(PreviewLine(clear, ColourDepth::TrueColour),
              "\n\x1b[48;2;128;128;128m" + std::string(48, ' ') + "\x1b[0m");
}

}  // namespace
