#include "shell/quit_control.h"

#include "engine/device.h"
#include "engine/scene.h"
#include "shell/back_button.h"

namespace game {

void QuitControl::ExitApplication() {
    if (BackButton* back = engine::Objects::FindObjectOfType<BackButton>()) back->ExitApplication();
    else engine::Device::Quit();  // a menu opened without its back-key object still quits
}

SNOWBOUND_REGISTER(QuitControl) { t.Method("ExitApplication", &QuitControl::ExitApplication); }

}  // namespace game
