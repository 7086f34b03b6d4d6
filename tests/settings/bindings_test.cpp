// The player's key bindings in the stored settings: a rebinding (with its swap) survives a
// restart as readable rows, a reset leaves no row, and a damaged or unknown row falls back to the
// default with one warning.
#include <gtest/gtest.h>

#include <string>

#include "engine/input.h"
#include "engine/log.h"
#include "engine/settings.h"
#include "tests/support/harness.h"

namespace {

using engine::Action;
using engine::Bindings;
using engine::Key;
using engine::Settings;
using testing_support::Harness;
using testing_support::HarnessOptions;
using testing_support::TempDir;

HarnessOptions InDir(const std::string& dir) {
    HarnessOptions o;
    o.dataDir = dir;
    return o;
}

int Warnings(std::string_view text) {
    int n = 0;
    for (const auto& line : engine::Log::Captured())
        n += line.level == engine::LogLevel::Warning && line.text.find(text) != std::string::npos;
    return n;
}

TEST(KeyBindings, ARebindingAndItsSwapSurviveARestartAsReadableRows) {
    TempDir dir;
    {
        Harness h(InDir(dir.Path()));
        EXPECT_EQ(Bindings::Get(Action::Confirm), Key::Space);
        Bindings::Rebind(Action::Confirm, Key::Return);  // no action had Return: no swap
        Bindings::Rebind(Action::Left, Key::P);          // pause had P: it takes Left
        EXPECT_EQ(Bindings::Get(Action::Pause), Key::Left);
    }
    Bindings::ResetDefaults();  // what the next launch finds comes from the file alone
    {
        Harness h(InDir(dir.Path()));
        EXPECT_EQ(Bindings::Get(Action::Confirm), Key::Return);
        EXPECT_EQ(Bindings::Get(Action::Left), Key::P);
        EXPECT_EQ(Bindings::Get(Action::Pause), Key::Left);
        EXPECT_EQ(Bindings::Get(Action::Mute), Key::M);
        EXPECT_EQ(Settings::GetInt("snowbound.controls.confirm.Return"), 1);
        EXPECT_EQ(Settings::GetInt("snowbound.controls.left.P"), 1);
        EXPECT_EQ(Settings::GetInt("snowbound.controls.pause.Left"), 1);
        // Binding back to the default drops the row; a reset drops them all.
        Bindings::Rebind(Action::Confirm, Key::Space);
        EXPECT_FALSE(Settings::HasKey("snowbound.controls.confirm.Return"));
        EXPECT_FALSE(Settings::HasKey("snowbound.controls.confirm.Space"));
        Bindings::ResetDefaults();
        for (auto& [key, value] : Settings::All()) EXPECT_FALSE(key.starts_with("snowbound.controls.")) << key;
        EXPECT_EQ(Bindings::Get(Action::Left), Key::Left);
    }
}

TEST(KeyBindings, ADamagedOrUnknownRowFallsBackToTheDefaultWithOneWarning) {
    const struct {
        const char* name;
        std::vector<std::pair<const char*, int>> rows;
        Key confirm, mute;
    } cases[] = {
        {"an unknown key name", {{"snowbound.controls.confirm.Blorp", 1}, {"snowbound.controls.mute.N", 1}}, Key::Space, Key::N},
        {"an unknown action", {{"snowbound.controls.jump.J", 1}, {"snowbound.controls.mute.N", 1}}, Key::Space, Key::N},
        {"a value other than 1", {{"snowbound.controls.confirm.Return", 7}}, Key::Space, Key::M},
        {"two keys for one action", {{"snowbound.controls.confirm.Return", 1}, {"snowbound.controls.confirm.J", 1}}, Key::Space, Key::M},
        {"one key for two actions", {{"snowbound.controls.confirm.M", 1}}, Key::Space, Key::M},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        {
            Harness h(InDir(dir.Path()));
            for (auto& [key, value] : c.rows) Settings::SetInt(key, value);
        }
        engine::Log::ClearCaptured();
        Harness h(InDir(dir.Path()));
        EXPECT_EQ(Bindings::Get(Action::Confirm), c.confirm);
        EXPECT_EQ(Bindings::Get(Action::Mute), c.mute) << "a good row beside a bad one is kept";
        EXPECT_EQ(Warnings("Stored key bindings"), 1);
        Bindings::ResetDefaults();
    }
}

}  // namespace
