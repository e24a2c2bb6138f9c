// A handful of the vector and matrix services beside GLM doing the same work.
// A D3DX matrix used with row vectors is the GLM matrix used with column
// vectors, so each pair computes the same numbers.
#include "d3dxMath.h"

#include "ratioReporter.h"

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <random>
#include <vector>

namespace {

// Times five vector and matrix operations through the D3DX functions and through GLM on the same
// 256 random inputs. The first call of data() builds the inputs in both libraries' types, and
// later calls return the same object. Each benchmark fetches it before its timed loop, so building
// is not measured. A pass walks the whole set, and main pairs the two versions of an operation by
// name.
constexpr size_t kCount = 256;

// The vectors run in parallel: index i holds the same numbers in the D3DX and the GLM type. The
// pairs compare like with like just as long as this holds.
struct Data
{
    std::vector<D3DXMATRIX> matrices;
    std::vector<glm::mat4> glmMatrices;
    std::vector<D3DXVECTOR3> vectors;
    std::vector<glm::vec3> glmVectors;
};

const Data& data()
{
    // The static is filled once by the lambda, by whichever benchmark asks first, and is const
    // from then on.
    static const Data d = [] {
        Data r;
        // The fixed seed gives the same inputs in each run, so timings of separate runs can be
        // compared.
        std::mt19937 engine(9);
        std::uniform_real_distribution<float> range(-2.0f, 2.0f);
        for (size_t i = 0; i < kCount; ++i) {
            D3DXMATRIX m;
            for (auto& row : m.m)
                for (float& v : row)
                    v = range(engine);
            m._44 += 8.0f; // keeps every matrix well away from singular
            r.matrices.push_back(m);
            glm::mat4 g;
            // The first GLM index is the column, so row c of the D3DX matrix becomes column c and
            // the 16 floats keep their order in memory. For example m.m[3][0], the x translation
            // for row vectors, lands in g[3][0], the x translation for column vectors.
            for (int c = 0; c < 4; ++c)
                for (int k = 0; k < 4; ++k)
                    g[c][k] = m.m[c][k];
            r.glmMatrices.push_back(g);
            // Adding 3 puts z between 1 and 5. The vector therefore never has zero length, which
            // normalising needs, and seen from the origin it is never parallel to the y axis,
            // which the look-at pair needs for its up vector.
            const D3DXVECTOR3 v(range(engine), range(engine), range(engine) + 3.0f);
            r.vectors.push_back(v);
            r.glmVectors.emplace_back(v.x, v.y, v.z);
        }
        return r;
    }();
    return d;
}

void d3dxMultiply(benchmark::State& state)
{
    const Data& d = data();
    for (auto _ : state)
        for (size_t i = 0; i + 1 < kCount; ++i) {
            D3DXMATRIX out;
            D3DXMatrixMultiply(&out, &d.matrices[i], &d.matrices[i + 1]);
            benchmark::DoNotOptimize(out);
        }
}

void glmMultiply(benchmark::State& state)
{
    const Data& d = data();
    for (auto _ : state)
        for (size_t i = 0; i + 1 < kCount; ++i) {
            // The operands are swapped against the D3DX call. With row vectors the left matrix
            // applies first, with column vectors the right one, so matrix i has to stand on the
            // right here.
            glm::mat4 out = d.glmMatrices[i + 1] * d.glmMatrices[i];
            benchmark::DoNotOptimize(out);
        }
}

void d3dxInverse(benchmark::State& state)
{
    const Data& d = data();
    for (auto _ : state)
        for (size_t i = 0; i < kCount; ++i) {
            D3DXMATRIX out;
            // The null argument means the determinant is not wanted. The returned pointer is null
            // for a matrix without an inverse, and it is kept alive along with the result.
            benchmark::DoNotOptimize(D3DXMatrixInverse(&out, nullptr, &d.matrices[i]));
            benchmark::DoNotOptimize(out);
        }
}

void glmInverse(benchmark::State& state)
{
    const Data& d = data();
    for (auto _ : state)
        for (size_t i = 0; i < kCount; ++i) {
            glm::mat4 out = glm::inverse(d.glmMatrices[i]);
            benchmark::DoNotOptimize(out);
        }
}

void d3dxTransformCoord(benchmark::State& state)
{
    const Data& d = data();
    for (auto _ : state)
        for (size_t i = 0; i < kCount; ++i) {
            D3DXVECTOR3 out;
            D3DXVec3TransformCoord(&out, &d.vectors[i], &d.matrices[0]);
            benchmark::DoNotOptimize(out);
        }
}

void glmTransformCoord(benchmark::State& state)
{
    const Data& d = data();
    for (auto _ : state)
        for (size_t i = 0; i < kCount; ++i) {
            // The D3DX function takes the point with w = 1 and divides by the resulting w; this
            // line and the next do the same by hand.
            const glm::vec4 p = d.glmMatrices[0] * glm::vec4(d.glmVectors[i], 1.0f);
            glm::vec3 out = glm::vec3(p) / p.w;
            benchmark::DoNotOptimize(out);
        }
}

void d3dxNormalize(benchmark::State& state)
{
    const Data& d = data();
    for (auto _ : state)
        for (size_t i = 0; i < kCount; ++i) {
            D3DXVECTOR3 out;
            D3DXVec3Normalize(&out, &d.vectors[i]);
            benchmark::DoNotOptimize(out);
        }
}

void glmNormalize(benchmark::State& state)
{
    const Data& d = data();
    for (auto _ : state)
        for (size_t i = 0; i < kCount; ++i) {
            glm::vec3 out = glm::normalize(d.glmVectors[i]);
            benchmark::DoNotOptimize(out);
        }
}

void d3dxLookAtRH(benchmark::State& state)
{
    const Data& d = data();
    const D3DXVECTOR3 at(0, 0, 0), up(0, 1, 0);
    for (auto _ : state)
        for (size_t i = 0; i < kCount; ++i) {
            D3DXMATRIX out;
            D3DXMatrixLookAtRH(&out, &d.vectors[i], &at, &up);
            benchmark::DoNotOptimize(out);
        }
}

void glmLookAtRH(benchmark::State& state)
{
    const Data& d = data();
    const glm::vec3 at(0, 0, 0), up(0, 1, 0);
    for (auto _ : state)
        for (size_t i = 0; i < kCount; ++i) {
            // The explicit RH form fixes the handedness whatever GLM's configuration macros select
            // for plain lookAt.
            glm::mat4 out = glm::lookAtRH(d.glmVectors[i], at, up);
            benchmark::DoNotOptimize(out);
        }
}

BENCHMARK(d3dxMultiply);
BENCHMARK(glmMultiply);
BENCHMARK(d3dxInverse);
BENCHMARK(glmInverse);
BENCHMARK(d3dxTransformCoord);
BENCHMARK(glmTransformCoord);
BENCHMARK(d3dxNormalize);
BENCHMARK(glmNormalize);
BENCHMARK(d3dxLookAtRH);
BENCHMARK(glmLookAtRH);

} // namespace

int main(int argc, char** argv)
{
    return kelBench::runWithRatios(argc, argv, {{"d3dxMultiply", "glmMultiply"},
                                                {"d3dxInverse", "glmInverse"},
                                                {"d3dxTransformCoord", "glmTransformCoord"},
                                                {"d3dxNormalize", "glmNormalize"},
                                                {"d3dxLookAtRH", "glmLookAtRH"}});
}
