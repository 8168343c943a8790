// mirrin view: the picture of an alignment, checked by the colours of its pixels.
#include "CommandFixture.h"

#include <cairo.h>

#include <filesystem>

using namespace mirrin_test;

namespace {

// The picture as 8-bit pixels, with counts of a colour in a rectangle.
class CPicture {
public:
    // cairo returns an error surface rather than null when the PNG cannot be read, so the
    // destructor can always destroy it and IsValid reports the failure.
    explicit CPicture(const std::string& strPath)
        : m_pSurface(cairo_image_surface_create_from_png(strPath.c_str()))
    {}
    ~CPicture() { cairo_surface_destroy(m_pSurface); }
    // Copying is deleted because each object owns its surface and destroys it once.
    CPicture(const CPicture&) = delete;
    CPicture& operator=(const CPicture&) = delete;

    bool IsValid() const { return cairo_surface_status(m_pSurface) == CAIRO_STATUS_SUCCESS; }
    int Width() const { return cairo_image_surface_get_width(m_pSurface); }
    int Height() const { return cairo_image_surface_get_height(m_pSurface); }
    // Finds the row through the surface stride, reads the 32-bit pixel and masks off the top byte,
    // leaving 0xRRGGBB; x and y must lie inside the picture.
    uint32_t At(int x, int y) const
    {
        const unsigned char* pRow = cairo_image_surface_get_data(m_pSurface) +
                                    y * cairo_image_surface_get_stride(m_pSurface);
        return reinterpret_cast<const uint32_t*>(pRow)[x] & 0xFFFFFF;
    }
    // Pixels of colour 0xRRGGBB within [x0, x1) x [y0, y1).
    int Count(uint32_t nColour, int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += At(x, y) == nColour;
        return n;
    }
    // Counts pixels whose lowest byte, the blue one, is above 0xC0, so white caption text counts
    // while the black background does not.
    int CountBright(int x0, int y0, int x1, int y1) const
    {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += (At(x, y) & 0xFF) > 0xC0;
        return n;
    }

private:
    cairo_surface_t* m_pSurface;
};

// Colours as At returns them, compared exactly with pixels of the picture.
constexpr uint32_t kGuide = 0x255FA8;
constexpr uint32_t kDub = 0xFFCC33;
constexpr uint32_t kEdge = 0x4F4F4F;
constexpr uint32_t kBlack = 0x000000;

class ViewCommand : public CCommandTest {
protected:
    // Every test gets a 1.5 s Guide and a 1.7 s Dub of the same seed, and a picture path in the
    // root folder, not in the outputs folder.
    void SetUp() override
    {
        CCommandTest::SetUp();
        m_strCommand = "view";
        m_strGuide = WriteSpeech("guide.wav", 1.5, 1, 31);
        m_strDub = WriteSpeech("take.wav", 1.7, 1, 31);
        m_strPicture = (m_root / "view.png").string();
    }
    std::string m_strGuide, m_strDub, m_strPicture;
};

TEST_F(ViewCommand, DrawsTheThreeTracesTheEdgesAndTheCaption)
{
    // --preset 5 is the preset whose name the tool prints to stdout.
    const RunResult r =
        Run(Q(m_strGuide) + " " + Q(m_strDub) + " -o " + Q(m_strPicture) + " --preset 5");
    ASSERT_EQ(0, r.nExit) << r.strErr;
    EXPECT_NE(std::string::npos, r.strOut.find("Maximum Expansion"));
    CPicture picture(m_strPicture);
    ASSERT_TRUE(picture.IsValid());
    // 620 by 220 is the size at the default scale.
    EXPECT_EQ(620, picture.Width());
    EXPECT_EQ(220, picture.Height());
    // The upper panel (y 22..92) holds the Guide and, over it, the Aligned trace; the
    // lower one (y 96..166) the Dub. Far right, after the signals, only the background.
    EXPECT_GT(picture.Count(kGuide, 84, 22, 568, 92), 20);
    // The Dub's colour in the upper panel can come only from the Aligned trace drawn over the
    // Guide.
    EXPECT_GT(picture.Count(kDub, 84, 22, 568, 92), 20) << "no Aligned trace";
    EXPECT_GT(picture.Count(kDub, 84, 96, 568, 166), 20) << "no Dub trace";
    EXPECT_EQ(0, picture.Count(kGuide, 84, 96, 568, 166));
    EXPECT_EQ(kBlack, picture.At(560, 50));
    // The selection's end edge is a full-height column in each panel.
    int nEdgeColumns = 0;
    // A column counts as an edge when at least 60 of its 68 rows, y 23 to 90, have the edge
    // colour.
    for (int x = 84; x < 568; ++x)
        nEdgeColumns += picture.Count(kEdge, x, 23, x + 1, 91) >= 60;
    EXPECT_GE(nEdgeColumns, 1);
    // The caption names the preset in white on black.
    EXPECT_GT(picture.CountBright(278, 199, 423, 213), 15);
    EXPECT_EQ(0u, TemporaryFileCount());
}

TEST_F(ViewCommand, ScaleTwoDoublesThePicture)
{
    const RunResult r = Run(Q(m_strGuide) + " " + Q(m_strDub) + " -o " + Q(m_strPicture) +
                            " --scale 2 --zoom 6 --preset auto");
    ASSERT_EQ(0, r.nExit) << r.strErr;
    CPicture picture(m_strPicture);
    ASSERT_TRUE(picture.IsValid());
    // At scale 2 the size and every rectangle double: x 84 to 568 becomes 168 to 1136, y 22 to 92
    // becomes 44 to 184, and the area is four times as large, hence 80 rather than 20.
    EXPECT_EQ(1240, picture.Width());
    EXPECT_EQ(440, picture.Height());
    EXPECT_GT(picture.Count(kGuide, 168, 44, 1136, 184), 80);
}

TEST_F(ViewCommand, RefusesToOverwriteAndReportsBadInput)
{
    {
        // The inner block closes the stream, so "keep" is on disk before the run.
        std::ofstream(m_strPicture) << "keep";
    }
    RunResult r = Run(Q(m_strGuide) + " " + Q(m_strDub) + " -o " + Q(m_strPicture));
    EXPECT_EQ(1, r.nExit);
    EXPECT_NE(std::string::npos, r.strErr.find("--force"));
    EXPECT_EQ("keep", ReadText(m_strPicture));

    const std::string strFresh = (m_root / "fresh.png").string();
    // A missing Dub fails with exit 1 and writes no picture.
    r = Run(Q(m_strGuide) + " " + Q((m_root / "missing.wav").string()) + " -o " + Q(strFresh));
    EXPECT_EQ(1, r.nExit);
    EXPECT_FALSE(std::filesystem::exists(strFresh));

    // Each bad option must give the usage text and exit 2; the empty case also drops -o, so a run
    // without an output path is a usage error too.
    for (const char* pBad : {" --preset 6", " --zoom 11", " --scale 0", " --frobnicate", ""}) {
        const std::string strOut = *pBad ? " -o " + Q(strFresh) : std::string();
        r = Run(Q(m_strGuide) + " " + Q(m_strDub) + strOut + pBad);
        EXPECT_EQ(2, r.nExit) << pBad;
        EXPECT_NE(std::string::npos, r.strErr.find("usage: mirrin view")) << pBad;
    }
    // None of the refused runs created fresh.png.
    EXPECT_FALSE(std::filesystem::exists(strFresh));
    EXPECT_EQ(0u, TemporaryFileCount());
}

} // namespace
