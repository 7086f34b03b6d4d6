// The advert service stand-in behind engine/adverts.h (private to engine/adverts and its tests).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/adverts.h"
#include "engine/math.h"
#include "engine/runtime.h"

namespace engine {

class AdvertService final : public Subsystem {
public:
    enum class Mode { Simulated, Off, Fail, NeverReady };
    static constexpr double InitializeDelay = 0.5;   // real seconds
    static constexpr float InterstitialLength = 5;   // real seconds
    static constexpr float RewardedLength = 8;

    explicit AdvertService(Runtime& runtime);
    ~AdvertService() override;
    const char* SubsystemName() const override { return "Adverts"; }
    void Animate() override;
    void Draw() override;
    void Dump(nlohmann::json& root) override;

    static AdvertService* Current();
    static bool ParseMode(std::string_view name, Mode& out);
    Mode GetMode() const { return _mode; }

    void Initialize(std::string_view gameId, bool testMode);
    bool IsInitialized() const { return _initialized; }
    bool IsReady(std::string_view placementId) const;
    PlacementContent* Content(std::string_view placementId);
    void Show(PlacementContent& content, ShowFinished finished);
    bool IsShowing() const { return _showing != nullptr; }

    // The card's close control, in screen pixels from the bottom-left.
    struct Box {
        Vector2 min, max;
        bool Contains(Vector2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
    };
    Box CloseControl() const;
    // Real seconds left on the countdown of the advert on screen (0 when none or over).
    float SecondsLeft() const;

private:
    struct Pending {
        ShowFinished finished;
        ShowResult result;
    };
    bool AutoFinish() const;
    void Close(ShowResult result);
    double Now() const;

    Runtime& _runtime;
    AdvertService* _previous = nullptr;
    Mode _mode = Mode::Simulated;
    std::string _gameId;
    bool _testMode = false;
    bool _initializing = false;
    bool _initialized = false;
    double _initializedAt = 0;
    std::vector<std::unique_ptr<PlacementContent>> _contents;
    PlacementContent* _showing = nullptr;
    ShowFinished _finished;
    double _shownAt = 0;
    bool _releaseInput = false;  // the closing press ends before the game sees input again
    std::vector<Pending> _pending;
    std::vector<Pending> _delivering;
    nlohmann::json _history = nlohmann::json::array();
};

}  // namespace engine
