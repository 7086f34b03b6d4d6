// Spawners feed targets from the pool onto a spawn line at random times, until stopped.
#pragma once

#include <string>
#include <vector>

#include "engine/component.h"
#include "engine/math.h"
#include "engine/registry.h"
#include "fight/scoring/count_down_timer.h"

namespace engine {
class Transform;
}

namespace game {

class Elf;
class Reindeer;

class SpawnerBase : public engine::Component, public GameOverListener {
    SNOWBOUND_COMPONENT(SpawnerBase, engine::Component)
public:
    // Cancels the pending "Spawn" (the game-over step stops every spawner).
    void StopSpawning();
    // The clock's end: an active spawner stops.
    void OnGameOver() override;

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

protected:
    virtual void Spawn() = 0;
    void SetNextSpawn();
    engine::Vector3 GetRandomSpawnPosition() const;
    engine::Transform* spawnPointStart() const { return _spawnPointStart; }

    engine::Transform* _spawnPointStart = nullptr;
    engine::Transform* _spawnPointEnd = nullptr;
    float _startRandSpawnTime = 1;
    float _endRandSpawnTime = 2;

private:
    float GetRandomSpawnTime() const;
};

// One elf kind an elf spawner can produce.
struct ElfSpawnData {
    float _spawnRate = 1;
    Elf* _elfPrefab = nullptr;
    float _minRandomSpeed = 0.5f;
    float _maxRandomSpeed = 1;

    float spawnRate() const { return _spawnRate; }
    Elf* elfPrefab() const { return _elfPrefab; }
    float minRandomSpeed() const { return _minRandomSpeed; }
    float maxRandomSpeed() const { return _maxRandomSpeed; }
};

class ElfSpawner : public SpawnerBase {
    SNOWBOUND_COMPONENT(ElfSpawner, SpawnerBase)
public:
    const std::vector<ElfSpawnData>& Entries() const { return _elfListPrefab; }

protected:
    void Spawn() override;

private:
    Elf* SpawnElf();
    // The elf-kind draw: a chain of independent trials in list order.
    const ElfSpawnData* GetRandomElfPrefab() const;

    std::vector<ElfSpawnData> _elfListPrefab;
};

class ReindeerSpawner : public SpawnerBase {
    SNOWBOUND_COMPONENT(ReindeerSpawner, SpawnerBase)
protected:
    void Spawn() override;

private:
    void SpawnReindeer();
    float GetRandomSpeed() const;

    Reindeer* _reindeerPrefab = nullptr;
    float _minSpeed = 1;
    float _maxSpeed = 2;
};

}  // namespace game

namespace engine {
// An entry of an elf spawner's list in files: {"_spawnRate": 0.2, "_elfPrefab": {"template":
// "fight/elf"}, "_minRandomSpeed": 0.5, "_maxRandomSpeed": 1}.
template <>
struct FieldCodec<game::ElfSpawnData> {
    static void Load(game::ElfSpawnData& m, const Json& v, FieldReader& r, const std::string& p);
    static void Copy(game::ElfSpawnData& d, const game::ElfSpawnData& s, const CloneMap& map);
    static Json Dump(const game::ElfSpawnData& m);
    static bool IsSet(const game::ElfSpawnData&) { return true; }
    static void Forget(game::ElfSpawnData& m, const Departing& d);
};
}  // namespace engine
