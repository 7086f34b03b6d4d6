// The rating prompt: at every `_noGamesOpenedNeededToAsk`-th counted launch a dialog asks the
// player to rate the game, until the rating link has been followed. Only an instance with
// `_sledGame` counts the launch; it then lives for the whole launch.
#pragma once

#include "engine/component.h"

namespace game {

class RateMyApp : public engine::Component {
    SNOWBOUND_COMPONENT(RateMyApp, engine::Component)
public:
    static RateMyApp* _instance;

    void Awake() override;
    void OnDestroy() override;

    void CheckRate();
    // The dialog is active in the scene hierarchy.
    bool IsRateMyModalShown() const;
    void ShowModalRateMyApp(bool show);
    void GoRateMyApp();
    void WontRate();

    // The launch's counting instance, which answers for the current scene's dialog (a later
    // instance hands its dialog over before it removes itself).
    static RateMyApp* Instance() { return _instance; }

private:
    void IncrementNumGamesOpened();

    int _noGamesOpenedNeededToAsk = 3;
    engine::SceneObject* _modal = nullptr;
    bool _sledGame = false;
    // The dialog is held by id: the scene that owned it may have gone since.
    std::int32_t _modalId = 0;
    engine::SceneObject* Modal() const;
};

// A control that opens the store page of the ad-free edition.
class AddFreeGame : public engine::Component {
    SNOWBOUND_COMPONENT(AddFreeGame, engine::Component)
public:
    void OpenAddFreeSantaGame();
};

}  // namespace game
