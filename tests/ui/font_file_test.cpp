// Font files are read by stb_truetype, which trusts them: a damaged file must be refused with an
// error naming it before stb_truetype reads past its end.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/assets.h"
#include "engine/ui.h"
#include "support/harness.h"

namespace {

using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

const char* const kFont = "/usr/share/fonts/truetype/comfortaa/Comfortaa-Bold.ttf";

std::uint32_t Read32(const std::string& b, std::size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) << 24 | std::uint32_t(std::uint8_t(b[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 8 | std::uint8_t(b[at + 3]);
}
void Write32(std::string& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>(v >> (24 - 8 * i));
}
// The table record of `tag` in the font's directory.
std::size_t Record(const std::string& b, const char* tag) {
    std::size_t tables = std::uint8_t(b[4]) << 8 | std::uint8_t(b[5]);
    for (std::size_t i = 0; i < tables; ++i)
        if (b.compare(12 + 16 * i, 4, tag) == 0) return 12 + 16 * i;
    ADD_FAILURE() << "no " << tag << " table";
    return 0;
}

TEST(FontFile, DamagedFilesAreRefusedWithTheFileNamed) {
    const std::string good = ReadFile(kFont);
    ASSERT_GT(good.size(), 1000u);
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", ""});
    cases.push_back({"shorter than the header", good.substr(0, 11)});
    cases.push_back({"cut in half: tables past the end", good.substr(0, good.size() / 2)});
    cases.push_back({"not a font", "{\"files\": []}\n"});
    {
        std::string b = good;
        Write32(b, Record(b, "glyf") + 12, static_cast<std::uint32_t>(b.size()));  // longer than the file
        cases.push_back({"a table longer than the file", b});
    }
    {
        std::string b = good;
        std::size_t r = Record(b, "loca");
        Write32(b, r + 12, 8);  // far fewer glyph offsets than glyphs
        cases.push_back({"too few glyph offsets", b});
    }
    {
        std::string b = good;
        std::size_t cmap = Read32(b, Record(b, "cmap") + 8);
        std::size_t maps = std::uint8_t(b[cmap + 2]) << 8 | std::uint8_t(b[cmap + 3]);
        for (std::size_t i = 0; i < maps; ++i) Write32(b, cmap + 4 + 8 * i + 4, 0xFFFFFF00u);
        cases.push_back({"character map outside its table", b});
    }
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir.File("broken.ttf"), c.bytes);
        try {
            engine::ui::Font::FromFiles("fonts/broken.json", {dir.File("broken.ttf")});
            ADD_FAILURE() << "loaded";
        } catch (const engine::AssetError& e) {
            // The file, the pointer and the font file are named; the reason follows.
            const std::string prefix = "fonts/broken.json: /files/0: " + dir.File("broken.ttf") + ": ";
            EXPECT_EQ(std::string(e.what()).rfind(prefix, 0), 0u) << e.what();
            EXPECT_GT(std::string(e.what()).size(), prefix.size()) << e.what();
        }
    }
    WriteFile(dir.File("good.ttf"), good);
    auto font = engine::ui::Font::FromFiles("fonts/good.json", {dir.File("good.ttf")});
    EXPECT_GT(font->Measure("Snowbound", 32).x, 0);
}

// The checks refuse no real font: every TrueType file of the font packages the game uses loads.
TEST(FontFile, EveryInstalledFontOfTheGamesPackagesPassesTheChecks) {
    int fonts = 0;
    for (const char* dir : {"/usr/share/fonts/truetype/dejavu", "/usr/share/fonts/truetype/comfortaa"})
        for (const auto& entry : std::filesystem::directory_iterator(dir)) {
            if (entry.path().extension() != ".ttf") continue;
            SCOPED_TRACE(entry.path().string());
            ++fonts;
            try {
                engine::ui::Font::FromFiles("fonts/system.json", {entry.path().string()});
            } catch (const engine::AssetError& e) {
                ADD_FAILURE() << e.what();
            }
        }
    EXPECT_GE(fonts, 2);
}

}  // namespace
