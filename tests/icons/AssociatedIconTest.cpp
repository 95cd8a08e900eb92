#include "icons/AssociatedIcon.h"
#include "../helpers/Slurp.h"
#include "../helpers/TempFolder.h"
#include "../helpers/WinePrefix.h"
#include "icons/DesktopEntryIndex.h"
#include "icons/ToolIcons.h"
#include "platform/Wine.h"

#include <QImage>
#include <QPainter>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace fs = std::filesystem;
using namespace kestrix::icons;

namespace {

const std::string kFixtures = KESTRIX_FIXTURES "/icons/";

void writeFile(const fs::path& path, const std::string& text, bool executable = false) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    if (executable)
        fs::permissions(path, fs::perms::owner_all);
}

void writePicture(const fs::path& path, QColor colour, int size, const char* format = nullptr) {
    fs::create_directories(path.parent_path());
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(path.string()), format));
}

// A session of the test's own: XDG data folders with desktop entries and a small hicolor
// theme, programs on PATH, a Wine prefix. Set before anything reads the environment, since
// the desktop entries are indexed once per run.
class AssociatedIconTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        home = dir / "home";
        data = dir / "data";
        bin = dir / "bin";
        setenv("XDG_DATA_HOME", (home / "share").c_str(), 1);
        // The MIME database stays the system's (Qt reads it from the data folders).
        fs::create_directories(dir / "system");
        fs::create_directory_symlink("/usr/share/mime", dir / "system" / "mime");
        setenv("XDG_DATA_DIRS", (data.string() + ":" + (dir / "system").string()).c_str(), 1);
        setenv("PATH", (bin.string() + ":/usr/bin:/bin").c_str(), 1);
        setenv("WINEPREFIX", (dir / "prefix").c_str(), 1);
        const fs::path tools = makeWinePrefix(dir / "prefix") / "Tools";
        fs::create_directories(tools);
        fs::copy_file(kFixtures + "tool.exe", tools / "Tool.exe");

        writeFile(data / "icons" / "hicolor" / "index.theme",
                  "[Icon Theme]\nName=Hicolor\n"
                  "Directories=32x32/apps,32x32/mimetypes,scalable/apps\n"
                  "[32x32/apps]\nSize=32\nType=Fixed\n"
                  "[32x32/mimetypes]\nSize=32\nType=Fixed\n"
                  "[scalable/apps]\nSize=48\nMinSize=8\nMaxSize=512\nType=Scalable\n");
        writePicture(data / "icons/hicolor/32x32/apps/mytool.png", Qt::blue, 32);
        writePicture(data / "icons/hicolor/32x32/mimetypes/text-x-generic.png", Qt::darkCyan, 32);
        writePicture(data / "icons/hicolor/32x32/mimetypes/image-svg+xml.png", Qt::darkYellow, 32);
        writePicture(data / "icons/hicolor/32x32/mimetypes/image-x-xpixmap.png", Qt::darkYellow,
                     32);
        writePicture(data / "pixmaps/legacy.png", Qt::darkMagenta, 48);
        writePicture(dir / "orange.png", QColor(255, 128, 0), 24);

        for (const char* name : {"mytool", "mytool2", "mytool3", "hidden", "fifotool", "dottool"})
            writeFile(bin / name, "#!/bin/sh\n", true);
        writeFile(data / "applications/mytool.desktop", "[Desktop Entry]\nName=My tool\nExec=\"" +
                                                            (bin / "mytool").string() +
                                                            "\" %F\nIcon=mytool\n");
        writeFile(data / "applications/vendor/two.desktop",
                  "[Desktop Entry]\nExec=env A=1 mytool2\nIcon=" + (dir / "orange.png").string() +
                      "\n");
        writeFile(data / "applications/three.desktop",
                  "[Desktop Entry]\nExec=true\nTryExec=" + (bin / "mytool3").string() +
                      "\nIcon=legacy\n");
        writeFile(data / "applications/hidden.desktop",
                  "[Desktop Entry]\nExec=hidden\nIcon=mytool\n");
        writeFile(home / "share/applications/hidden.desktop", "[Desktop Entry]\nHidden=true\n");
        // Theme icons that are FIFOs, by name or by a name that climbs out of the theme.
        EXPECT_EQ(::mkfifo((data / "icons/hicolor/32x32/apps/fifoicon.png").c_str(), 0600), 0);
        EXPECT_EQ(::mkfifo((data / "icons/fifo.png").c_str(), 0600), 0);
        writeFile(data / "applications/fifotool.desktop",
                  "[Desktop Entry]\nExec=fifotool\nIcon=fifoicon\n");
        writeFile(data / "applications/dottool.desktop",
                  "[Desktop Entry]\nExec=dottool\nIcon=../../fifo\n");
        fs::create_directories(dir / "links");
        fs::create_symlink(bin / "mytool", dir / "links" / "mt");
    }

    fs::path home, data, bin;
};

bool isPlaceholder(const QImage& image) {
    return image.pixel(0, 0) == qRgb(91, 122, 244) && image.pixel(2, 2) == qRgb(0, 0, 0);
}

} // namespace

TEST_F(AssociatedIconTest, EachSourceGivesItsOwnPicture) {
    const fs::path tool = dir / "tool.exe";
    fs::copy_file(kFixtures + "tool.exe", tool);
    writeFile(dir / "truncated.exe", slurp(tool).substr(0, 1500));
    writeFile(dir / "notes.txt", "plain text\n");
    fs::copy_file(kFixtures + "first.ico", dir / "first.ICO");
    fs::copy_file(kFixtures + "second.ico", dir / "second.ico");
    writePicture(dir / "red.png", Qt::red, 20);
    writePicture(dir / "grey.xpm", Qt::gray, 16, "XPM");
    writeFile(dir / "cyan.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='300' height='300'>"
                                "<rect width='300' height='300' fill='#00ffff'/></svg>");
    ASSERT_EQ(::mkfifo((dir / "fifo.png").c_str(), 0600), 0);
    // Pictures that draw next to nothing at icon size: text too small to show on white, and
    // a transparent square with a dot.
    const std::string faint = "<svg xmlns='http://www.w3.org/2000/svg' width='480' height='480'>"
                              "<rect width='480' height='480' fill='#ffffff'/>"
                              "<text x='10' y='20' font-size='0.5'>X</text></svg>";
    writeFile(dir / "faint.svg", faint);
    writeFile(data / "icons/hicolor/scalable/apps/fainticon.svg", faint);
    writePicture(data / "pixmaps/fainticon.png", Qt::darkGreen, 32);
    QImage dot(32, 32, QImage::Format_ARGB32);
    dot.fill(Qt::transparent);
    dot.setPixel(3, 3, qRgb(0, 0, 0));
    ASSERT_TRUE(dot.save(QString::fromStdString((dir / "dot.xpm").string()), "XPM"));
    writeFile(bin / "fainttool", "#!/bin/sh\n", true);
    writeFile(data / "applications/fainttool.desktop",
              "[Desktop Entry]\nExec=fainttool\nIcon=fainticon\n");

    const QRgb green = qRgb(0, 192, 0);
    const struct {
        std::string path;
        std::optional<QRgb> centre; // nothing: the placeholder
    } cases[] = {
        {tool.string(), green},                             // a program's first group, 32 px image
        {"C:\\TOOLS\\tool.exe", green},                     // a Windows path, through the prefix
        {(dir / "first.ICO").string(), green},              // an icon file: its 32 px image
        {(dir / "second.ico").string(), qRgb(255, 255, 0)}, // a PNG-compressed image
        {(dir / "red.png").string(), qRgb(255, 0, 0)},
        {(dir / "grey.xpm").string(), QColor(Qt::gray).rgb()},
        {(dir / "cyan.svg").string(), qRgb(0, 255, 255)},
        {(bin / "mytool").string(), qRgb(0, 0, 255)},       // desktop entry by path, theme icon
        {(dir / "links" / "mt").string(), qRgb(0, 0, 255)}, // a link to the same program
        {"mytool2", qRgb(255, 128, 0)},                     // by name on PATH; Icon a file
        {(bin / "mytool3").string(), QColor(Qt::darkMagenta).rgb()}, // TryExec; pixmaps
        {(dir / "notes.txt").string(), QColor(Qt::darkCyan).rgb()},  // MIME's generic icon
        // An empty-looking picture falls through to the next source.
        {(bin / "fainttool").string(), QColor(Qt::darkGreen).rgb()},  // theme SVG, then pixmaps
        {(dir / "faint.svg").string(), QColor(Qt::darkYellow).rgb()}, // its MIME icon
        {(dir / "dot.xpm").string(), QColor(Qt::darkYellow).rgb()},
        {(bin / "hidden").string(), std::nullopt}, // its entry deleted by the user's
        {(dir / "truncated.exe").string(), std::nullopt},
        {(dir / "missing.png").string(), std::nullopt},
        {(dir / "fifo.png").string(), std::nullopt}, // never read, never blocks
        {(bin / "fifotool").string(), std::nullopt}, // a theme icon that is a FIFO: the same
        {(bin / "dottool").string(), std::nullopt},  // an icon name is not a path
        {"no-such-program", std::nullopt},
    };
    for (const auto& c : cases) {
        const QImage image = drawToolIcon(c.path, kestrix::platform::readProcessWineContext());
        ASSERT_EQ(image.size(), QSize(32, 32)) << c.path;
        if (c.centre)
            EXPECT_EQ(QColor(image.pixel(16, 16)).name(), QColor(*c.centre).name()) << c.path;
        else
            EXPECT_TRUE(isPlaceholder(image)) << c.path;
    }
}

TEST_F(AssociatedIconTest, TheBestIcoImageIsTheExactSizeElseTheNearestLarger) {
    const QByteArray ico = QByteArray::fromStdString(slurp(kFixtures + "first.ico"));
    const struct {
        int size;
        QSize chosen;
    } cases[] = {
        {32, {32, 32}}, {16, {16, 16}}, {24, {32, 32}}, {64, {256, 256}}, {512, {256, 256}}};
    for (const auto& c : cases)
        EXPECT_EQ(bestIcoImage(ico, c.size).size(), c.chosen) << c.size;
    EXPECT_TRUE(bestIcoImage(QByteArray("\0\0\1\0\xff\xff", 6), 32).isNull());
    EXPECT_TRUE(bestIcoImage(ico.left(40), 32).isNull());
}
