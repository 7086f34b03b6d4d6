// Today's slope: the sled run under the scene name "daily" (assets/scenes/daily.json builds the
// sled scene and adds the ghost). Its track is drawn from a generator of its own seeded by the
// player's local date alone, so everyone riding it that day meets the same slope; the ordinary
// run keeps the shared generator. It keeps its own best scores, for the day only.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/score_table.h"
#include "engine/component.h"
#include "engine/ui.h"

namespace game {

class DailySlope {
public:
    static constexpr std::string_view SceneName = "daily";
    // The running scene is today's slope.
    static bool InDailyScene();
    // The track generator's seed for a date (YYYYMMDD): nothing else goes in.
    static std::uint64_t Seed(std::int32_t date);
    // Where the running sled scene's results go: today's table or the run's.
    static const ScoreMode& Mode();
};

// The day's banner on today's slope: "TODAY'S SLOPE  2 Jan 2027".
class DailyBanner : public engine::Component {
    SNOWBOUND_COMPONENT(DailyBanner, engine::Component)
protected:
    void Start() override;

private:
    engine::ui::Text* _text = nullptr;
};

}  // namespace game
