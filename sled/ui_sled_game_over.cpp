#include "sled/ui_sled_game_over.h"

#include "ads/advert.h"
#include "core/score_table.h"
#include "engine/registry.h"
#include "engine/scene.h"
#include "engine/text.h"

namespace game {

std::int32_t UISledGameOver::_numSledGamesPlayed = 0;

SNOWBOUND_REGISTER(UISledGameOver) {
    SNOWBOUND_FIELD(_finalScore, engine::Required);
    SNOWBOUND_FIELD(_adverts, engine::Required);
    SNOWBOUND_FIELD(_numRestartsBeforeShowAd);
    SNOWBOUND_FIELD(_newHighScore, engine::Required);
    SNOWBOUND_FIELD(_maxHighScoreSaved, engine::Range{1, ScoreTable::MaxEntries});
    SNOWBOUND_FIELD(_placeText);
    t.Method("OnRestartGame", &UISledGameOver::OnRestartGame);
    t.Method("OnMainMenu", &UISledGameOver::OnMainMenu);
    t.Method("ShowFinalHighScore", &UISledGameOver::ShowFinalHighScore);
    t.Statics([] { return engine::Json{{"_numSledGamesPlayed", _numSledGamesPlayed}}; });
}

int UISledGameOver::RestartsBeforeShowAd() const {
    // A value below 1 would divide by zero (or never match): every game over is then due, as a
    // rating threshold below 1 is taken as 1.
    return _numRestartsBeforeShowAd < 1 ? 1 : _numRestartsBeforeShowAd;
}

bool UISledGameOver::IsDisplayAdNext() const { return _numSledGamesPlayed % RestartsBeforeShowAd() == 0; }

void UISledGameOver::ShouldShowAdvert(bool rewardVideo, engine::ShowFinished callback) {
    if (!rewardVideo && !IsDisplayAdNext()) return;
    _adverts->ShowAdvert(rewardVideo, std::move(callback));
    // Reset whenever the request is passed on, whether or not the wrapper shows anything.
    _numSledGamesPlayed = 0;
}

void UISledGameOver::SetFinalScore(int score) { _finalScore->SetText(engine::Text::Decimal(score)); }

void UISledGameOver::ShowFinalHighScore(bool show) { _newHighScore->SetActive(show); }

void UISledGameOver::SetPlace(int place) {
    if (!_placeText) return;
    _placeText->SetText(ScoreTable::PlaceText(place));
    _placeText->Object().SetActive(place >= 2);
}

void UISledGameOver::OnRestartGame() {
    // By name: the copy is taken before the load replaces the scene that owns the name.
    std::string name = engine::SceneManager::ActiveSceneName();
    engine::SceneManager::LoadScene(name);
}

void UISledGameOver::OnMainMenu() { engine::SceneManager::LoadScene("menu"); }

void UISledGameOver::IncrementNumGamesPlayed() { _numSledGamesPlayed += 1; }

}  // namespace game
