// The main menu's best scores and its privacy-page control; LoadScore shows the sled's best.
#pragma once

#include "engine/component.h"
#include "engine/ui.h"

namespace game {

class MainMenu : public engine::Component {
    SNOWBOUND_COMPONENT(MainMenu, engine::Component)
public:
    void Awake() override;
    // Opens the advert provider's privacy page (a configuration value).
    void OnButtonPressPrivacy();
    // Shows the stored bests on the card (at start, and after the settings' reset).
    void ShowBests();

private:
    engine::ui::Text* _snowFightHighScore = nullptr;
    engine::ui::Text* _sledHighScore = nullptr;
};

class LoadScore : public engine::Component {
    SNOWBOUND_COMPONENT(LoadScore, engine::Component)
public:
    void Start() override;
};

}  // namespace game
