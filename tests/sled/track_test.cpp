// Ground tiles and the object placer on real Bullet: the tiles' first-in first-out pools, the
// conveyor, the placement walk and its random draws, and the clearing of a continue.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/assets.h"
#include "engine/physics.h"
#include "engine/random.h"
#include "sled/ground.h"
#include "sled/object_placer.h"
#include "sled/sled.h"
#include "sled_fixture.h"

namespace sled_tests {
namespace {

using engine::SceneObject;
using engine::Vector3;
using List = std::vector<SceneObject*>;

// Trees keep one unit inside the left screen edge: -8.89 + 1 = -7.89.
constexpr float LeftBand = -HalfViewWidth + 1;
// One pixel is 2 * 8.889 / 1280 = 0.0139 units wide, so the right limit is 8.889 - 0.0139 - 1 =
// 7.875, slightly nearer the middle than the left one.
constexpr float RightBand = HalfViewWidth - 2 * HalfViewWidth / 1280 - 1;  // last pixel column

// The placer has filled the tiles by the time a world is ready, so tests that need an empty track
// recycle them. The objects go to the pools instead of being destroyed, which leaves stock to draw
// from.
void ClearTrack(SledWorld& w, int tiles = 3) {
    for (int i = 0; i < tiles; ++i) w.Tile(i).Recycle();
}

TEST(GroundTile, PoolsHandOutTheirOldestFirstAndMakeNewOnlyWhenEmpty) {
    SledWorld w;
    ClearTrack(w);
    game::Ground& tile = w.Tile(1);
    // A copy, because the calls below drain the pool that it is compared with.
    const List spare = tile.PinesPool();
    ASSERT_FALSE(spare.empty());
    for (SceneObject* o : spare) EXPECT_FALSE(o->ActiveSelf());
    List taken;
    for (std::size_t i = 0; i < spare.size(); ++i) taken.push_back(tile.TryPoolPine());
    EXPECT_EQ(taken, spare);
    EXPECT_EQ(tile.Pines(), spare);
    EXPECT_TRUE(tile.PinesPool().empty());
    for (SceneObject* o : taken) EXPECT_TRUE(o->ActiveSelf());
    SceneObject* made = tile.TryPoolPine();  // pool empty: a new copy of the tile's template
    EXPECT_EQ(std::find(spare.begin(), spare.end(), made), spare.end());
    EXPECT_TRUE(made->CompareTag("PineSled"));
    EXPECT_TRUE(made->ActiveSelf());

    // Recycled (one of them cleared beforehand), they return in the order they went back.
    made->SetActive(false);
    // The inactive copy is still in the live list, so it goes back too, last because it was taken
    // last.
    tile.Recycle();
    EXPECT_TRUE(tile.Pines().empty());
    List back = spare;
    back.push_back(made);
    EXPECT_EQ(tile.PinesPool(), back);
    for (SceneObject* o : tile.PinesPool()) EXPECT_FALSE(o->ActiveSelf());
    EXPECT_EQ(tile.TryPoolPine(), spare[0]);
}

TEST(GroundTile, AnObjectClearedByAContinueIsNotHandedOutBeforeItsTileIsRecycled) {
    SledWorld w;
    ClearTrack(w);
    game::Ground& tile = w.Tile(0);
    SceneObject* present = tile.TryPoolCollectables();
    present->GetTransform().SetPosition(Vector3(0, 0, -5));
    w.Placer().ClearObjects(Vector3(0, 0, -5));
    EXPECT_FALSE(present->ActiveSelf());
    // Each draw must come from the pool or be a new copy, since the cleared present is still in
    // the live list. The six draws also have to empty the pool: a spare left over would stand
    // ahead of the present after the recycling and be handed out first.
    for (int i = 0; i < 6; ++i) EXPECT_NE(tile.TryPoolCollectables(), present);
    tile.Recycle();
    EXPECT_EQ(tile.TryPoolCollectables(), present);  // it went back first
    EXPECT_TRUE(present->ActiveSelf());
}

TEST(Conveyor, MovesTheHeadTileToTheMarkerOfTheLastAndRotatesTheList) {
    SledWorld w;
    // The designer's order [T2, T0, T1] after the start's rotation.
    std::vector<game::Ground*> expected = {&w.Tile(0), &w.Tile(1), &w.Tile(2)};
    EXPECT_EQ(w.Placer().grounds(), expected);
    // Five steps on three tiles move the first two a second time, so tiles that have already been
    // round are covered as well.
    for (int step = 0; step < 5; ++step) {
        SCOPED_TRACE(step);
        // Head and last z are read before the move, which changes both. In the first step T0 goes
        // from -10 to -50 - 20 = -70.
        game::Ground* head = w.Placer().grounds().front();
        const float lastZ = w.Placer().grounds().back()->GetTransform().Position().z;
        w.Placer().PlaceNextGround();
        EXPECT_EQ(w.Placer().grounds().back(), head);
        EXPECT_TRUE(head->Object().ActiveSelf());
        EXPECT_NEAR(head->GetTransform().Position().z, lastZ - TileLength, 1e-3f);
        // The chain stays three contiguous tiles long.
        const auto& g = w.Placer().grounds();
        for (std::size_t i = 1; i < g.size(); ++i)
            EXPECT_NEAR(g[i]->GetTransform().Position().z, g[i - 1]->GetTransform().Position().z - TileLength, 1e-3f);
        // Filled anew, within its own length only.
        const engine::Bounds b = head->GetBounds();
        EXPECT_FALSE(head->Pines().empty() && head->Collectables().empty());
        for (const List* list : {&head->Pines(), &head->Collectables(), &head->SnowMans(), &head->IcePatches()})
            for (SceneObject* o : *list) {
                EXPECT_TRUE(o->ActiveSelf());
                EXPECT_GT(o->GetTransform().Position().z, b.Min().z);
                EXPECT_LT(o->GetTransform().Position().z, b.Max().z);
            }
    }
}

TEST(Conveyor, OnlyTheRiderEnteringATriggerZoneMovesItOn) {
    json scene = SledScene();
    // The zone fills z from -6.5 to -5.5 across the whole tile and reaches from the ground to y =
    // 2, so both the falling crate and the rider must pass through it.
    scene.push_back({{"name", "Zone"},
                     {"transform", {{"position", {0, 1, -6}}}},
                     {"components",
                      {{{"type", "BoxCollider"}, {"_isTrigger", true}, {"_size", {20, 2, 1}}},
                       {{"type", "ProcessNextGround"}, {"_objectPlacer", Ref("Placer")}}}}});
    scene.push_back({{"name", "Crate"},
                     {"transform", {{"position", {5, 4, -6}}}},
                     {"components", {{{"type", "RigidBody"}}, {{"type", "BoxCollider"}, {"_size", {0.5, 0.5, 0.5}}}}}});
    SledWorld w(scene);
    // Without this a tree might stop the rider before the zone.
    ClearTrack(w);
    game::Ground* head = w.Placer().grounds().front();
    w.H().StepSeconds(1.5);  // the crate falls through the zone onto the ground
    EXPECT_LT(w.H().Get("Crate").GetTransform().Position().y, 1);
    // The rider has not started, so the crate was the only thing to enter, and the list is
    // unchanged.
    EXPECT_EQ(w.Placer().grounds().front(), head);
    w.Rider().StartMoving();
    ASSERT_TRUE(w.H().StepUntil([&] { return w.Placer().grounds().front() != head; }, 6));
    EXPECT_EQ(w.Placer().grounds().back(), head);
    EXPECT_FALSE(w.Rider().IsRagdollUsed());
}

TEST(GroundTile, ATileWithoutTreeOrPresentTemplatesFailsToLoad) {
    for (const char* field : {"_pinePrefabs", "_collectablesPrefabs"}) {
        SCOPED_TRACE(field);
        testing_support::TempAssets assets;
        WriteTemplates(assets);
        testing_support::HarnessOptions o;
        o.assetsRoot = assets.Path();
        testing_support::Harness h(o);
        json scene = SledScene();
        // Only T1 is broken; T0 gets the empty lists that are allowed, so the error must name this
        // one field.
        Entry(scene, "T1", "Ground")[field] = json::array();
        // An empty ice or snowman list is fine.
        Entry(scene, "T0", "Ground")["_icePatchesPrefabs"] = json::array();
        Entry(scene, "T0", "Ground")["_snowManPrefabs"] = json::array();
        try {
            h.LoadSnippet(scene.dump(), "scenes/sled_broken.json");
            ADD_FAILURE() << "loaded";
        } catch (const engine::AssetError& e) {
            const std::string expected = std::string("required reference ") + field + " of Ground is not set";
            EXPECT_NE(std::string(e.what()).find(expected), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("scenes/sled_broken.json: /objects/"), std::string::npos) << e.what();
        }
    }
}

// ---- the walk ---------------------------------------------------------------------------------

struct Placed {
    char kind;  // 't'ree, 'i'ce, 'p'resent, 's'nowman
    Vector3 position;
};

struct Settings {
    float iceChance = 0.25f;
    // False stands for a tile without such templates: no ice also drops the chance draw, and no
    // snowmen turns each of their places into a present.
    bool ice = true, snowmen = true;
};

// Only objects of the given kind count. Written as a negated greater-than, so a spot at exactly
// the distance is refused: with 3, ice at 3.0 blocks and ice at 3.01 does not.
bool Clear(const std::vector<Placed>& placed, char kind, const Vector3& spot, float distance) {
    for (const Placed& p : placed)
        if (p.kind == kind && !(glm::distance(p.position, spot) > distance)) return false;
    return true;
}

// The walk as the game defines it, later placement, default spacing; draws in their order.
std::vector<Placed> Expected(float startZ, float endZ, const Settings& s) {
    // Two walks along the tile: pickups first, because the second one checks each tree against
    // them. The order of the Random calls is the thing under test, so none may be moved, added or
    // left out.
    std::vector<Placed> out;
    float z = startZ - 0.01f;
    if (z > endZ) {
        // The gap counts from the walk's start, so for a tile starting at -20 the first snowman
        // can only come beyond -25.01.
        float lastSnowMan = z;
        do {
            z -= engine::Random::Range(1.0f, 3.0f);
            // x is drawn before the end is checked: with the end at -40 and z at -40.2, the step
            // and x are both used up, nothing is placed and the closing step is not drawn.
            const float x = engine::Random::Range(-2.0f, 2.0f);
            if (z <= endZ) break;
            if (std::fabs(lastSnowMan - z) > 5 && s.snowmen) {
                out.push_back({'s', {x, 0, z}});
                lastSnowMan = z;
            } else {
                out.push_back({'p', {x, 0, z}});
            }
            // With a step before and after each object, neighbours lie 2 to 6 units apart in z.
            z -= engine::Random::Range(1.0f, 3.0f);
        } while (z > endZ);
    }
    z = startZ;
    if (z > endZ) {
        do {
            z -= engine::Random::Range(1.0f, 3.0f);
            const float x = engine::Random::Range(LeftBand, RightBand);
            if (z <= endZ) break;
            const Vector3 spot(x, 0, z);
            bool ice = false;
            // The chance is drawn only when there is an ice template, hence the order of the
            // conditions. A chance of 1 still does not put ice everywhere, as Clear refuses a spot
            // within 3 of another patch.
            if (s.ice && engine::Random::Value() <= s.iceChance) ice = Clear(out, 'i', spot, 3);
            // Refused ice is not the end of the spot: it falls through to the tree, which only
            // needs more than 1 unit to each present and snowman. With ice 2.5 away and the
            // nearest pickup 2 away, a tree is placed.
            if (ice) out.push_back({'i', spot + Vector3(0, 0.01f, 0)});
            else if (Clear(out, 'p', spot, 1) && Clear(out, 's', spot, 1)) out.push_back({'t', spot});
            z -= engine::Random::Range(1.0f, 3.0f);
        } while (z > endZ);
    }
    return out;
}

std::vector<Placed> Actual(game::Ground& tile) {
    std::vector<Placed> out;
    for (SceneObject* o : tile.Collectables()) out.push_back({'p', o->GetTransform().Position()});
    for (SceneObject* o : tile.SnowMans()) out.push_back({'s', o->GetTransform().Position()});
    for (SceneObject* o : tile.Pines()) out.push_back({'t', o->GetTransform().Position()});
    for (SceneObject* o : tile.IcePatches()) out.push_back({'i', o->GetTransform().Position()});
    auto byZ = [](const Placed& a, const Placed& b) { return a.position.z > b.position.z; };
    std::stable_sort(out.begin(), out.end(), byZ);
    return out;
}

// Recycling and pooling only move objects between these lists, so the sum grows only when a tile
// makes a new copy.
std::size_t Stock(game::Ground& t) {
    return t.Pines().size() + t.PinesPool().size() + t.Collectables().size() + t.CollectablesPool().size() +
           t.SnowMans().size() + t.SnowMansPool().size() + t.IcePatches().size() + t.IcePatchesPool().size();
}

TEST(Placer, TheWalkDrawsStepXChanceAndStepInThatOrderForEverySetting) {
    struct Case {
        const char* name;
        Settings s;
    };
    for (const Case& c : {Case{"defaults", {}}, Case{"ice never", {0, true, true}},
                          Case{"ice always", {1, true, true}}, Case{"no ice, no snowmen", {0.25f, false, false}}}) {
        SCOPED_TRACE(c.name);
        json scene = SledScene();
        Entry(scene, "Placer", "ObjectPlacer")["_icePatchRandomChance"] = c.s.iceChance;
        if (!c.s.ice) Entry(scene, "T1", "Ground")["_icePatchesPrefabs"] = json::array();
        if (!c.s.snowmen) Entry(scene, "T1", "Ground")["_snowManPrefabs"] = json::array();
        SledWorld w(scene);
        game::Ground& tile = w.Tile(1);
        const engine::Bounds b = tile.GetBounds();
        // Fill until the tile's stock holds enough, so that no new copy takes a draw.
        std::size_t stock = 0;
        // Each pass starts from the same seed. A pass that makes copies has its later draws
        // shifted, so filling repeats until the stock stays the same; the last pass then consists
        // of the walk's own draws. The limit of 10 keeps this from running on, and the assertion
        // after it catches a stock still growing.
        for (int i = 0; i < 10 && Stock(tile) != stock; ++i) {
            stock = Stock(tile);
            tile.Recycle();
            engine::Random::Seed(99);
            w.Placer().PlaceObjects(tile, false);
        }
        ASSERT_EQ(Stock(tile), stock);
        const std::vector<Placed> actual = Actual(tile);
        engine::Random::Seed(99);
        std::vector<Placed> expected = Expected(b.Max().z, b.Min().z, c.s);
        std::stable_sort(expected.begin(), expected.end(),
                         [](const Placed& a, const Placed& b2) { return a.position.z > b2.position.z; });
        ASSERT_EQ(actual.size(), expected.size());
        for (std::size_t i = 0; i < actual.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(actual[i].kind, expected[i].kind);
            EXPECT_NEAR(actual[i].position.x, expected[i].position.x, 1e-4f);
            EXPECT_NEAR(actual[i].position.y, expected[i].position.y, 1e-4f);
            EXPECT_NEAR(actual[i].position.z, expected[i].position.z, 1e-4f);
        }
        if (c.s.iceChance == 1) {
            EXPECT_FALSE(tile.IcePatches().empty());
        }
        if (c.s.iceChance == 0 || !c.s.ice) {
            EXPECT_TRUE(tile.IcePatches().empty());
        }
        if (!c.s.snowmen) {
            EXPECT_TRUE(tile.SnowMans().empty());
        }
    }
}

// Files cannot give a spacing below half a unit any more; set in code (through the registry, as a
// file would have), such a spacing used to walk a tile for good (0, or too small to move z). The
// walk now ends after its step count, with every object on the tile.
TEST(Placer, AWalkEndsWhateverTheSpacing) {
    // 0 never moves z, 1e-30 is lost when subtracted from a float near -20, and 1e-3 moves it too
    // slowly: 1024 rounds of two steps cover about 2 of the tile's 20 units.
    for (const float spacing : {0.0f, 1e-30f, 1e-3f}) {
        SCOPED_TRACE(spacing);
        SledWorld w;
        game::ObjectPlacer& placer = w.Placer();
        // Minimum and maximum are set alike so that the random range shrinks to the one value. The
        // cast relies on the fields being floats.
        for (const char* field : {"_minimumZPineSpacing", "_maximumZPineSpacing", "_minimumZCollectableSpacing",
                                  "_maximumZCollectableSpacing"})
            *static_cast<float*>(placer.Type().FindField(field)->address(placer)) = spacing;
        game::Ground& tile = w.Tile(1);
        tile.Recycle();
        placer.PlaceObjects(tile, false);
        const std::size_t placed = tile.Pines().size() + tile.IcePatches().size() + tile.Collectables().size() +
                                   tile.SnowMans().size();
        EXPECT_GT(placed, 0u);
        EXPECT_LE(placed, 2u * 1024u);
        const engine::Bounds b = tile.GetBounds();
        for (const auto* list : {&tile.Pines(), &tile.Collectables()})
            for (const engine::SceneObject* o : *list) EXPECT_GT(o->GetTransform().Position().z, b.Min().z);
    }
}

// The rules hold over many seeds: bands, spacing, snowman gaps, nothing at or past the end z.
TEST(Placer, EveryFillingKeepsTheBandsTheDistancesAndTheTileEnd) {
    // One world serves all the seeds, so the tiles come round again and again and their pooled
    // objects are reused.
    SledWorld w;
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        engine::Random::Seed(seed);
        w.Placer().PlaceNextGround();
        game::Ground& tile = *w.Placer().grounds().back();
        const engine::Bounds b = tile.GetBounds();
        for (SceneObject* o : tile.Pines()) {
            const Vector3 p = o->GetTransform().Position();
            ASSERT_GE(p.x, LeftBand - 1e-4f);
            ASSERT_LE(p.x, RightBand + 1e-4f);
            ASSERT_GT(p.z, b.Min().z);
            ASSERT_LT(p.z, b.Max().z);
            // Trees are held away from pickups but not from one another, so no tree pair is
            // checked.
            for (const List* pickups : {&tile.Collectables(), &tile.SnowMans()})
                for (SceneObject* q : *pickups) ASSERT_GT(glm::distance(q->GetTransform().Position(), p), 1);
        }
        for (SceneObject* o : tile.IcePatches()) {
            const Vector3 p = o->GetTransform().Position();
            // Just above the ground (Bullet places ray hits on boxes to within their margin).
            ASSERT_NEAR(p.y - b.Max().y, 0.01f, 0.04f);
            for (SceneObject* q : tile.IcePatches())
                if (q != o) {
                    ASSERT_GT(glm::distance(q->GetTransform().Position(), p), 3);
                }
        }
        // Mirrors the walk, which measures the first snowman's gap from 0.01 past the tile's
        // start.
        float lastSnowMan = b.Max().z - 0.01f;
        std::vector<float> snowZ;
        for (SceneObject* o : tile.SnowMans()) snowZ.push_back(o->GetTransform().Position().z);
        std::sort(snowZ.rbegin(), snowZ.rend());
        for (float z : snowZ) {
            ASSERT_GT(lastSnowMan - z, 5);
            lastSnowMan = z;
        }
        for (const List* pickups : {&tile.Collectables(), &tile.SnowMans()})
            for (SceneObject* q : *pickups) {
                const Vector3 p = q->GetTransform().Position();
                ASSERT_LE(std::fabs(p.x), 2 + 1e-4f);
                ASSERT_GT(p.z, b.Min().z);
            }
    }
}

TEST(Placer, FirstPlacementsStartAheadOfTheRiderOverNearerTilesToo) {
    json scene = SledScene();
    Object(scene, "Rider")["transform"]["position"] = {0, 0, -19};
    SledWorld w(scene);
    // T0 ends at z = -20: its walks start at -23 and -22, already past its end.
    EXPECT_EQ(Stock(w.Tile(0)), 0u);
    // T2's walk starts at the rider too, so it owns objects over T1 (z above -40).
    bool overNearer = false;
    for (const List* list : {&w.Tile(2).Pines(), &w.Tile(2).Collectables(), &w.Tile(2).SnowMans()})
        for (SceneObject* o : *list) {
            const float z = o->GetTransform().Position().z;
            EXPECT_LT(z, -22);
            overNearer = overNearer || z > -40;
        }
    EXPECT_TRUE(overNearer);
}

TEST(Placer, ContinueClearsPresentsIcesAndTreesWithinTheRadiusInEveryDirectionButNotSnowmen) {
    SledWorld w;
    ClearTrack(w);
    // The seam between T0 and T1, so that clearing has to reach into more than one tile.
    const Vector3 at(0, 0, -20);
    struct Spot {
        int tile;
        char kind;
        Vector3 offset;
        bool cleared;
    };
    // The radius is 5 and the limit itself is outside: 4.99 is cleared, exactly 5 stays. The
    // snowman stays even at distance 1.
    const Spot spots[] = {
        {0, 'p', {0, 0, 4.99f}, true},  {1, 'p', {0, 0, -4.99f}, true}, {0, 't', {4.99f, 0, 0}, true},
        {1, 't', {-4.99f, 0, 0}, true}, {1, 'i', {0, 0, -3}, true},     {0, 's', {0, 0, 1}, false},
        {1, 't', {0, 0, -5}, false},    {0, 'p', {5, 0, 0}, false},      {2, 'i', {0, 0, -5.5f}, false},
    };
    std::vector<SceneObject*> objects;
    for (const Spot& s : spots) {
        // The tile decides only whose pool the object comes from; its position is set afterwards
        // and may lie over another tile.
        game::Ground& tile = w.Tile(s.tile);
        SceneObject* o = s.kind == 'p' ? tile.TryPoolCollectables()
                         : s.kind == 't' ? tile.TryPoolPine()
                         : s.kind == 'i' ? tile.TryPoolIcePatch()
                                         : tile.TryPoolSnowMan();
        o->GetTransform().SetPosition(at + s.offset);
        objects.push_back(o);
    }
    w.Placer().ClearObjects(at);
    for (std::size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(objects[i]->ActiveSelf(), !spots[i].cleared);
    }
    // Cleared objects stay in their tile's live list until it is recycled.
    EXPECT_EQ(w.Tile(0).Collectables().size(), 2u);
}

TEST(Placer, TheSameSeedGivesTheSameTrack) {
    // A fresh world for each call, so no pools or positions carry over. Four conveyor steps on
    // three tiles move one of them twice, which brings reused objects into the comparison.
    auto track = [](std::uint64_t seed) {
        SledWorld w(SledScene(), seed);
        for (int i = 0; i < 4; ++i) w.Placer().PlaceNextGround();
        std::vector<float> out;
        for (int i = 0; i < 3; ++i)
            for (const List* list : {&w.Tile(i).Pines(), &w.Tile(i).Collectables(), &w.Tile(i).SnowMans(),
                                     &w.Tile(i).IcePatches()})
                for (SceneObject* o : *list) {
                    out.push_back(o->GetTransform().Position().x);
                    out.push_back(o->GetTransform().Position().z);
                }
        return out;
    };
    EXPECT_EQ(track(5), track(5));
    EXPECT_NE(track(5), track(6));
}

}  // namespace
}  // namespace sled_tests
