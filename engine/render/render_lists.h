// The live (enabled, active) drawing components, kept by their OnEnable / OnDisable. Removal
// during a pass (a visibility report that deactivates an object) leaves a hole that is closed
// after the pass, so a pass never skips or repeats an entry.
#pragma once

#include <cstdint>
#include <vector>

namespace engine {

class Camera;
class Renderer;
class ParticleSystem;
class BlobShadow;
class SceneLighting;

// Each entry carries a mark (a byte its user defines) kept beside the pointers, so a pass that
// wants only the marked entries reads the marks, not every entry's object.
template <class T>
class LiveList {
public:
    LiveList() {
        _items.reserve(256);
        _marks.reserve(256);
    }
    void Add(T* item, int& index, std::uint8_t mark = 0) {
        if (index >= 0) return;
        index = static_cast<int>(_items.size());
        _items.push_back(item);
        _marks.push_back(mark);
    }
    void Remove(int& index) {
        if (index < 0) return;
        auto i = static_cast<std::size_t>(index);
        index = -1;
        if (_passes > 0) {
            _items[i] = nullptr;
            _marks[i] = 0;
            _holes = true;
            return;
        }
        T* last = _items.back();
        _items[i] = last;
        _marks[i] = _marks.back();
        _items.pop_back();
        _marks.pop_back();
        if (i < _items.size()) IndexOf(last) = static_cast<int>(i);
    }
    std::size_t Size() const { return _items.size(); }
    T* operator[](std::size_t i) const { return _items[i]; }
    const std::vector<T*>& Items() const { return _items; }
    std::uint8_t Mark(std::size_t i) const { return _marks[i]; }
    void SetMark(std::size_t i, std::uint8_t mark) { _marks[i] = mark; }
    void BeginPass() { ++_passes; }
    void EndPass() {
        if (--_passes > 0 || !_holes) return;
        std::size_t out = 0;
        for (std::size_t i = 0; i < _items.size(); ++i) {
            if (!_items[i]) continue;
            _items[out] = _items[i];
            _marks[out] = _marks[i];
            IndexOf(_items[out]) = static_cast<int>(out);
            ++out;
        }
        _items.resize(out);
        _marks.resize(out);
        _holes = false;
    }

private:
    static int& IndexOf(T* item);
    std::vector<T*> _items;
    std::vector<std::uint8_t> _marks;
    int _passes = 0;
    bool _holes = false;
};

class RenderLists {
public:
    // Few and rarely changed: a plain list in enable order.
    static std::vector<Camera*>& Cameras();
    static LiveList<Renderer>& Renderers();
    static LiveList<ParticleSystem>& Particles();
    static LiveList<BlobShadow>& Shadows();
    static std::vector<SceneLighting*>& Lightings();
    static int& IndexOf(Renderer* r);
    static int& IndexOf(ParticleSystem* p);
    static int& IndexOf(BlobShadow* s);
};

template <class T>
int& LiveList<T>::IndexOf(T* item) {
    return RenderLists::IndexOf(item);
}

// Keeps a list in "pass" mode for a scope.
template <class T>
struct PassScope {
    explicit PassScope(LiveList<T>& l) : list(l) { list.BeginPass(); }
    ~PassScope() { list.EndPass(); }
    LiveList<T>& list;
};

}  // namespace engine
