/*
 * Opens the chunks that Append fills with indices; Start must run first, because it supplies the
 * two arrays written to afterwards.
 */
#include "engine/render/index_chunks.h"

#include <algorithm>

namespace engine {

void IndexChunker::Start(std::vector<std::uint16_t>& indices, std::vector<IndexChunk>& chunks) {
    indices.clear();
    chunks.clear();
    _indices = &indices;
    _chunks = &chunks;
    _vertices = 0;
    _open = false;
}

// The chunk that takes `indices` more indices of a whole mesh.
IndexChunk& IndexChunker::Open(std::size_t indices) {
    if (!_open || _chunks->back().indexCount + indices > kChunkIndices) StartChunk();
    return _chunks->back();
}

void IndexChunker::StartChunk() {
    IndexChunk c;
    c.firstVertex = _vertices;
    c.firstIndex = static_cast<std::uint32_t>(_indices->size());
    _chunks->push_back(c);
    _open = true;
    // A new stamp voids the old _localOf entries without touching them; on wrap to 0 the stamps
    // are cleared, lest old ones match again.
    if (++_stamp == 0) {
        std::fill(_stampOf.begin(), _stampOf.end(), 0);
        _stamp = 1;
    }
}

}  // namespace engine
