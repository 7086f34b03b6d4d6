// Scene flow and the back key: which opening plays, leaving through the exit animation, loading
// the menu, the refusals while an advert shows, normal time restored, one back-key object and one
// set of launch flags however often the start scene is loaded again.
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "core/first_open.h"
#include "core/save_prefs.h"
#include "engine/adverts.h"
#include "engine/adverts/advert_service.h"
#include "engine/animation.h"
#include "engine/platform/device_state.h"
#include "engine/scene.h"
#include "engine/time.h"
#include "engine/ui.h"
#include "shell/back_button.h"
#include "shell/game.h"
#include "shell/main_menu.h"
#include "shell/quit_control.h"
#include "tests/shell/shell_assets.h"

namespace {

using testing_support::Harness;
using testing_support::HarnessOptions;
using testing_support::TempAssets;

// A start scene named "menu" with the launch-wide objects, and a level that the back key leaves.
class SceneFlow : public ::testing::Test {
protected:
    void SetUp() override {
        engine::platform::ForceNetworkReachable(true);
        shell_tests::WriteProject(assets, {"menu", "level"});
        shell_tests::CopySceneFlow(assets);
        assets.Write("scenes/menu.json", R"({"objects": [
          {"name": "FirstOpen", "components": [{"type": "FirstOpen"}]},
          {"template": "shell/back_button", "name": "BackButton"},
          {"name": "Quit", "components": [{"type": "QuitControl"}]},
          {"template": "shell/scene_flow", "name": "Game"}]})");
        assets.Write("scenes/level.json", R"({"objects": [{"template": "shell/scene_flow", "name": "Game"}]})");
    }
    void TearDown() override { engine::platform::ForceNetworkReachable(std::nullopt); }

    std::unique_ptr<Harness> Launch() {
        HarnessOptions o;
        o.assetsRoot = assets.Path();
        auto h = std::make_unique<Harness>(o);
        h->Runtime().LoadSceneNow(0);
        return h;
    }
    static game::Game& TheGame() {
        engine::SceneObject* tagged = engine::Objects::FindWithTag("GameTag");
        if (!tagged || !tagged->GetComponent<game::Game>()) throw std::runtime_error("no Game tagged GameTag");
        return *tagged->GetComponent<game::Game>();
    }
    static engine::Animator& Flow() { return *TheGame().GetComponent<engine::Animator>(); }
    static int Count(auto* sample) {
        using T = std::remove_pointer_t<decltype(sample)>;
        std::vector<T*> all;
        engine::Objects::FindObjectsOfType(all, true);
        return static_cast<int>(all.size());
    }
    // Steps until a new load of the scene named `name` is active (through whatever animation leads
    // there); a reload of the current scene counts once its new Game exists.
    static bool ReachScene(Harness& h, const char* name, double seconds = 3) {
        engine::SceneObject* before = engine::Objects::FindWithTag("GameTag");
        std::int32_t oldId = before ? before->InstanceId() : -1;
        return h.StepUntil([&] {
            engine::SceneObject* now = engine::Objects::FindWithTag("GameTag");
            return engine::SceneManager::ActiveSceneName() == name && now && now->InstanceId() != oldId;
        }, seconds);
    }

    TempAssets assets;
};

TEST_F(SceneFlow, TheFirstSceneOfALaunchPlaysTheFirstOpeningAndEveryLaterOneTheOrdinary) {
    auto h = Launch();
    h->Step();
    EXPECT_TRUE(Flow().GetBool("FirstOpen"));
    EXPECT_FALSE(Flow().GetBool("Open"));
    EXPECT_TRUE(Flow().GetCurrentAnimatorStateInfo().IsName("FirstOpen"));
    ASSERT_NE(game::FirstOpen::control, nullptr);
    EXPECT_FALSE(game::FirstOpen::control->_firstOpen);

    // The level, then the menu again (a reload of the start scene): ordinary openings.
    for (const char* next : {"level", "menu", "menu"}) {
        TheGame().SetScene(std::string_view(next) == "level" ? 1 : 0);
        EXPECT_TRUE(Flow().GetBool("Exit"));
        ASSERT_TRUE(ReachScene(*h, next)) << next;
        h->Step();
        EXPECT_TRUE(Flow().GetBool("Open")) << next;
        EXPECT_FALSE(Flow().GetBool("FirstOpen")) << next;
        EXPECT_TRUE(Flow().GetCurrentAnimatorStateInfo().IsName("Open")) << next;
    }
}

TEST_F(SceneFlow, WithoutLaunchFlagsTheOrdinaryOpeningPlays) {
    HarnessOptions o;
    o.assetsRoot = assets.Path();
    {
        // An earlier runtime in this process whose flags were never used up.
        Harness earlier(o);
        earlier.LoadSnippet(R"([{"name": "FirstOpen", "components": [{"type": "FirstOpen"}]}])");
        earlier.Step();
        ASSERT_TRUE(game::FirstOpen::control && game::FirstOpen::control->_firstOpen);
    }
    Harness h(o);
    h.Runtime().LoadSceneNow(1);  // a launch straight into the level: no FirstOpen in it
    h.Step();
    EXPECT_TRUE(Flow().GetBool("Open"));
    EXPECT_FALSE(Flow().GetBool("FirstOpen"));
}

TEST_F(SceneFlow, LeavingPlaysTheExitAnimationAndItsEndLoadsTheChosenScene) {
    auto h = Launch();
    h->StepSeconds(3);
    TheGame().SetScene(1);
    EXPECT_EQ(TheGame().SceneToLoad(), 1);
    h->Step();
    EXPECT_TRUE(Flow().GetCurrentAnimatorStateInfo().IsName("Exit"));
    // The scene stays until the exit animation has run to its end.
    float exitLength = Flow().GetCurrentAnimatorStateInfo().length;
    EXPECT_GT(exitLength, 0.2f);
    h->StepSeconds(exitLength - 0.1);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "menu");
    ASSERT_TRUE(ReachScene(*h, "level", 0.3));

    // A second request before the end event only replaces the target.
    h->StepSeconds(1);
    TheGame().SetScene(1);
    h->StepSeconds(0.2);
    TheGame().SetScene(0);
    EXPECT_EQ(TheGame().SceneToLoad(), 0);
    ASSERT_TRUE(ReachScene(*h, "menu"));
}

TEST_F(SceneFlow, EveryWayOutRestoresNormalTime) {
    auto h = Launch();
    h->StepSeconds(3);
    TheGame().SetScene(1);
    ASSERT_TRUE(ReachScene(*h, "level"));
    h->StepSeconds(1);

    engine::Time::SetTimeScale(0);  // the fight froze time at its end
    TheGame().SetScene(0);
    EXPECT_EQ(engine::Time::TimeScale(), 1.0f) << "restored before the exit animation plays";
    ASSERT_TRUE(ReachScene(*h, "menu"));

    TheGame().SetScene(1);
    ASSERT_TRUE(ReachScene(*h, "level"));
    engine::Time::SetTimeScale(0.25f);  // slow motion
    TheGame().LoadMenu();
    EXPECT_EQ(engine::Time::TimeScale(), 1.0f);
    h->Step();
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "menu") << "the menu loads at once, without the exit animation";
}

TEST_F(SceneFlow, NoSceneChangeStartsWhileAnAdvertIsOnScreen) {
    auto h = Launch();
    h->StepSeconds(3);
    TheGame().SetScene(1);
    ASSERT_TRUE(ReachScene(*h, "level"));
    engine::Advertisement::Initialize("1234567", true);
    h->StepSeconds(engine::AdvertService::InitializeDelay + 0.1);
    engine::PlacementContent* video = engine::Advertisement::GetPlacementContent("video");
    ASSERT_NE(video, nullptr);
    engine::Advertisement::Show(*video);
    ASSERT_TRUE(engine::Advertisement::IsShowing());

    engine::Time::SetTimeScale(0);
    TheGame().SetScene(0);
    TheGame().LoadMenu();
    EXPECT_EQ(TheGame().SceneToLoad(), 0);
    EXPECT_FALSE(Flow().GetBool("Exit"));
    EXPECT_EQ(engine::Time::TimeScale(), 0.0f) << "a refused change leaves time alone";
    EXPECT_FALSE(engine::SceneManager::IsLoadPending());
    h->Step(5);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "level");

    // Dropped, not postponed: once the advert has gone the player asks again.
    ASSERT_TRUE(h->StepUntil([] { return !engine::Advertisement::IsShowing(); }, 10));
    h->StepSeconds(1);
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "level");
    TheGame().LoadMenu();
    h->Step();
    EXPECT_EQ(engine::SceneManager::ActiveSceneName(), "menu");
}

TEST_F(SceneFlow, TheBackKeyLeavesForTheStartSceneAndQuitsThere) {
    auto h = Launch();
    h->StepSeconds(3);
    for (int trip = 0; trip < 3; ++trip) {
        TheGame().SetScene(1);
        ASSERT_TRUE(ReachScene(*h, "level")) << trip;
        h->StepSeconds(1);
        h->PressKey(engine::Key::Escape);
        h->Step();
        EXPECT_TRUE(Flow().GetBool("Exit")) << "back goes through the exit animation";
        EXPECT_EQ(TheGame().SceneToLoad(), 0);
        EXPECT_FALSE(h->Runtime().QuitRequested());
        ASSERT_TRUE(ReachScene(*h, "menu")) << trip;
        h->Step(2);  // the copies that came with the menu remove themselves before their first frame
        EXPECT_EQ(Count(static_cast<game::BackButton*>(nullptr)), 1) << trip;
        EXPECT_EQ(Count(static_cast<game::FirstOpen*>(nullptr)), 1) << trip;
    }
    // The survivor is the launch's first one, and its flags kept their values.
    EXPECT_FALSE(game::FirstOpen::control->_firstOpen);
    h->PressKey(engine::Key::Escape);
    h->Step();
    EXPECT_TRUE(h->Runtime().QuitRequested());
}

TEST_F(SceneFlow, ACopyOfTheBackKeyObjectDoesNotReactInTheFrameItRemovesItself) {
    auto h = Launch();
    h->StepSeconds(3);
    TheGame().SetScene(1);
    ASSERT_TRUE(ReachScene(*h, "level"));
    h->Step(30);
    TheGame().SetScene(0);
    ASSERT_TRUE(ReachScene(*h, "menu"));
    // Escape in the menu's first frame: both the survivor and the new copy see it; only one may
    // act, and in the start scene that is a quit, not a second scene change.
    h->PressKey(engine::Key::Escape);
    h->Step();
    EXPECT_TRUE(h->Runtime().QuitRequested());
    EXPECT_FALSE(engine::SceneManager::IsLoadPending());
}

TEST_F(SceneFlow, TheQuitControlStillQuitsAfterTheMenuWasLoadedAgain) {
    auto h = Launch();
    h->StepSeconds(3);
    TheGame().SetScene(1);
    ASSERT_TRUE(ReachScene(*h, "level"));
    TheGame().LoadMenu();
    ASSERT_TRUE(ReachScene(*h, "menu"));
    h->Step(2);
    ASSERT_FALSE(h->Runtime().QuitRequested());
    h->Get("Quit").SendMessage("ExitApplication");
    EXPECT_TRUE(h->Runtime().QuitRequested());
}

// The menu's best scores, written as plain digits; a menu without its texts still opens.
TEST(MainMenu, ShowsBothStoredBestScoresAsPlainDigits) {
    struct Row {
        int fight, sled;
        const char *fightText, *sledText;
    };
    for (const Row& r : {Row{0, 0, "0", "0"}, Row{12345, 7, "12345", "7"}, Row{-3, 2147483647, "-3", "2147483647"}}) {
        Harness h;
        if (r.fight || r.sled) {
            game::SavePrefs::SetSnowFightHighScore(r.fight);
            game::SavePrefs::SetSledHighScore(r.sled);
        }
        h.LoadSnippet(R"([{"name": "Canvas", "components": [{"type": "Canvas"},
            {"type": "MainMenu", "_snowFightHighScore": {"ref": "Canvas/Fight"}, "_sledHighScore": {"ref": "Canvas/Sled"}}],
          "children": [
            {"name": "Fight", "components": [{"type": "RectTransform"}, {"type": "Text", "_text": "?"}]},
            {"name": "Sled", "components": [{"type": "RectTransform"}, {"type": "Text", "_text": "?"}, {"type": "LoadScore"}]}]},
          {"name": "Bare", "components": [{"type": "MainMenu"}, {"type": "LoadScore"}]}])");
        h.Step();
        EXPECT_EQ(h.Get<engine::ui::Text>("Canvas/Fight").GetText(), r.fightText);
        EXPECT_EQ(h.Get<engine::ui::Text>("Canvas/Sled").GetText(), r.sledText);
    }
}

TEST(MainMenu, ThePrivacyControlOpensTheConfiguredPageAndNothingElse) {
    Harness h;
    h.LoadSnippet(R"([{"name": "Menu", "components": [{"type": "MainMenu"}]}])");
    h.Get("Menu").SendMessage("OnButtonPressPrivacy");
    const auto& links = engine::platform::OpenedLinks();
    ASSERT_EQ(links.size(), 1u);
    std::string configured = engine::Project::ConfigString("privacyPolicyUrl");
    EXPECT_EQ(configured.rfind("https://", 0), 0u) << "the configured page is an https address";
    EXPECT_EQ(links[0].url, configured);
}

}  // namespace
