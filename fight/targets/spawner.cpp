/*
 * Keeps targets coming: each Spawn tries to put one from the pool on the line between two markers,
 * gives it a random speed and books the next Spawn by name. Start begins that chain, and
 * StopSpawning or the game's end cuts it by cancelling the pending call. Elf spawners draw their
 * kind from a list of chances, while reindeer spawners use a single template. The codec at the end
 * loads, copies and dumps the entries of that list.
 */
#include "fight/targets/spawner.h"

#include "core/object_pool.h"
#include "engine/log.h"
#include "engine/random.h"
#include "fight/targets/elf.h"
#include "fight/targets/reindeer.h"
#include "fight/throwing/slow_motion.h"

namespace game {

// ---- base ---------------------------------------------------------------------------------------

// Every spawner hears of the game's end from the clock.
void SpawnerBase::Awake() { CountDownTimer::AddGameOverListener(this); }

void SpawnerBase::Start() { SetNextSpawn(); }

void SpawnerBase::OnDestroy() { CountDownTimer::RemoveGameOverListener(this); }

// Each Spawn books the next one, so dropping the pending call ends the whole chain until
// SetNextSpawn is called again.
void SpawnerBase::StopSpawning() { CancelInvoke("Spawn"); }

void SpawnerBase::OnGameOver() {
    if (Object().ActiveInHierarchy()) StopSpawning();
}

float SpawnerBase::GetRandomSpawnTime() const {
    return engine::Random::Range(_startRandSpawnTime, _endRandSpawnTime);
}

void SpawnerBase::SetNextSpawn() {
    float delay = GetRandomSpawnTime();
    SlowMotion* slowMotion = SlowMotion::instance();
    // Slow motion stretches the wait: a delay of 1.5 at a slow motion speed of 0.5 becomes 3. The
    // state is read once, when the call is booked.
    if (slowMotion && slowMotion->Activated()) delay /= slowMotion->SlowMotionSpeed();
    Invoke("Spawn", delay);
}

engine::Vector3 SpawnerBase::GetRandomSpawnPosition() const {
    // One draw serves both x and z, which keeps the point on the line; height comes from the start
    // marker. From (-4, 0, 10) to (4, 0, 14), a draw of 0.25 gives (-2, 0, 11).
    float t = engine::Random::Value();
    engine::Vector3 start = _spawnPointStart->Position();
    engine::Vector3 end = _spawnPointEnd->Position();
    return {engine::math::Lerp(start.x, end.x, t), start.y, engine::math::Lerp(start.z, end.z, t)};
}

SNOWBOUND_REGISTER(SpawnerBase) {
    SNOWBOUND_FIELD(_spawnPointStart, engine::Required);
    SNOWBOUND_FIELD(_spawnPointEnd, engine::Required);
    // Below a twentieth of a second a spawner fills the field in moments.
    SNOWBOUND_FIELD(_startRandSpawnTime, engine::Range{0.05, 3600});
    SNOWBOUND_FIELD(_endRandSpawnTime, engine::Range{0.05, 3600});
    // The wait between spawns is drawn between the two: start is its lower bound.
    t.Ordered("_startRandSpawnTime", "_endRandSpawnTime");
    // SetNextSpawn and StopSpawning refer to Spawn by this string, so a rename has to change all
    // three places.
    t.Method("Spawn", &SpawnerBase::Spawn);
    t.Method("StopSpawning", &SpawnerBase::StopSpawning);
}

// ---- elves --------------------------------------------------------------------------------------

void ElfSpawner::Spawn() {
    SetNextSpawn();  // first, so spawning goes on when this one fails
    Elf* elf = SpawnElf();
    if (!elf) {
        engine::Log::Error("Failed to spawn elf");
        return;
    }
    elf->CreateRandomCarryObject();
}

// Each entry gets its own draw, so order matters: rates 0.5 and 0.5 give the first kind half the
// time, the second a quarter, and nothing in the last quarter. A final entry with rate 1 takes
// whatever the earlier ones left.
const ElfSpawnData* ElfSpawner::GetRandomElfPrefab() const {
    for (const ElfSpawnData& entry : _elfListPrefab)
        if (engine::Random::Value() <= entry._spawnRate) return &entry;
    return nullptr;
}

Elf* ElfSpawner::SpawnElf() {
    const ElfSpawnData* entry = GetRandomElfPrefab();
    // No kind drawn, or an empty list, ends here; Spawn logs it and the next wait is already
    // booked.
    if (!entry || !entry->_elfPrefab) return nullptr;
    engine::Vector3 position = GetRandomSpawnPosition();
    engine::Quaternion rotation = _spawnPointStart->Rotation();
    Elf* elf = ObjectPool::Create(entry->_elfPrefab);
    elf->GetTransform().SetPositionAndRotation(position, rotation);
    float speed = engine::Random::Range(entry->_minRandomSpeed, entry->_maxRandomSpeed);
    // The drawn speed is kept beside the current one, so it can still be read after the current
    // speed changes.
    elf->originalSpeed = speed;
    elf->SetSpeed(speed);
    elf->SetSlowMotionWhenSantaPowerUp(false);
    return elf;
}

SNOWBOUND_REGISTER(ElfSpawner) { SNOWBOUND_FIELD(_elfListPrefab); }

// ---- reindeer -----------------------------------------------------------------------------------

void ReindeerSpawner::Spawn() {
    SpawnReindeer();
    SetNextSpawn();
}

float ReindeerSpawner::GetRandomSpeed() const { return engine::Random::Range(_minSpeed, _maxSpeed); }

void ReindeerSpawner::SpawnReindeer() {
    engine::Vector3 position = GetRandomSpawnPosition();
    engine::Quaternion rotation = spawnPointStart()->Rotation();
    Reindeer* reindeer = ObjectPool::Create(_reindeerPrefab);
    reindeer->GetTransform().SetPositionAndRotation(position, rotation);
    // Drawn anew for each spawn, since a pooled reindeer may have had another speed before.
    float speed = GetRandomSpeed();
    reindeer->originalSpeed = speed;
    reindeer->SetSpeed(speed);
}

SNOWBOUND_REGISTER(ReindeerSpawner) {
    SNOWBOUND_FIELD(_reindeerPrefab, engine::Required);
    SNOWBOUND_FIELD(_minSpeed, engine::Range{0, 100});
    SNOWBOUND_FIELD(_maxSpeed, engine::Range{0, 100});
    t.Ordered("_minSpeed", "_maxSpeed");
}

}  // namespace game

// ---- spawn entries in files ----------------------------------------------------------------------

namespace engine {

void FieldCodec<game::ElfSpawnData>::Load(game::ElfSpawnData& m, const Json& v, FieldReader& r,
                                          const std::string& p) {
    if (!v.is_object()) {
        r.Fail(p, "expected an object with _spawnRate, _elfPrefab, _minRandomSpeed, _maxRandomSpeed");
        return;
    }
    // Starts from the defaults, so a key absent from the file means the default and not whatever
    // the entry held before.
    m = game::ElfSpawnData{};
    for (auto it = v.begin(); it != v.end(); ++it) {
        const std::string& key = it.key();
        const std::string at = p + "/" + key;
        // A chance per draw, and speeds an elf can walk at.
        auto number = [&](float& field, float lo, float hi) {
            // Read into a local first, so a value out of range never reaches the field: a
            // _spawnRate of 1.5 is reported and the entry stays at 1.
            float value = field;
            FieldCodec<float>::Load(value, *it, r, at);
            if (value < lo || value > hi)
                r.Fail(at, "out of range: expected " + std::to_string(static_cast<int>(lo)) + " to " +
                               std::to_string(static_cast<int>(hi)));
            else field = value;
        };
        if (key == "_spawnRate") number(m._spawnRate, 0, 1);
        else if (key == "_elfPrefab") FieldCodec<game::Elf*>::Load(m._elfPrefab, *it, r, at);
        else if (key == "_minRandomSpeed") number(m._minRandomSpeed, 0, 100);
        else if (key == "_maxRandomSpeed") number(m._maxRandomSpeed, 0, 100);
        else r.Fail(at, "unknown field of an elf spawn entry");
    }
    // Checked after the loop, so that an entry without the key is caught too.
    if (!m._elfPrefab) r.Fail(p + "/_elfPrefab", "an elf template is required");
}

void FieldCodec<game::ElfSpawnData>::Copy(game::ElfSpawnData& d, const game::ElfSpawnData& s,
                                          const CloneMap& map) {
    // The plain assignment brings the numbers over but also the source's raw pointer, so the
    // pointer's own codec must run after it, with the clone map.
    d = s;
    FieldCodec<game::Elf*>::Copy(d._elfPrefab, s._elfPrefab, map);
}

void FieldCodec<game::ElfSpawnData>::Forget(game::ElfSpawnData& m, const Departing& d) {
    FieldCodec<game::Elf*>::Forget(m._elfPrefab, d);
}

Json FieldCodec<game::ElfSpawnData>::Dump(const game::ElfSpawnData& m) {
    // These are the four keys Load accepts; a key renamed here alone would come back as an unknown
    // field.
    return Json{{"_spawnRate", m._spawnRate},
                {"_elfPrefab", FieldCodec<game::Elf*>::Dump(m._elfPrefab)},
                {"_minRandomSpeed", m._minRandomSpeed},
                {"_maxRandomSpeed", m._maxRandomSpeed}};
}

}  // namespace engine
