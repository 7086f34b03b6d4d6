// Private to the render backend: indexed triangles laid out in chunks that the software driver's
// vertex stage takes in one pass. llvmpipe runs a draw through its vertex pipeline in one piece,
// one allocation, only when the draw has 16-bit indices counted from its first vertex, a known
// index range (glDrawRangeElements), no per-instance arrays and at most 4096 indices; any other
// indexed draw is cut into pieces of 1,024 indices (and each instance of an instanced draw runs
// on its own), each piece an allocation of its own. So every mesh is drawn as chunks of at most
// kChunkIndices 16-bit indices, each chunk's vertices its own contiguous range of the vertex
// array (a vertex two chunks share is stored in both), drawn with the attribute pointers moved
// to the chunk's first vertex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace engine {

// Indices a chunk holds at most: the whole triangles within the driver's 4,096.
inline constexpr std::uint32_t kChunkIndices = 4095;

struct IndexChunk {
    std::uint32_t firstVertex = 0, vertexCount = 0;  // its range of the vertex array
    std::uint32_t firstIndex = 0, indexCount = 0;    // its 16-bit indices, counted from firstVertex
};

// Appends meshes to a vertex array (the caller's: `emit` writes one vertex) and to the chunks'
// indices. Whole meshes share a chunk while they fit; a larger mesh is cut between triangles.
class IndexChunker {
public:
    // Starts over, appending to `indices` and `chunks` (emptied) from vertex 0 on.
    void Start(std::vector<std::uint16_t>& indices, std::vector<IndexChunk>& chunks);
    // What comes next starts a chunk of its own (it is drawn with other state).
    void Break() { _open = false; }
    // The triangles `indices` of a mesh of `vertexCount` vertices (each index below it);
    // `emit(v)` appends vertex v of the mesh to the vertex array, once for every chunk that
    // uses it, in the order the chunks lay their vertices out.
    template <class Emit>
    void Append(std::span<const std::uint32_t> indices, std::size_t vertexCount, Emit&& emit);
    // Vertices appended so far.
    std::uint32_t Vertices() const { return _vertices; }

private:
    IndexChunk& Open(std::size_t indices);
    void StartChunk();

    std::vector<std::uint16_t>* _indices = nullptr;
    std::vector<IndexChunk>* _chunks = nullptr;
    std::uint32_t _vertices = 0;
    bool _open = false;
    // Where a cut mesh's vertex went in the current chunk: valid where its stamp is _stamp.
    std::vector<std::uint32_t> _stampOf;
    std::vector<std::uint16_t> _localOf;
    std::uint32_t _stamp = 0;
};

template <class Emit>
void IndexChunker::Append(std::span<const std::uint32_t> indices, std::size_t vertexCount, Emit&& emit) {
    const std::size_t n = indices.size() - indices.size() % 3;
    if (n == 0) return;
    if (n <= kChunkIndices && vertexCount <= n) {
        // Whole: its vertices as they are, after what the chunk holds (no more than its indices,
        // so a chunk stays within both the driver's limit and 16 bits).
        IndexChunk& c = Open(n);
        const std::uint32_t base = c.vertexCount;
        for (std::size_t v = 0; v < vertexCount; ++v) emit(v);
        for (std::size_t i = 0; i < n; ++i) _indices->push_back(static_cast<std::uint16_t>(base + indices[i]));
        c.vertexCount += static_cast<std::uint32_t>(vertexCount);
        c.indexCount += static_cast<std::uint32_t>(n);
        _vertices += static_cast<std::uint32_t>(vertexCount);
        return;
    }
    // Cut between triangles; each chunk holds only the vertices its triangles use.
    if (_stampOf.size() < vertexCount) {
        _stampOf.resize(vertexCount, 0);
        _localOf.resize(vertexCount, 0);
    }
    StartChunk();
    for (std::size_t t = 0; t < n; t += 3) {
        if (_chunks->back().indexCount + 3 > kChunkIndices) StartChunk();
        IndexChunk& c = _chunks->back();
        for (std::size_t k = t; k < t + 3; ++k) {
            const std::uint32_t v = indices[k];
            if (_stampOf[v] != _stamp) {
                _stampOf[v] = _stamp;
                _localOf[v] = static_cast<std::uint16_t>(c.vertexCount++);
                ++_vertices;
                emit(v);
            }
            _indices->push_back(_localOf[v]);
        }
        c.indexCount += 3;
    }
    _open = false;  // a part-filled last chunk takes no whole mesh after it: simpler, and rare
}

}  // namespace engine
