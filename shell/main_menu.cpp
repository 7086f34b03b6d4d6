#include "shell/main_menu.h"

#include "core/daily_slope.h"
#include "core/save_prefs.h"
#include "core/score_table.h"
#include "engine/device.h"
#include "engine/log.h"
#include "engine/project.h"
#include "engine/text.h"
#include "shell/settings_panel.h"

namespace game {

void MainMenu::Awake() {
    // Full screen unless the player chose a window in the settings.
    engine::Device::SetFullScreen(SettingsPanel::FullScreenSetting());
    ShowBests();
}

void MainMenu::ShowBests() {
    if (_snowFightHighScore) _snowFightHighScore->SetText(engine::Text::Decimal(SavePrefs::SnowFightHighScore()));
    if (_sledHighScore) _sledHighScore->SetText(engine::Text::Decimal(SavePrefs::SledHighScore()));
}

void MainMenu::OnButtonPressPrivacy() {
    std::string address = engine::Project::ConfigString("privacyPolicyUrl");
    // An unset address leaves a warning in the log and opens nothing.
    if (address.empty()) {
        engine::Log::Warning("no privacyPolicyUrl in project.json config");
        return;
    }
    engine::Device::OpenUrl(address);
}

void LoadScore::Start() {
    // The run's own best: the stored sled best, or on today's slope today's (0 until one is set).
    std::int32_t best = SavePrefs::SledHighScore();
    if (DailySlope::InDailyScene()) {
        const std::vector<ScoreTable::Entry> today = ScoreTable::Read(score_modes::Daily);
        best = today.empty() ? 0 : today[0].score;
    }
    if (auto* text = GetComponent<engine::ui::Text>()) text->SetText(engine::Text::Decimal(best));
}

SNOWBOUND_REGISTER(MainMenu) {
    SNOWBOUND_FIELD(_snowFightHighScore);
    SNOWBOUND_FIELD(_sledHighScore);
    t.Method("OnButtonPressPrivacy", &MainMenu::OnButtonPressPrivacy);
}
SNOWBOUND_REGISTER(LoadScore) {}

}  // namespace game
