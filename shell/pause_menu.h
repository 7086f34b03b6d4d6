// The pause of a play scene (the fight, the sled run). The on-screen pause control, the key P and
// the window losing its focus pause the game; the overlay resumes (its control, P, or the back
// key) or leaves for the menu. Pausing leaves the time scale alone, so a resume gives back the
// rate in force (slow motion stays slow, a frozen end stays frozen). There is nothing to pause
// while an advert card is up, while the scene is being left, or while one of `_noPauseWhileActive`
// (the final panel) is shown. The control also steps aside while one of `_noControlWhileActive`
// (the time's-up sign, after the rest of the HUD has gone) is shown; a lost focus still pauses.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/component.h"
#include "engine/scene_object.h"

namespace game {

class PauseMenu : public engine::Component {
    SNOWBOUND_COMPONENT(PauseMenu, engine::Component)
public:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // By message: the pause control, the overlay's controls.
    void Pause();
    void Resume();
    void GoToMenu();

    bool CanPause() const;

private:
    void ShowControl();

    engine::SceneObject* _overlay = nullptr;
    engine::SceneObject* _pauseControl = nullptr;
    std::vector<engine::SceneObject*> _noPauseWhileActive;
    std::vector<engine::SceneObject*> _noControlWhileActive;
    int _menuScene = 0;

    bool _resumePending = false;  // the key that resumes must not reach the play scene too
    bool _focusPending = false;   // focus went while pausing was not possible
    std::int32_t _flowId = 0;     // the scene flow's object
};

}  // namespace game
