/*
 * Sets the banner text once, at start, so the date stays put if midnight passes meanwhile.
 */
#include "sled/daily_banner.h"

#include "engine/calendar.h"
#include "engine/registry.h"

namespace game {

SNOWBOUND_REGISTER(DailyBanner) { SNOWBOUND_FIELD(_text, engine::Required); }

void DailyBanner::Start() { _text->SetText("TODAY'S SLOPE  " + engine::Calendar::Short(engine::Calendar::Today())); }

}  // namespace game
