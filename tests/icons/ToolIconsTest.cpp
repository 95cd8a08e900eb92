/*
 * Follows a tool's icon from its source to the screen: SaveToolIcons turns a bitmap, a program or
 * nothing at all into a 32 and a 16 pixel BMP per handle under IconCache, and LoadIconCache and
 * cachedToolIcon read those files back. Files are what links the writing and the reading side, so
 * tests also plant, damage or block them by hand between the two. Failures are expected to end in
 * a white picture, the placeholder or the old file, not in an exception or a hang. Each test works
 * in a temporary folder of its own.
 */
#include "icons/ToolIcons.h"
#include "../helpers/TempFolder.h"
#include "../helpers/ToolRows.h"
#include "icons/CacheBitmap.h"
#include "icons/IconCache.h"

#include <QPainter>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace kestrix;
using namespace kestrix::icons;

namespace {

class ToolIconsTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // The icon functions get the folder with its trailing slash, which dir itself does not
        // have.
        folder = dir.string() + "/";
    }

    // Gives a null image when the file is missing or cannot be decoded, so a failed save shows up
    // as a wrong size or pixel in the caller.
    QImage cached(const std::string& handle, int size) const {
        return QImage(QString::fromStdString(iconCacheFile(folder, handle, size)));
    }

    std::string folder;
};

// RGB32 because QImage's == treats pictures of different formats as different; this is also why
// cached pictures are converted before they are compared.
QImage white(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// A picture whose four quadrants have their own colour and whose column 31 and row 31 are
// marked, to see what fitting keeps where.
QImage quadrants(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    // The marks win over the quadrants, and the column over the row, so (31, 31) is green. At 100
    // x 50 the quadrants meet at x = 50 and y = 25; an 8 x 8 picture is too small to have marks.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(
                x, y,
                x == 31   ? qRgb(0, 200, 0)
                : y == 31 ? qRgb(0, 0, 200)
                          : (x < w / 2 ? (y < h / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 0))
                                       : (y < h / 2 ? qRgb(255, 255, 255) : qRgb(128, 128, 128))));
    return image;
}

// Looks at a few telling pixels: the frame colour at two opposite corners, black just inside it,
// and at least one yellow pixel in columns 11 to 29 and rows 2 to 29. The exact shape of the
// yellow part is left open. The image must be at least 31 x 31.
bool isPlaceholder(const QImage& image) {
    bool yellow = false;
    for (int y = 2; y < 30; ++y)
        for (int x = 11; x < 30; ++x)
            yellow |= image.pixel(x, y) == qRgb(255, 255, 0);
    return image.pixel(0, 0) == qRgb(91, 122, 244) && image.pixel(30, 30) == qRgb(91, 122, 244) &&
           image.pixel(1, 1) == qRgb(0, 0, 0) && image.pixel(3, 28) == qRgb(0, 0, 0) && yellow;
}

} // namespace

TEST_F(ToolIconsTest, PlaceholderIsA31PixelSquareLeavingTheLastRowAndColumn) {
    // An empty path and one longer than Linux's limit of 4096 bytes: neither can lead to a file,
    // so both must end in the placeholder.
    for (const std::string& path : {std::string(), std::string(5000, 'a')}) {
        // White beforehand, so that row 31 and column 31 show whether the drawing reached them.
        QImage image = white(32, 32);
        QPainter painter(&image);
        DrawFileIcon(path, painter, 0, 0, {});
        // The painter has to let go of the image before its pixels are read.
        painter.end();
        EXPECT_TRUE(isPlaceholder(image)) << path.size();
        for (int i = 0; i < 32; ++i) {
            EXPECT_EQ(image.pixel(31, i), qRgb(255, 255, 255));
            EXPECT_EQ(image.pixel(i, 31), qRgb(255, 255, 255));
        }
    }
}

TEST_F(ToolIconsTest, FitStretchesTheWholePictureIntoAllButTheLastRowAndColumn) {
    const QImage picture = quadrants(100, 50);
    // FitPictureToSize changes its argument in place, so the original is kept for comparison.
    QImage fitted = picture;
    FitPictureToSize(fitted, 32, 32);
    ASSERT_EQ(fitted.size(), QSize(32, 32));
    EXPECT_EQ(fitted.pixel(0, 0), qRgb(255, 0, 0));
    // Tells stretching from cropping: column 30 of the result comes from about 30 * 100 / 31 = 97
    // in the source, which is white, while a crop would show source column 30, which is red.
    EXPECT_EQ(fitted.pixel(30, 0), qRgb(255, 255, 255));
    EXPECT_EQ(fitted.pixel(0, 30), qRgb(0, 0, 0));
    EXPECT_EQ(fitted.pixel(30, 30), qRgb(128, 128, 128));
    // The drawing covers 0 to 30 only; what remains at 31 is the source's own green column and
    // blue row, not a stretched or blank edge.
    for (int i = 0; i < 31; ++i) {
        EXPECT_EQ(fitted.pixel(31, i), picture.pixel(31, i)) << "last column kept";
        EXPECT_EQ(fitted.pixel(i, 31), picture.pixel(i, 31)) << "last row kept";
    }

    QImage small = quadrants(8, 8);
    FitPictureToSize(small, 32, 32);
    EXPECT_EQ(small.pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(small.pixel(30, 30), qRgb(128, 128, 128)) << "a small picture is not cropped";
    // The 8 x 8 source has no pixel here to keep, so the enlarged image is white at this corner.
    EXPECT_EQ(small.pixel(31, 31), qRgb(255, 255, 255));
}

TEST_F(ToolIconsTest, SaveWritesBothSizesFromTheBitmapOrThePlaceholder) {
    EXPECT_FALSE(fs::exists(dir / "IconCache"));
    // The mixed-case ending checks that a bitmap is recognised whatever the case of its extension.
    const std::string picture = (dir / "icon.Bmp").string();
    ASSERT_TRUE(quadrants(100, 50).save(QString::fromStdString(picture), "BMP"));
    SaveToolIcons(folder, picture, "17", {});
    ASSERT_TRUE(fs::is_directory(dir / "IconCache")) << "created on first use";
    const QImage large = cached("17", 32);
    const QImage small = cached("17", 16);
    ASSERT_EQ(large.size(), QSize(32, 32));
    ASSERT_EQ(small.size(), QSize(16, 16));
    QImage expectedLarge = quadrants(100, 50);
    FitPictureToSize(expectedLarge, 32, 32);
    EXPECT_EQ(large.convertToFormat(QImage::Format_RGB32), expectedLarge);
    QImage expectedSmall = expectedLarge;
    FitPictureToSize(expectedSmall, 16, 16);
    EXPECT_EQ(small.convertToFormat(QImage::Format_RGB32), expectedSmall)
        << "the small file is made from the large picture";

    // A bitmap path without a file gives plain white in both sizes, not the placeholder; a bitmap
    // that exists but cannot be read takes the other way, below.
    SaveToolIcons(folder, (dir / "missing.BMP").string(), "18", {});
    EXPECT_EQ(cached("18", 32).convertToFormat(QImage::Format_RGB32), white(32, 32));
    EXPECT_EQ(cached("18", 16).convertToFormat(QImage::Format_RGB32), white(16, 16));

    std::ofstream(dir / "junk.bmp") << "not a bitmap";
    SaveToolIcons(folder, (dir / "junk.bmp").string(), "19", {});
    // Only "not white" is asked, because the associated icon found for the file depends on the
    // icons of the system the test runs on.
    EXPECT_NE(cached("19", 32).convertToFormat(QImage::Format_RGB32), white(32, 32))
        << "an unreadable bitmap falls back to the associated icon or the placeholder";

    SaveToolIcons(folder, "", "20", {});
    EXPECT_TRUE(isPlaceholder(cached("20", 32).convertToFormat(QImage::Format_RGB32)));
}

TEST_F(ToolIconsTest, RowsWithoutAHandleShareNoCacheFiles) {
    const std::string picture = (dir / "icon.bmp").string();
    ASSERT_TRUE(quadrants(100, 50).save(QString::fromStdString(picture), "BMP"));
    SaveToolIcons(folder, picture, "0", {});
    EXPECT_FALSE(fs::exists(iconCacheFile(folder, "0", 32))) << "no file for \"no handle\"";
    // Made here if need be: with handle 0 the call above has no file to write, and an existing
    // folder is no error.
    fs::create_directories(dir / "IconCache");
    // A valid picture under the name for handle 0, so that a loader which looked for the file
    // would visibly show it.
    ASSERT_TRUE(
        quadrants(32, 32).save(QString::fromStdString(iconCacheFile(folder, "0", 32)), "BMP"));
    ToolTable tools(1);
    tools[0][ToolField::ToolHandle] = "0";
    ImageList list16, list32;
    LoadIconCache(folder, tools, list16, list32);
    EXPECT_EQ(list32.images[0].toImage().convertToFormat(QImage::Format_RGB32), white(32, 32))
        << "a stray file for handle 0 is never shown";
    EXPECT_TRUE(isStandIn(list32.images[0]) && isStandIn(list16.images[0]));
    // In a menu, nothing: a white square would show on the highlighted entry.
    const QImage lazy = cachedToolIcon(folder, "0").pixmap(32, 32).toImage();
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            ASSERT_EQ(qAlpha(lazy.pixel(x, y)), 0) << x << "," << y;
}

TEST_F(ToolIconsTest, AtADevicePixelRatioOfTwoA16PixelIconIsThe32PixelBitmap) {
    fs::create_directories(dir / "IconCache");
    QImage small = white(16, 16), large = white(32, 32);
    // The two files differ in colour, so a pixel tells which of them an icon was drawn from.
    small.fill(Qt::red);
    large.fill(Qt::blue);
    ASSERT_TRUE(small.save(QString::fromStdString(iconCacheFile(folder, "5", 16)), "BMP"));
    ASSERT_TRUE(large.save(QString::fromStdString(iconCacheFile(folder, "5", 32)), "BMP"));
    const QIcon icon = cachedToolIcon(folder, "5");
    // 16 logical pixels at a ratio of 2 are 32 device pixels, which the large bitmap fills without
    // scaling.
    const QPixmap sharp = icon.pixmap(QSize(16, 16), 2.0);
    EXPECT_EQ(sharp.size(), QSize(32, 32));
    EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
    EXPECT_EQ(sharp.toImage().pixel(8, 8), qRgb(0, 0, 255)) << "drawn from the 32 px bitmap";
    EXPECT_EQ(icon.pixmap(QSize(16, 16), 1.0).toImage().pixel(8, 8), qRgb(255, 0, 0));
    EXPECT_EQ(icon.pixmap(QSize(32, 32), 1.0).toImage().pixel(8, 8), qRgb(0, 0, 255));
}

TEST_F(ToolIconsTest, SaveSwallowsFailures) {
    std::ofstream(dir / "IconCache") << "a file where the folder should be";
    // The folder cannot be created over a file of that name; an exception leaving the call would
    // fail the test.
    SaveToolIcons(folder, "", "1", {});
    EXPECT_TRUE(fs::is_regular_file(dir / "IconCache"));
    // The base folder itself is missing, and its parents must not be created along the way.
    SaveToolIcons((dir / "no" / "such" / "").string(), "", "1", {});
    EXPECT_FALSE(fs::exists(dir / "no"));
}

TEST_F(ToolIconsTest, SourceIsTheAlternativeIconUnlessItsFlagIsZero) {
    ToolRow row = toolRow(
        {{ToolField::ToolPath, "/bin/tool"}, {ToolField::AlternativeToolIcon, "/icons/a.bmp"}});
    // The flag is text, and empty or unknown text counts as on; of these four values just "0"
    // leads back to ToolPath.
    for (const auto& [flag, expected] :
         std::vector<std::pair<std::string, std::string>>{{"1", "/icons/a.bmp"},
                                                          {"", "/icons/a.bmp"},
                                                          {"x", "/icons/a.bmp"},
                                                          {"0", "/bin/tool"}}) {
        row[ToolField::AlternativeToolIconEnabled] = flag;
        EXPECT_EQ(iconSourceOf(row), expected) << flag;
    }
}

TEST_F(ToolIconsTest, LoadGivesOneImagePerRowWhiteWhenMissingOrUnreadable) {
    fs::create_directory(dir / "IconCache");
    QImage fuchsia = white(32, 32);
    // One fuchsia pixel on white: it must turn transparent on loading while its neighbours stay
    // opaque.
    fuchsia.setPixel(3, 4, qRgb(255, 0, 255));
    ASSERT_TRUE(fuchsia.save(QString::fromStdString(iconCacheFile(folder, "5", 32)), "BMP"));
    ASSERT_TRUE(white(16, 16).save(QString::fromStdString(iconCacheFile(folder, "5", 16)), "BMP"));
    ToolTable tools(3);
    tools[0][ToolField::ToolHandle] = "9";
    tools[1][ToolField::ToolHandle] = "5";
    // The same handle twice: each row still gets its own entry, since a row's position is its
    // image index.
    tools[2][ToolField::ToolHandle] = "5";
    ImageList list16, list32;
    LoadIconCache(folder, tools, list16, list32);
    ASSERT_EQ(list16.images.size(), 3u);
    ASSERT_EQ(list32.images.size(), 3u);
    EXPECT_EQ(list16.images[0].size(), QSize(16, 16));
    EXPECT_EQ(list32.images[0].size(), QSize(32, 32));
    EXPECT_EQ(list32.images[0].toImage().pixel(3, 4), qRgb(255, 255, 255)) << "missing: white";
    EXPECT_EQ(qAlpha(list32.images[1].toImage().pixel(3, 4)), 0) << "fuchsia is transparent";
    EXPECT_EQ(qAlpha(list32.images[2].toImage().pixel(0, 0)), 255);

    // One damaged picture costs its own icon only: white in its place, numbering intact.
    std::ofstream(iconCacheFile(folder, "5", 32)) << "garbage";
    fs::create_directory(iconCacheFile(folder, "9", 16)); // a folder in a file's place
    // The lists are still filled from the first load, so a size of 3 also shows that loading
    // replaces their content instead of adding to it.
    LoadIconCache(folder, tools, list16, list32);
    ASSERT_EQ(list32.images.size(), 3u);
    ASSERT_EQ(list16.images.size(), 3u);
    EXPECT_EQ(list32.images[1].toImage().pixel(3, 4), qRgb(255, 255, 255));
    EXPECT_EQ(list32.images[1].size(), QSize(32, 32));
    EXPECT_EQ(list16.images[0].size(), QSize(16, 16));
}

TEST_F(ToolIconsTest, HostileCacheFilesNeitherHangNorCostMemory) {
    fs::create_directory(dir / "IconCache");
    ToolTable tools(4);
    for (int i = 0; i < 4; ++i)
        tools[static_cast<std::size_t>(i)][ToolField::ToolHandle] = std::to_string(i + 1);
    // A FIFO, a link to an endless device, a small file whose header claims 4096 x 4096, and
    // a file far larger than any cache bitmap.
    ASSERT_EQ(::mkfifo(iconCacheFile(folder, "1", 32).c_str(), 0600), 0);
    // Reading this to its end would never finish.
    fs::create_symlink("/dev/zero", iconCacheFile(folder, "2", 32));
    std::string header(822, '\0');
    header[0] = 'B';
    header[1] = 'M';
    header[14] = 40;
    // Width and height are little-endian from bytes 18 and 22, so 0x10 in the second byte is
    // 0x1000 = 4096. At 32 bits per pixel the header promises 4096 * 4096 * 4 bytes, 64 MiB, from
    // a file of 822.
    header[19] = 0x10; // width 4096
    header[23] = 0x10; // height 4096
    header[26] = 1;
    header[28] = 32;
    std::ofstream(iconCacheFile(folder, "3", 32), std::ios::binary) << header;
    // 1 MiB, while a 32 x 32 bitmap at 32 bits per pixel needs 4096 bytes and a short header.
    std::ofstream(iconCacheFile(folder, "4", 32), std::ios::binary) << std::string(1 << 20, 'B');
    ImageList list16, list32;
    LoadIconCache(folder, tools, list16, list32);
    ASSERT_EQ(list32.images.size(), 4u);
    for (const QPixmap& image : list32.images) {
        EXPECT_EQ(image.size(), QSize(32, 32));
        EXPECT_EQ(image.toImage().pixel(5, 5), qRgb(255, 255, 255));
    }
}

TEST_F(ToolIconsTest, AWriteThatFailsKeepsTheOldCacheFile) {
    const std::string picture = (dir / "icon.bmp").string();
    ASSERT_TRUE(quadrants(100, 50).save(QString::fromStdString(picture), "BMP"));
    SaveToolIcons(folder, picture, "7", {});
    const std::string large = iconCacheFile(folder, "7", 32);
    const auto good = fs::file_size(large);
    // Makes sure the bitmap is well above the 512 bytes allowed below, so that writing it anew
    // must fail. At 24 bits per pixel, 32 * 32 * 3 is already 3072.
    ASSERT_GT(good, 3000u);
    // A disk that takes no more than a few hundred bytes, as a full one does.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Going over the file size limit raises SIGXFSZ, which ends a process by default; ignored,
        // the write returns an error instead, as on a full disk.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit small{512, 512};
        ::setrlimit(RLIMIT_FSIZE, &small);
        SaveToolIcons(folder, "", "7", {}); // the placeholder, a different picture
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(fs::file_size(large), good) << "the old bitmap stays whole";
    // The old picture is red here and the placeholder is not, so this also shows that the content
    // is still the old one.
    EXPECT_EQ(cached("7", 32).convertToFormat(QImage::Format_RGB32).pixel(0, 0),
              quadrants(32, 32).pixel(0, 0));
    EXPECT_GT(fs::file_size(iconCacheFile(folder, "7", 16)), 0u);
}

// A rebuild rewrites only what changed, and a cancelled one writes what it drew so far and
// leaves the rest of the cache as it was.
TEST_F(ToolIconsTest, ARebuildRewritesOnlyChangedFilesAndStopsWhenCancelled) {
    const std::string red = (dir / "red.bmp").string(), blue = (dir / "blue.bmp").string();
    // A failed ASSERT in a lambda leaves the lambda only, not the test.
    const auto paint = [](const std::string& path, QColor colour) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(QString::fromStdString(path), "BMP"));
    };
    paint(red, Qt::red);
    paint(blue, Qt::blue);
    std::vector<IconJob> jobs;
    // Odd handles get the red source and even ones the blue, so repainting one file changes
    // exactly half of the jobs.
    for (int n = 1; n <= 40; ++n)
        jobs.push_back({n % 2 ? red : blue, std::to_string(n)});
    EXPECT_TRUE(SaveToolIcons(folder, jobs, {}));
    // The inode shows whether a file was replaced: a new file put in place of the old one has
    // another number, an untouched one keeps its own.
    const auto inode = [&](const char* handle) {
        struct stat st {};
        EXPECT_EQ(::stat(iconCacheFile(folder, handle, 32).c_str(), &st), 0) << handle;
        return st.st_ino;
    };
    const auto before1 = inode("1"), before2 = inode("2");

    // Path and jobs stay the same and just the content differs, so the change must be noticed from
    // the picture.
    paint(blue, Qt::green);
    std::vector<std::size_t> told;
    // The callback gets the number of jobs done so far and returns whether to go on; the last
    // report must be the full 40.
    EXPECT_TRUE(SaveToolIcons(folder, jobs, {}, [&](std::size_t done) {
        told.push_back(done);
        return true;
    }));
    EXPECT_EQ(inode("1"), before1) << "unchanged: not written again";
    EXPECT_NE(inode("2"), before2) << "changed: replaced";
    EXPECT_EQ(cached("2", 32).pixel(4, 4), QColor(Qt::green).rgb());
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), jobs.size());

    paint(blue, Qt::yellow);
    // Returns false from 16 jobs on, which stops the run and makes SaveToolIcons return false.
    // Handle 2 lies before that point and 40 well after it; where exactly writing ends in between
    // is not checked.
    EXPECT_FALSE(SaveToolIcons(folder, jobs, {}, [](std::size_t done) { return done < 16; }));
    EXPECT_EQ(cached("2", 32).pixel(4, 4), QColor(Qt::yellow).rgb()) << "drawn before Cancel";
    EXPECT_EQ(cached("40", 32).pixel(4, 4), QColor(Qt::green).rgb()) << "left as it was";
}
