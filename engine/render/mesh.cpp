// Meshes and the procedural primitives. Tessellation is as coarse as the silhouettes allow at
// the sizes the game shows them: on software GL every vertex and triangle is paid on the
// calling thread. Every primitive fits the conventions of the model files:
// box, sphere, icosphere, rounded_box, torus and cone fit a unit cube; cylinder and capsule are
// 1 wide and 2 tall; plane is 10 x 10 facing +y; quad is 1 x 1 facing -z (toward a camera that
// looks along +z); dome is the sphere's upper half (its open side at y = 0, the cube's middle),
// for shapes half sunk in opaque ground, at half the sphere's triangles.
#include <atomic>
#include <cmath>

#include "engine/render.h"

namespace engine {

namespace {
Mesh::DestroyHook g_destroyHook = nullptr;

constexpr std::string_view kPrimitiveNames[] = {"box",  "sphere",      "icosphere", "cylinder",
                                                "cone", "capsule",     "plane",     "quad",
                                                "rounded_box", "torus",       "dome"};

struct Builder {
    Mesh& m;
    std::uint32_t Vertex(const Vector3& p, const Vector3& n) {
        m.positions.push_back(p);
        m.normals.push_back(math::Normalize(n));
        m.colors.push_back(Color{});
        return static_cast<std::uint32_t>(m.positions.size() - 1);
    }
    void Tri(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
        m.indices.push_back(a);
        m.indices.push_back(b);
        m.indices.push_back(c);
    }
    // a, b, c, d counter-clockwise seen from outside.
    void Quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
        Tri(a, b, c);
        Tri(a, c, d);
    }
};

// A grid on each cube face, vertices placed by `place` (cube surface point -> position, normal).
template <class F>
void CubeFaces(Builder& b, std::span<const float> coords, F place) {
    const Vector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    const std::size_t n = coords.size();
    for (const Vector3& nrm : normals) {
        // Two tangents with u x v = normal, so the grid is counter-clockwise from outside.
        Vector3 u = std::fabs(nrm.y) > 0.5f ? Vector3(1, 0, 0) : Vector3(0, 1, 0);
        u = math::Normalize(math::Cross(u, nrm));
        Vector3 v = math::Cross(nrm, u);
        std::uint32_t base = static_cast<std::uint32_t>(b.m.positions.size());
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t i = 0; i < n; ++i) {
                Vector3 p = nrm * 0.5f + u * coords[i] + v * coords[j];
                Vector3 pos, normal;
                place(p, nrm, pos, normal);
                b.Vertex(pos, normal);
            }
        for (std::size_t j = 0; j + 1 < n; ++j)
            for (std::size_t i = 0; i + 1 < n; ++i) {
                auto at = [&](std::size_t x, std::size_t y) {
                    return base + static_cast<std::uint32_t>(y * n + x);
                };
                b.Quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
            }
    }
}

void BuildBox(Builder& b) {
    const float c[] = {-0.5f, 0.5f};
    CubeFaces(b, c, [](const Vector3& p, const Vector3& n, Vector3& pos, Vector3& nrm) {
        pos = p;
        nrm = n;
    });
}

void BuildRoundedBox(Builder& b) {
    const float r = 0.15f;
    // Two steps per rounded edge: these are small on screen, and each step costs 72 triangles.
    const float c[] = {-0.5f, -0.5f + r * 0.3f, -0.5f + r, 0.5f - r, 0.5f - r * 0.3f, 0.5f};
    CubeFaces(b, c, [r](const Vector3& p, const Vector3&, Vector3& pos, Vector3& nrm) {
        Vector3 inner = glm::clamp(p, Vector3(-0.5f + r), Vector3(0.5f - r));
        nrm = math::Normalize(p - inner);
        pos = inner + nrm * r;
    });
}

// Rings from the top (+y) down; a dome stops at lastRing (rings / 2: the equator), open below.
void BuildSphere(Builder& b, int segments, int rings, int lastRing) {
    for (int k = 0; k <= lastRing; ++k) {
        float phi = math::Pi * static_cast<float>(k) / static_cast<float>(rings);
        for (int s = 0; s <= segments; ++s) {
            float theta = 2 * math::Pi * static_cast<float>(s) / static_cast<float>(segments);
            Vector3 n(std::sin(phi) * std::sin(theta), std::cos(phi), std::sin(phi) * std::cos(theta));
            b.Vertex(n * 0.5f, n);
        }
    }
    const int row = segments + 1;
    for (int k = 0; k < lastRing; ++k)
        for (int s = 0; s < segments; ++s) {
            auto at = [&](int kk, int ss) { return static_cast<std::uint32_t>(kk * row + ss); };
            // Seen from outside, k runs down and s to the right.
            if (k != 0) b.Tri(at(k, s), at(k + 1, s), at(k, s + 1));
            if (k != rings - 1) b.Tri(at(k, s + 1), at(k + 1, s), at(k + 1, s + 1));
        }
}

void BuildIcosphere(Builder& b, int subdivisions) {
    const float t = (1.0f + std::sqrt(5.0f)) / 2.0f;
    std::vector<Vector3> v = {{-1, t, 0}, {1, t, 0},  {-1, -t, 0}, {1, -t, 0}, {0, -1, t},  {0, 1, t},
                              {0, -1, -t}, {0, 1, -t}, {t, 0, -1},  {t, 0, 1},  {-t, 0, -1}, {-t, 0, 1}};
    std::vector<std::array<int, 3>> f = {{0, 11, 5}, {0, 5, 1},  {0, 1, 7},   {0, 7, 10}, {0, 10, 11},
                                         {1, 5, 9},  {5, 11, 4}, {11, 10, 2}, {10, 7, 6}, {7, 1, 8},
                                         {3, 9, 4},  {3, 4, 2},  {3, 2, 6},   {3, 6, 8},  {3, 8, 9},
                                         {4, 9, 5},  {2, 4, 11}, {6, 2, 10},  {8, 6, 7},  {9, 8, 1}};
    for (auto& p : v) p = math::Normalize(p);
    for (int s = 0; s < subdivisions; ++s) {
        std::vector<std::array<int, 3>> next;
        for (auto& tri : f) {
            int mid[3];
            for (int e = 0; e < 3; ++e) {
                v.push_back(math::Normalize(v[static_cast<std::size_t>(tri[static_cast<std::size_t>(e)])] +
                                            v[static_cast<std::size_t>(tri[static_cast<std::size_t>((e + 1) % 3)])]));
                mid[e] = static_cast<int>(v.size() - 1);
            }
            next.push_back({tri[0], mid[0], mid[2]});
            next.push_back({tri[1], mid[1], mid[0]});
            next.push_back({tri[2], mid[2], mid[1]});
            next.push_back({mid[0], mid[1], mid[2]});
        }
        f = std::move(next);
    }
    // Flat faces: the low-poly look.
    for (auto& tri : f) {
        Vector3 a = v[static_cast<std::size_t>(tri[0])], c1 = v[static_cast<std::size_t>(tri[1])],
                c2 = v[static_cast<std::size_t>(tri[2])];
        Vector3 n = math::Normalize(math::Cross(c1 - a, c2 - a));
        if (math::Dot(n, a) < 0) std::swap(c1, c2), n = -n;
        auto i0 = b.Vertex(a * 0.5f, n), i1 = b.Vertex(c1 * 0.5f, n), i2 = b.Vertex(c2 * 0.5f, n);
        b.Tri(i0, i1, i2);
    }
}

// A solid of revolution around y: profile points (radius, y) from the top down, each with its
// own normal (nr, ny) in the profile plane; duplicated points make hard edges.
struct ProfilePoint {
    float r, y, nr, ny;
};
void BuildLathe(Builder& b, std::span<const ProfilePoint> profile, int segments) {
    const std::uint32_t base = static_cast<std::uint32_t>(b.m.positions.size());
    const int row = segments + 1;
    for (const ProfilePoint& p : profile)
        for (int s = 0; s <= segments; ++s) {
            float theta = 2 * math::Pi * static_cast<float>(s) / static_cast<float>(segments);
            float sx = std::sin(theta), cz = std::cos(theta);
            b.Vertex({p.r * sx, p.y, p.r * cz}, {p.nr * sx, p.ny, p.nr * cz});
        }
    for (std::size_t k = 0; k + 1 < profile.size(); ++k) {
        const ProfilePoint &a = profile[k], &c = profile[k + 1];
        if (a.r == c.r && a.y == c.y) continue;  // a hard-edge duplicate
        for (int s = 0; s < segments; ++s) {
            auto at = [&](std::size_t kk, int ss) {
                return base + static_cast<std::uint32_t>(static_cast<int>(kk) * row + ss);
            };
            if (a.r > 1e-6f) b.Tri(at(k, s), at(k + 1, s), at(k, s + 1));
            if (c.r > 1e-6f) b.Tri(at(k, s + 1), at(k + 1, s), at(k + 1, s + 1));
        }
    }
}

void BuildCylinder(Builder& b) {
    const ProfilePoint p[] = {{0, 1, 0, 1},  {0.5f, 1, 0, 1},  {0.5f, 1, 1, 0},
                              {0.5f, -1, 1, 0}, {0.5f, -1, 0, -1}, {0, -1, 0, -1}};
    BuildLathe(b, p, 16);
}

void BuildCone(Builder& b) {
    // Side normal tilted up by the slope (radius 0.5 over height 1).
    const float nr = 1.0f / std::sqrt(1.25f), ny = 0.5f / std::sqrt(1.25f);
    const ProfilePoint p[] = {{0, 0.5f, nr, ny}, {0.5f, -0.5f, nr, ny}, {0.5f, -0.5f, 0, -1},
                              {0, -0.5f, 0, -1}};
    BuildLathe(b, p, 16);
}

void BuildCapsule(Builder& b) {
    std::vector<ProfilePoint> p;
    const int cap = 4;
    for (int k = 0; k <= cap; ++k) {
        float a = 0.5f * math::Pi * static_cast<float>(k) / cap;
        p.push_back({0.5f * std::sin(a), 0.5f + 0.5f * std::cos(a), std::sin(a), std::cos(a)});
    }
    for (int k = 0; k <= cap; ++k) {
        float a = 0.5f * math::Pi + 0.5f * math::Pi * static_cast<float>(k) / cap;
        p.push_back({0.5f * std::sin(a), -0.5f + 0.5f * std::cos(a), std::sin(a), std::cos(a)});
    }
    BuildLathe(b, p, 16);
}

void BuildTorus(Builder& b) {
    const float R = 0.35f, r = 0.15f;
    const int seg = 18, tube = 8;
    for (int i = 0; i <= seg; ++i) {
        float u = 2 * math::Pi * static_cast<float>(i) / seg;
        Vector3 c(std::sin(u) * R, 0, std::cos(u) * R);
        Vector3 out(std::sin(u), 0, std::cos(u));
        for (int j = 0; j <= tube; ++j) {
            float v = 2 * math::Pi * static_cast<float>(j) / tube;
            Vector3 n = out * std::cos(v) + Vector3(0, std::sin(v), 0);
            b.Vertex(c + n * r, n);
        }
    }
    for (int i = 0; i < seg; ++i)
        for (int j = 0; j < tube; ++j) {
            auto at = [&](int a, int c) { return static_cast<std::uint32_t>(a * (tube + 1) + c); };
            b.Quad(at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
        }
}

void BuildPlane(Builder& b, float size, int cells) {
    const std::uint32_t base = static_cast<std::uint32_t>(b.m.positions.size());
    for (int j = 0; j <= cells; ++j)
        for (int i = 0; i <= cells; ++i) {
            float x = (static_cast<float>(i) / cells - 0.5f) * size;
            float z = (static_cast<float>(j) / cells - 0.5f) * size;
            b.Vertex({x, 0, z}, {0, 1, 0});
        }
    for (int j = 0; j < cells; ++j)
        for (int i = 0; i < cells; ++i) {
            auto at = [&](int x, int z) { return base + static_cast<std::uint32_t>(z * (cells + 1) + x); };
            // Counter-clockwise seen from +y: x right, z toward the viewer's "up" in the plane.
            b.Quad(at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i + 1, j));
        }
}

void BuildQuad(Builder& b) {
    auto a = b.Vertex({-0.5f, -0.5f, 0}, {0, 0, -1}), c = b.Vertex({0.5f, -0.5f, 0}, {0, 0, -1}),
         d = b.Vertex({0.5f, 0.5f, 0}, {0, 0, -1}), e = b.Vertex({-0.5f, 0.5f, 0}, {0, 0, -1});
    b.Quad(a, e, d, c);
}

// Blend shape 0 of every primitive: the middle of the +z side pushed in (a dent from a hit).
void AddDent(Mesh& m) {
    const Bounds& bb = m.LocalBounds();
    Vector3 e = glm::max(bb.extents, Vector3(1e-4f));
    BlendShape dent;
    dent.name = "dent";
    dent.deltaPositions.resize(m.positions.size());
    dent.deltaNormals.assign(m.positions.size(), Vector3(0));
    for (std::size_t i = 0; i < m.positions.size(); ++i) {
        Vector3 p = (m.positions[i] - bb.center) / e;
        float front = std::max(0.0f, p.z);
        float radial = std::sqrt(p.x * p.x + p.y * p.y);
        float f = front * std::max(0.0f, 1.0f - radial);
        dent.deltaPositions[i] = Vector3(0, 0, -0.6f * e.z * f);
    }
    m.blendShapes.push_back(std::move(dent));
}
}  // namespace

namespace {
// One sequence for every mesh, so a version also tells meshes apart (a mesh made where another
// was freed never looks unchanged). Meshes may be built on loading threads.
std::uint64_t NextMeshVersion() {
    static std::atomic<std::uint64_t> next{2};
    return next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

Mesh::Mesh() : _version(NextMeshVersion()) {}

Mesh::~Mesh() {
    if (g_destroyHook) g_destroyHook(this);
}

void Mesh::SetDestroyHook(DestroyHook hook) { g_destroyHook = hook; }

void Mesh::MarkChanged() {
    normals.resize(positions.size(), Vector3(0, 1, 0));
    colors.resize(positions.size(), Color{});
    if (positions.empty()) {
        _bounds = Bounds();
    } else {
        Vector3 mn = positions[0], mx = positions[0];
        for (const Vector3& p : positions) {
            mn = glm::min(mn, p);
            mx = glm::max(mx, p);
        }
        _bounds = Bounds::FromMinMax(mn, mx);
    }
    _version = NextMeshVersion();
}

void Mesh::Append(const Mesh& other, const Matrix4& m, const Color& tint) {
    const std::uint32_t base = static_cast<std::uint32_t>(positions.size());
    // Normals go through the cofactor matrix (the inverse transpose times the determinant): no
    // division, so a flattened transform gives flattened normals instead of a divide by zero; the
    // sign keeps mirrored copies facing out.
    const glm::mat3 a(m);
    glm::mat3 nm(glm::cross(a[1], a[2]), glm::cross(a[2], a[0]), glm::cross(a[0], a[1]));
    if (glm::determinant(a) < 0) nm = -nm;
    for (std::size_t i = 0; i < other.positions.size(); ++i) {
        positions.push_back(Vector3(m * Vector4(other.positions[i], 1)));
        normals.push_back(math::Normalize(nm * (i < other.normals.size() ? other.normals[i] : Vector3(0, 1, 0))));
        Color c = i < other.colors.size() ? other.colors[i] : Color{};
        colors.push_back({c.r * tint.r, c.g * tint.g, c.b * tint.b, c.a * tint.a});
    }
    for (std::uint32_t idx : other.indices) indices.push_back(base + idx);
    for (BlendShape& s : blendShapes) {
        s.deltaPositions.resize(positions.size(), Vector3(0));
        s.deltaNormals.resize(positions.size(), Vector3(0));
    }
    MarkChanged();
}

std::span<const std::string_view> Mesh::PrimitiveNames() { return kPrimitiveNames; }

std::unique_ptr<Mesh> Mesh::Primitive(std::string_view name) {
    auto mesh = std::make_unique<Mesh>();
    Builder b{*mesh};
    if (name == "box") BuildBox(b);
    else if (name == "sphere") BuildSphere(b, 16, 10, 10);
    else if (name == "dome") BuildSphere(b, 16, 10, 5);
    else if (name == "icosphere") BuildIcosphere(b, 1);
    else if (name == "cylinder") BuildCylinder(b);
    else if (name == "cone") BuildCone(b);
    else if (name == "capsule") BuildCapsule(b);
    else if (name == "plane") BuildPlane(b, 10, 10);
    else if (name == "quad") BuildQuad(b);
    else if (name == "rounded_box") BuildRoundedBox(b);
    else if (name == "torus") BuildTorus(b);
    else return nullptr;
    mesh->MarkChanged();
    AddDent(*mesh);
    return mesh;
}

}  // namespace engine
