// Index chunks: whatever meshes go in, the chunks draw exactly their triangles, in order, and
// every chunk is one the software driver takes in one pass (16-bit indices from its own first
// vertex, no more vertices than indices, at most kChunkIndices indices).
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/render/index_chunks.h"

using namespace engine;

namespace {

// A mesh as a list of vertex ids with `vertices` vertices (ids are the vertex data here).
struct TestMesh {
    std::vector<std::uint32_t> indices;
    std::size_t vertices;
};

// A strip of `triangles` triangles over triangles + 2 vertices, plus `unused` vertices no
// triangle touches.
TestMesh Strip(std::size_t triangles, std::size_t unused = 0) {
    TestMesh m{{}, triangles + 2 + unused};
    for (std::uint32_t t = 0; t < triangles; ++t) {
        const std::array<std::uint32_t, 3> tri = {t, t + 1, t + 2};
        m.indices.insert(m.indices.end(), tri.begin(), tri.end());
    }
    return m;
}

using Triangles = std::vector<std::array<std::uint64_t, 3>>;

struct Chunked {
    std::vector<std::uint64_t> vertices;  // (mesh number << 32) | vertex id
    std::vector<std::uint16_t> indices;
    std::vector<IndexChunk> chunks;
};

Chunked Chunk(const std::vector<TestMesh>& meshes, bool breakBetween = false) {
    Chunked out;
    IndexChunker chunker;
    chunker.Start(out.indices, out.chunks);
    for (std::size_t m = 0; m < meshes.size(); ++m) {
        if (breakBetween) chunker.Break();
        chunker.Append(meshes[m].indices, meshes[m].vertices,
                       [&](std::size_t v) { out.vertices.push_back((std::uint64_t{m} << 32) | v); });
    }
    EXPECT_EQ(chunker.Vertices(), out.vertices.size());
    return out;
}

Triangles Expected(const std::vector<TestMesh>& meshes) {
    Triangles t;
    for (std::size_t m = 0; m < meshes.size(); ++m)
        for (std::size_t i = 0; i + 2 < meshes[m].indices.size(); i += 3) {
            auto id = [&](std::size_t k) { return (std::uint64_t{m} << 32) | meshes[m].indices[k]; };
            t.push_back({id(i), id(i + 1), id(i + 2)});
        }
    return t;
}

// The triangles the chunks draw, checking each chunk against the driver's one-pass rules.
Triangles Drawn(const Chunked& c, const std::string& what) {
    Triangles t;
    std::uint32_t nextVertex = 0, nextIndex = 0;
    for (const IndexChunk& k : c.chunks) {
        EXPECT_EQ(k.firstVertex, nextVertex) << what << ": chunks lie end to end";
        EXPECT_EQ(k.firstIndex, nextIndex) << what;
        EXPECT_GT(k.indexCount, 0u) << what;
        EXPECT_LE(k.indexCount, kChunkIndices) << what;
        EXPECT_EQ(k.indexCount % 3, 0u) << what;
        EXPECT_LE(k.vertexCount, k.indexCount) << what;
        std::vector<bool> used(k.vertexCount, false);
        for (std::uint32_t i = 0; i < k.indexCount; ++i) {
            const std::uint16_t local = c.indices[k.firstIndex + i];
            EXPECT_LT(local, k.vertexCount) << what << ": an index outside its chunk's vertices";
            if (local < k.vertexCount) used[local] = true;
        }
        for (std::uint32_t i = 0; i + 2 < k.indexCount; i += 3) {
            auto at = [&](std::uint32_t j) { return c.vertices[k.firstVertex + c.indices[k.firstIndex + i + j]]; };
            t.push_back({at(0), at(1), at(2)});
        }
        nextVertex += k.vertexCount;
        nextIndex += k.indexCount;
    }
    EXPECT_EQ(nextVertex, c.vertices.size()) << what;
    EXPECT_EQ(nextIndex, c.indices.size()) << what;
    return t;
}

}  // namespace

TEST(IndexChunks, ChunksDrawEveryTriangleInOrderWithinTheDriversLimits) {
    const std::size_t most = kChunkIndices / 3;
    const struct {
        const char* what;
        std::vector<TestMesh> meshes;
        std::size_t chunks;
    } cases[] = {
        {"one small mesh", {Strip(10)}, 1},
        {"small meshes share a chunk", {Strip(10), Strip(200), Strip(5)}, 1},
        {"a mesh that does not fit starts the next", {Strip(most - 10), Strip(20)}, 2},
        {"a mesh of exactly one chunk", {Strip(most)}, 1},
        {"a mesh one triangle over is cut", {Strip(most + 1)}, 2},
        {"a large mesh is cut between triangles", {Strip(3 * most + 7)}, 4},
        {"small, large, small", {Strip(30), Strip(2 * most), Strip(30)}, 4},
        {"unused vertices are left out", {Strip(4, 50)}, 1},
        {"an empty mesh adds nothing", {Strip(0), Strip(3)}, 1},
    };
    for (const auto& c : cases) {
        const Chunked out = Chunk(c.meshes);
        EXPECT_EQ(Drawn(out, c.what), Expected(c.meshes)) << c.what;
        EXPECT_EQ(out.chunks.size(), c.chunks) << c.what;
    }
}

TEST(IndexChunks, ABreakKeepsWhatFollowsOutOfTheOpenChunk) {
    const std::vector<TestMesh> meshes = {Strip(10), Strip(10), Strip(10)};
    const Chunked together = Chunk(meshes), apart = Chunk(meshes, true);
    EXPECT_EQ(together.chunks.size(), 1u);
    EXPECT_EQ(apart.chunks.size(), 3u);
    EXPECT_EQ(Drawn(apart, "broken"), Expected(meshes));
}

TEST(IndexChunks, StartingOverForgetsTheLastMeshesVertices) {
    // A cut mesh remembers where its vertices went in a chunk; the next mesh, or the next use of
    // the chunker, must not find them there.
    IndexChunker chunker;
    for (int round = 0; round < 3; ++round) {
        Chunked out;
        chunker.Start(out.indices, out.chunks);
        const std::vector<TestMesh> meshes = {Strip(kChunkIndices / 3 + 5), Strip(kChunkIndices / 3 + 5)};
        for (std::size_t m = 0; m < meshes.size(); ++m)
            chunker.Append(meshes[m].indices, meshes[m].vertices,
                           [&](std::size_t v) { out.vertices.push_back((std::uint64_t{m} << 32) | v); });
        EXPECT_EQ(Drawn(out, "round " + std::to_string(round)), Expected(meshes)) << round;
    }
}
