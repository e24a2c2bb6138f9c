// The transform's stages, written once for any lane width. fft.cpp compiles
// them for two SSE2 lanes and fft_avx.cpp for four AVX lanes; each defines
// sLanes<T> first (width, arithmetic, loads and stores of T arrays, the
// bit-reversed gather and the transpose of the first butterflies). Every lane
// does the scalar operations in the scalar order, so every width gives the
// same bits. All of it has internal linkage: the two copies are built for
// different processors and must never be merged by the linker.

namespace Kel {

namespace {

// One butterfly in every lane: (a, b) becomes (a + w b, a - w b).
template <typename L, typename R>
inline void butterfly(R& ar, R& ai, R& br, R& bi, R wr, R wi)
{
    const R tr = L::sub(L::mul(wr, br), L::mul(wi, bi));
    const R ti = L::add(L::mul(wr, bi), L::mul(wi, br));
    br = L::sub(ar, tr);
    bi = L::sub(ai, ti);
    ar = L::add(ar, tr);
    ai = L::add(ai, ti);
}

// The bit reversal of p + step from the reversal r of p: step's bit mirrored
// is added, its carry running towards the low end.
inline unsigned nextReversed(unsigned r, unsigned mirroredStep)
{
    for (; r & mirroredStep; mirroredStep >>= 1)
        r ^= mirroredStep;
    return r | mirroredStep;
}

// The blocks of 2 and 4 for `width` groups of four outputs side by side in
// the lanes, element j of the groups in r_j and i_j; the factor of the first
// butterflies is exactly 1. The groups are stored one after the other.
template <typename T>
inline void firstButterflies(typename sLanes<T>::reg r0, typename sLanes<T>::reg r1, typename sLanes<T>::reg r2,
                             typename sLanes<T>::reg r3, typename sLanes<T>::reg i0, typename sLanes<T>::reg i1,
                             typename sLanes<T>::reg i2, typename sLanes<T>::reg i3, T* realOut, T* imagOut,
                             typename sLanes<T>::reg w4Real, typename sLanes<T>::reg w4Imag)
{
    using L = sLanes<T>;
    using R = typename L::reg;
    // Factor 1: the product is b itself.
    R t = r1;
    r1 = L::sub(r0, t), r0 = L::add(r0, t);
    t = i1, i1 = L::sub(i0, t), i0 = L::add(i0, t);
    t = r3, r3 = L::sub(r2, t), r2 = L::add(r2, t);
    t = i3, i3 = L::sub(i2, t), i2 = L::add(i2, t);
    r0 = L::round(r0), i0 = L::round(i0), r1 = L::round(r1), i1 = L::round(i1);
    r2 = L::round(r2), i2 = L::round(i2), r3 = L::round(r3), i3 = L::round(i3);
    t = r2, r2 = L::sub(r0, t), r0 = L::add(r0, t);
    t = i2, i2 = L::sub(i0, t), i0 = L::add(i0, t);
    butterfly<L>(r1, i1, r3, i3, w4Real, w4Imag);
    L::transpose(r0, r1, r2, r3);
    L::transpose(i0, i1, i2, i3);
    L::store(realOut, r0), L::store(realOut + L::width, r1);
    L::store(realOut + 2 * L::width, r2), L::store(realOut + 3 * L::width, r3);
    L::store(imagOut, i0), L::store(imagOut + L::width, i1);
    L::store(imagOut + 2 * L::width, i2), L::store(imagOut + 3 * L::width, i3);
}

// The first butterflies straight from the input: lane j holds the group 4j
// further on, which L::gather finds an eighth apart in the reversed order.
template <typename T>
inline void firstButterfliesGathered(const T* realIn, const T* imagIn, T* realOut, T* imagOut, unsigned from,
                                     unsigned quarter, typename sLanes<T>::reg sign, typename sLanes<T>::reg w4Real,
                                     typename sLanes<T>::reg w4Imag)
{
    using L = sLanes<T>;
    using R = typename L::reg;
    const unsigned eighth = quarter / 2;
    R i0 = L::zero(), i1 = i0, i2 = i0, i3 = i0;
    if (imagIn) {
        i0 = L::mul(sign, L::gather(imagIn + from, eighth));
        i1 = L::mul(sign, L::gather(imagIn + from + 2 * quarter, eighth));
        i2 = L::mul(sign, L::gather(imagIn + from + quarter, eighth));
        i3 = L::mul(sign, L::gather(imagIn + from + 3 * quarter, eighth));
    }
    firstButterflies(L::gather(realIn + from, eighth), L::gather(realIn + from + 2 * quarter, eighth),
                     L::gather(realIn + from + quarter, eighth), L::gather(realIn + from + 3 * quarter, eighth), i0,
                     i1, i2, i3, realOut, imagOut, w4Real, w4Imag);
}

// The first butterflies in place over values already in bit-reversed order.
template <typename T>
inline void firstButterfliesInPlace(T* re, T* im, bool hasImag, typename sLanes<T>::reg sign,
                                    typename sLanes<T>::reg w4Real, typename sLanes<T>::reg w4Imag)
{
    using L = sLanes<T>;
    using R = typename L::reg;
    R r0 = L::load(re), r1 = L::load(re + L::width), r2 = L::load(re + 2 * L::width), r3 = L::load(re + 3 * L::width);
    L::untranspose(r0, r1, r2, r3);
    R i0 = L::zero(), i1 = i0, i2 = i0, i3 = i0;
    if (hasImag) {
        i0 = L::load(im), i1 = L::load(im + L::width), i2 = L::load(im + 2 * L::width), i3 = L::load(im + 3 * L::width);
        L::untranspose(i0, i1, i2, i3);
        i0 = L::mul(sign, i0), i1 = L::mul(sign, i1), i2 = L::mul(sign, i2), i3 = L::mul(sign, i3);
    }
    firstButterflies(r0, r1, r2, r3, i0, i1, i2, i3, re, im, w4Real, w4Imag);
}

// The values of `in` in bit-reversed order, in tiles of eight by eight that
// are whole cache lines of the input and of the output: gathered one value at
// a time, every line of a large input is fetched eight times. Tile m takes
// line m of each eighth of the input (eighth rev(l) as its row l) and writes
// line rev(m) of each eighth of the output (eighth h from its column rev(h)).
template <typename T>
void reverseCopy(const T* in, T* out, unsigned bits)
{
    const unsigned rowBits = bits - 3, tileBits = bits - 6;
    constexpr unsigned kReversed3[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    unsigned to = 0;
    for (unsigned m = 0; m < 1u << tileBits; ++m) {
        const T* rows[8];
        for (unsigned l = 0; l < 8; ++l)
            rows[l] = in + (kReversed3[l] << rowBits) + 8 * m;
        for (unsigned h = 0; h < 8; ++h) {
            T* row = out + (h << rowBits) + 8 * to;
            for (unsigned l = 0; l < 8; ++l)
                row[l] = rows[l][kReversed3[h]];
        }
        to = nextReversed(to, (1u << tileBits) / 2);
    }
}

// The stage of blocks of 2H over `length` values, H at least the width.
template <typename T>
void stage(T* re, T* im, unsigned length, unsigned halfBits, const double* const* factors)
{
    using L = sLanes<T>;
    using R = typename L::reg;
    const unsigned half = 1u << halfBits;
    const double* w = factors[halfBits];
    for (unsigned start = 0; start < length; start += 2 * half)
        for (unsigned k = 0; k < half; k += L::width) {
            T* a = re + start + k;
            T* b = im + start + k;
            R ar = L::load(a), ai = L::load(b), br = L::load(a + half), bi = L::load(b + half);
            butterfly<L>(ar, ai, br, bi, L::factors(w + k), L::factors(w + half + k));
            L::store(a, ar), L::store(b, ai), L::store(a + half, br), L::store(b + half, bi);
        }
}

// The stages of blocks of 2H and 4H in one pass: the same butterflies, four
// values loaded and stored once for both.
template <typename T>
void stagePair(T* re, T* im, unsigned length, unsigned halfBits, const double* const* factors)
{
    using L = sLanes<T>;
    using R = typename L::reg;
    const unsigned half = 1u << halfBits;
    const double* w = factors[halfBits];
    const double* v = factors[halfBits + 1];
    for (unsigned start = 0; start < length; start += 4 * half)
        for (unsigned k = 0; k < half; k += L::width) {
            T* a = re + start + k;
            T* b = im + start + k;
            R r0 = L::load(a), i0 = L::load(b), r1 = L::load(a + half), i1 = L::load(b + half);
            R r2 = L::load(a + 2 * half), i2 = L::load(b + 2 * half);
            R r3 = L::load(a + 3 * half), i3 = L::load(b + 3 * half);
            const R wr = L::factors(w + k), wi = L::factors(w + half + k);
            butterfly<L>(r0, i0, r1, i1, wr, wi);
            butterfly<L>(r2, i2, r3, i3, wr, wi);
            r0 = L::round(r0), i0 = L::round(i0), r1 = L::round(r1), i1 = L::round(i1);
            r2 = L::round(r2), i2 = L::round(i2), r3 = L::round(r3), i3 = L::round(i3);
            butterfly<L>(r0, i0, r2, i2, L::factors(v + k), L::factors(v + 2 * half + k));
            butterfly<L>(r1, i1, r3, i3, L::factors(v + half + k), L::factors(v + 3 * half + k));
            L::store(a, r0), L::store(b, i0), L::store(a + half, r1), L::store(b + half, i1);
            L::store(a + 2 * half, r2), L::store(b + 2 * half, i2);
            L::store(a + 3 * half, r3), L::store(b + 3 * half, i3);
        }
}

// The stages from 2^first up to (not including) 2^end as halves, in pairs.
template <typename T>
void stages(T* re, T* im, unsigned length, unsigned first, unsigned end, const double* const* factors)
{
    if ((end - first) & 1)
        stage(re, im, length, first++, factors);
    for (; first < end; first += 2)
        stagePair(re, im, length, first, factors);
}

// Blocks of 2^10 values take their inner stages while they sit in the
// first-level cache, blocks of 2^13 the next ones in the second level (with
// 2^14 their factors no longer fit beside them).
constexpr unsigned kInnerBits = 10, kOuterBits = 13;
// From this size on the values are put in bit-reversed order first: below it
// the input sits in the cache and the gathers cost less than the copy.
constexpr unsigned kReorderBits = 12;

// The forward transform of n = 2^bits values, n at least 8 groups' worth of
// lanes, on the input's imaginary parts times `sign`; factors[h] is the table
// of the stage of blocks of 2^(h+1).
template <typename T>
void forwardStages(unsigned bits, double sign, const T* realIn, const T* imagIn, T* realOut, T* imagOut,
                   const double* const* factors)
{
    using L = sLanes<T>;
    const unsigned n = 1u << bits, groups = 4 * L::width;
    const auto w4Real = L::set(factors[1][1]), w4Imag = L::set(factors[1][3]), signs = L::set(sign);
    const unsigned innerBits = bits < kInnerBits ? bits : kInnerBits;
    const unsigned outerBits = bits < kOuterBits ? bits : kOuterBits;
    const bool reordered = bits >= kReorderBits;
    if (reordered) {
        reverseCopy(realIn, realOut, bits);
        if (imagIn)
            reverseCopy(imagIn, imagOut, bits);
    }
    unsigned from = 0;
    for (unsigned outer = 0; outer < n; outer += 1u << outerBits) {
        for (unsigned inner = outer; inner < outer + (1u << outerBits); inner += 1u << innerBits) {
            for (unsigned p = inner; p < inner + (1u << innerBits); p += groups) {
                if (reordered)
                    firstButterfliesInPlace(realOut + p, imagOut + p, imagIn != nullptr, signs, w4Real, w4Imag);
                else
                    firstButterfliesGathered(realIn, imagIn, realOut + p, imagOut + p, from, n / 4, signs, w4Real,
                                             w4Imag);
                from = nextReversed(from, n / (2 * groups));
            }
            stages(realOut + inner, imagOut + inner, 1u << innerBits, 2, innerBits, factors);
        }
        stages(realOut + outer, imagOut + outer, 1u << outerBits, innerBits, outerBits, factors);
    }
    stages(realOut, imagOut, n, outerBits, bits, factors);
}

} // namespace

} // namespace Kel
