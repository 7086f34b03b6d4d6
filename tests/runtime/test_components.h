// Small component types for the runtime's own tests: they record the moments they see.
#pragma once

#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/scene.h"

namespace runtime_tests {

// Every moment seen, as "Object:Moment", in order.
std::vector<std::string>& Journal();

class Recorder : public engine::Component {
    SNOWBOUND_COMPONENT(Recorder, engine::Component)
public:
    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnDestroy() override;
    void OnEnable() override;
    void OnDisable() override;
    void Ping();  // a method by name
    void Say(std::string_view text);
    void Count(float n);
    engine::Routine Blink(float seconds);
    engine::Routine RealBlink(float seconds);
    engine::Routine EveryFrame();

    int _updates = 0;
    int _pings = 0;
    float _lastCount = 0;
    std::string _label;
};

// Designer-set references of every kind, for loading and copying.
class Linker : public engine::Component {
    SNOWBOUND_COMPONENT(Linker, engine::Component)
public:
    engine::SceneObject* _target = nullptr;
    engine::Transform* _node = nullptr;
    Recorder* _recorder = nullptr;
    Recorder* _required = nullptr;
    std::vector<engine::SceneObject*> _list;
    float _speed = 2.5f;
    int _count = 3;
    bool _flag = false;
    std::string _text = "hello";
    engine::Vector3 _offset{1, 2, 3};
    engine::Color _tint{1, 0, 0, 1};
    engine::LayerMask _mask;
    engine::Quaternion _turn{1, 0, 0, 0};
};

// Counts the Recorders of its hierarchy in its creation step.
class Gatherer : public engine::Component {
    SNOWBOUND_COMPONENT(Gatherer, engine::Component)
public:
    void Awake() override;
    int _foundInAwake = -1;
};

// The same with the required reference set (a second type, so the first can leave it unset).
class StrictLinker : public engine::Component {
    SNOWBOUND_COMPONENT(StrictLinker, engine::Component)
public:
    Recorder* _needed = nullptr;
};

}  // namespace runtime_tests
