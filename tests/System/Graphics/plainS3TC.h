// The S3TC encoders' block searches written plainly, as the format fixes
// them: the oracle that the library's vectorised searches must match bit for bit.
#pragma once

#include <climits>
#include <cstdint>
#include <cstring>

namespace plainS3TC {

inline void findbest(const int* values, const int* counts, int number, int& low, int& high, int largest);

// A colour quantised by truncation: red and blue 0-31, green 0-63.
struct sQuantized
{
    int r, g, b;
    // Packs the colour into the 16-bit word of the block. The same number serves as identity and
    // as sort order, so the channels must stay within their ranges or they would run into each
    // other.
    unsigned value() const { return unsigned(r << 11 | g << 5 | b); }
};

inline int absolute(int v)
{
    return v < 0 ? -v : v;
}

// Takes the top 5, 6 and 5 bits of the three low bytes and ignores alpha: 0xFF8040 becomes red 31,
// green 32, blue 8.
inline sQuantized quantize(uint32_t pixel)
{
    return {int(pixel >> 19 & 31), int(pixel >> 10 & 63), int(pixel >> 3 & 31)};
}

// Counts in quantised steps without weights, so one step of green costs as much as one of red
// although green has twice as many.
inline int distance(const sQuantized& a, const sQuantized& b)
{
    return absolute(a.r - b.r) + absolute(a.g - b.g) + absolute(a.b - b.b);
}

// The argument order matters: near 0 and far 31 give 31 / 3 = 10, the reverse gives 62 / 3 = 20.
// The division truncates, and a different rounding would change which endpoints win.
inline sQuantized third(const sQuantized& near, const sQuantized& far)
{
    return {(2 * near.r + far.r) / 3, (2 * near.g + far.g) / 3, (2 * near.b + far.b) / 3};
}

inline sQuantized half(const sQuantized& a, const sQuantized& b)
{
    return {(a.r + b.r) >> 1, (a.g + b.g) >> 1, (a.b + b.b) >> 1};
}

struct sBlock
{
    uint32_t pixel[16];
};

// The pitch is the distance between rows in bytes, and each row supplies four 32-bit pixels.
// Copying with memcpy puts no alignment demand on the source.
inline sBlock loadBlock(const unsigned char* pixels, unsigned pitch)
{
    sBlock block;
    for (unsigned y = 0; y < 4; ++y)
        memcpy(block.pixel + 4 * y, pixels + size_t(y) * pitch, 16);
    return block;
}

inline uint8_t alphaOf(uint32_t pixel)
{
    return uint8_t(pixel >> 24);
}

// Distinct quantised colours in order of first appearance, with pixel counts.
struct sColorSet
{
    // Entries from number onwards are not initialised. Sixteen places are enough because a block
    // adds at most one colour per pixel.
    sQuantized color[16];
    int count[16];
    int number = 0;

    void add(const sQuantized& c)
    {
        for (int i = 0; i < number; ++i)
            if (color[i].value() == c.value()) {
                ++count[i];
                return;
            }
        color[number] = c;
        count[number++] = 1;
    }
};

// Stores both colours and the indices lowest byte first, with pixel i at bits 2i and 2i + 1. The
// order of the colours selects the mode: color0 > color1 means four colours, otherwise there are
// three and index 3 is transparent. Callers therefore have to pass them in the order they mean.
inline void writeColorBlock(unsigned char* block, unsigned color0, unsigned color1, uint32_t indices)
{
    block[0] = uint8_t(color0);
    block[1] = uint8_t(color0 >> 8);
    block[2] = uint8_t(color1);
    block[3] = uint8_t(color1 >> 8);
    for (unsigned i = 0; i < 4; ++i)
        block[4 + i] = uint8_t(indices >> (8 * i));
}

// Picks the closest palette entry for each pixel; on a tie the lower index stays, because only a
// smaller distance replaces it. The palette must be in the order of the block's indices. Pixels
// marked in skip get index 3, and a null skip means that none are left out.
template <unsigned Points>
inline uint32_t nearestIndices(const sQuantized* quantized, const bool* skip, const sQuantized* palette)
{
    uint32_t indices = 0;
    for (unsigned i = 0; i < 16; ++i) {
        if (skip && skip[i]) {
            indices |= 3u << (2 * i);
            continue;
        }
        unsigned best = 0;
        int bestDistance = distance(quantized[i], palette[0]);
        for (unsigned p = 1; p < Points; ++p) {
            const int d = distance(quantized[i], palette[p]);
            if (d < bestDistance) {
                bestDistance = d;
                best = p;
            }
        }
        indices |= best << (2 * i);
    }
    return indices;
}

// Per-channel pairs refined, then the 64 combinations of low and high per
// channel and endpoint, A <= B, the first with the smallest error winning.
template <bool ThreeColors>
inline unsigned searchEndpoints(const sColorSet& set, sQuantized& bestA, sQuantized& bestB,
                         void (*refine)(const int*, const int*, int, int&, int&, int))
{
    // The limits start inside out, so the first colour sets both ends of each channel. 63 is large
    // enough for green and more than red or blue can reach.
    int low[3] = {63, 63, 63}, high[3] = {0, 0, 0};
    int values[3][16];
    for (int i = 0; i < set.number; ++i) {
        const int channel[3] = {set.color[i].r, set.color[i].g, set.color[i].b};
        for (int c = 0; c < 3; ++c) {
            values[c][i] = channel[c];
            if (channel[c] < low[c])
                low[c] = channel[c];
            if (channel[c] > high[c])
                high[c] = channel[c];
        }
    }
    const int largest[3] = {31, 63, 31};
    // Each channel is narrowed on its own, with the pixel counts as weights; refine changes low
    // and high in place.
    for (int c = 0; c < 3; ++c)
        refine(values[c], set.count, set.number, low[c], high[c], largest[c]);

    unsigned best = UINT_MAX;
    for (unsigned k = 0; k < 64; ++k) {
        // Bits 0, 2 and 4 of k choose high or low for the channels of a, bits 1, 3 and 5 those of
        // b. For example, k = 42, binary 101010, makes a all low and b all high.
        const sQuantized a = {(k & 1) ? high[0] : low[0], (k & 4) ? high[1] : low[1], (k & 16) ? high[2] : low[2]};
        const sQuantized b = {(k & 2) ? high[0] : low[0], (k & 8) ? high[1] : low[1], (k & 32) ? high[2] : low[2]};
        // Ensures a <= b as 16-bit words. Both callers build on this when they choose the order
        // that selects the block mode.
        if (a.value() > b.value())
            continue;
        sQuantized palette[4] = {a, b, third(a, b), third(b, a)};
        // The midpoint replaces the first third; the fourth entry stays filled, but the loop below
        // stops before it.
        if (ThreeColors)
            palette[2] = half(a, b);
        unsigned error = 0;
        // Once the sum reaches best this pair cannot win, so leaving early does not change the
        // result.
        for (int i = 0; i < set.number && error < best; ++i) {
            int d = distance(set.color[i], palette[0]);
            for (unsigned p = 1; p < (ThreeColors ? 3u : 4u); ++p) {
                const int e = distance(set.color[i], palette[p]);
                if (e < d)
                    d = e;
            }
            error += unsigned(set.count[i] * d);
        }
        // The strict comparison keeps the first of several equal pairs, so the order of k is part
        // of the result. An error of 0 cannot be beaten, which is why the loop may end there.
        if (error < best) {
            best = error;
            bestA = a;
            bestB = b;
            if (!error)
                break;
        }
    }
    return best;
}

// The low 48 bits of indices hold three bits per pixel, pixel 0 lowest; they are stored lowest
// byte first.
inline void writeAlphaBlock(unsigned char* block, unsigned alpha0, unsigned alpha1, uint64_t indices)
{
    block[0] = uint8_t(alpha0);
    block[1] = uint8_t(alpha1);
    for (unsigned i = 0; i < 6; ++i)
        block[2 + i] = uint8_t(indices >> (8 * i));
}

// The eight values an alpha pair decodes to, by index.
inline void alphaPalette(unsigned a0, unsigned a1, unsigned palette[8])
{
    palette[0] = a0;
    palette[1] = a1;
    // The order of the pair selects the form. With a0 > a1 there are six steps between them: 70
    // and 0 give 60 at index 2. Otherwise, equal values included, there are four steps plus fixed
    // 0 and 255: 0 and 50 give 10 at index 2.
    if (a0 > a1) {
        for (unsigned i = 1; i < 7; ++i)
            palette[1 + i] = ((7 - i) * a0 + i * a1) / 7;
    } else {
        for (unsigned i = 1; i < 5; ++i)
            palette[1 + i] = ((5 - i) * a0 + i * a1) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
}

// Each distinct value counts once, however many pixels share it. When the sum reaches best the
// loop stops, so a result of best or more may be incomplete and serves only to reject the pair.
inline unsigned alphaError(const int* distinct, int number, const unsigned* palette, unsigned points, unsigned best)
{
    unsigned error = 0;
    for (int i = 0; i < number && error < best; ++i) {
        unsigned d = UINT_MAX;
        for (unsigned p = 0; p < points; ++p) {
            const unsigned e = unsigned(absolute(distinct[i] - int(palette[p])));
            if (e < d)
                d = e;
        }
        error += d;
    }
    return error;
}

// Stores the top four bits of each alpha, one 16-bit word per row with the leftmost pixel lowest.
// The error is measured against the decoded value 17 * n: alpha 200 is stored as 12, decodes to
// 204 and costs 4.
inline uint32_t explicitAlpha(unsigned char* block, const sBlock& pixels)
{
    uint32_t error = 0;
    for (unsigned y = 0; y < 4; ++y) {
        unsigned word = 0;
        for (unsigned x = 0; x < 4; ++x) {
            const unsigned alpha = alphaOf(pixels.pixel[4 * y + x]);
            word |= (alpha >> 4) << (4 * x);
            error += unsigned(absolute(int(alpha) - int(17 * (alpha >> 4))));
        }
        block[2 * y] = uint8_t(word);
        block[2 * y + 1] = uint8_t(word >> 8);
    }
    return error;
}

// Narrows one channel's range to the pair whose four points, both ends and the two thirds, lie
// closest to the weighted values. It tries six pairs from four candidates and writes the winner
// back into low and high.
inline void findbest(const int* values, const int* counts, int number, int& low, int& high, int largest)
{
    // With a span of 0 or 1 the two ends already hit each value exactly.
    if (high - low < 2)
        return;
    int candidate[4];
    if (high - low == 2) {
        // A span of 2 has too few inner values, so four consecutive ones are tried, moved down
        // where they would pass the maximum: low 29 with largest 31 gives 28 to 31.
        const int first = low >= largest - 3 ? largest - 3 : low;
        for (int i = 0; i < 4; ++i)
            candidate[i] = first + i;
    } else {
        candidate[0] = low;
        candidate[1] = low + 1;
        candidate[2] = high - 1;
        candidate[3] = high;
    }
    static constexpr int kPairs[6][2] = {{0, 1}, {0, 2}, {0, 3}, {1, 2}, {1, 3}, {2, 3}};
    unsigned best = UINT_MAX;
    int bestLow = low, bestHigh = high;
    for (const auto& pair : kPairs) {
        const int a = candidate[pair[0]], b = candidate[pair[1]];
        const int points[4] = {a, (2 * a + b) / 3, (a + 2 * b) / 3, b};
        unsigned error = 0;
        for (int i = 0; i < number && error < best; ++i) {
            int d = absolute(values[i] - points[0]);
            for (int p = 1; p < 4; ++p) {
                const int e = absolute(values[i] - points[p]);
                if (e < d)
                    d = e;
            }
            error += unsigned(counts[i] * d);
        }
        // On equal errors the earlier pair stays, so the order of kPairs affects the result.
        if (error < best) {
            best = error;
            bestLow = a;
            bestHigh = b;
            if (!error)
                break;
        }
    }
    low = bestLow;
    high = bestHigh;
}

// Encodes a block without transparency and returns the remaining colour error in quantised steps.
// One or two distinct colours are stored exactly and return 0; from three on, the endpoints are
// searched.
inline unsigned findcolor4x4(unsigned char* block, const unsigned char* pixels, unsigned pitch)
{
    const sBlock in = loadBlock(pixels, pitch);
    sQuantized quantized[16];
    sColorSet set;
    for (unsigned i = 0; i < 16; ++i) {
        quantized[i] = quantize(in.pixel[i]);
        set.add(quantized[i]);
    }
    if (set.number == 1) {
        const unsigned c = set.color[0].value();
        // Colour 0 cannot be greater than a second colour of 0, so white goes first to keep the
        // four-colour order, and 0x55555555 points all pixels at index 1, the black one.
        if (c == 0)
            writeColorBlock(block, 0xFFFF, 0, 0x55555555u);
        else
            writeColorBlock(block, c, 0, 0);
        return 0;
    }
    if (set.number == 2) {
        // The greater colour goes first to select four-colour mode. The two differ, so the order
        // is strict, and pixels of the smaller one get index 1.
        const bool firstGreater = set.color[0].value() > set.color[1].value();
        const sQuantized& greater = set.color[firstGreater ? 0 : 1];
        const sQuantized& smaller = set.color[firstGreater ? 1 : 0];
        uint32_t indices = 0;
        for (unsigned i = 0; i < 16; ++i)
            if (distance(quantized[i], smaller) < distance(quantized[i], greater))
                indices |= 1u << (2 * i);
        writeColorBlock(block, greater.value(), smaller.value(), indices);
        return 0;
    }
    sQuantized a{}, b{};
    const unsigned error = searchEndpoints<false>(set, a, b, findbest);
    // The search returns a <= b but the block stores b first, so the palette is turned round to
    // match: index 2 is the third nearer to b.
    const sQuantized palette[4] = {b, a, third(b, a), third(a, b)};
    writeColorBlock(block, b.value(), a.value(), nearestIndices<4>(quantized, nullptr, palette));
    return error;
}

// Encodes a block with one-bit transparency. Colours of transparent pixels stay out of the set, so
// they do not influence the endpoints.
inline unsigned findcolor4x4a(unsigned char* block, const unsigned char* pixels, unsigned pitch)
{
    const sBlock in = loadBlock(pixels, pitch);
    sQuantized quantized[16];
    bool transparent[16];
    bool anyTransparent = false;
    unsigned alphaError = 0;
    sColorSet set;
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned alpha = alphaOf(in.pixel[i]);
        quantized[i] = quantize(in.pixel[i]);
        transparent[i] = alpha < 128;
        // A transparent pixel decodes to alpha 0 and costs its own alpha, an opaque one costs what
        // it lacks to 255: alpha 100 adds 100 and alpha 200 adds 55.
        if (transparent[i]) {
            anyTransparent = true;
            alphaError += alpha;
        } else {
            alphaError += 255 - alpha;
            set.add(quantized[i]);
        }
    }
    // An opaque block can use the four-colour form; the returned error then covers the colours
    // alone.
    if (!anyTransparent)
        return findcolor4x4(block, pixels, pitch);
    // Putting 0 first ensures color0 <= color1 and with it index 3 as transparent. The one colour
    // sits in second place at index 1. If it is 0, or no pixel is opaque, white fills that place
    // and opaque pixels use index 0.
    if (set.number <= 1) {
        const unsigned c = set.number ? set.color[0].value() : 0;
        const unsigned opaqueIndex = c ? 1 : 0;
        uint32_t indices = 0;
        for (unsigned i = 0; i < 16; ++i)
            indices |= (transparent[i] ? 3u : opaqueIndex) << (2 * i);
        writeColorBlock(block, 0, c ? c : 0xFFFF, indices);
        return alphaError;
    }
    if (set.number == 2) {
        // The reverse of the opaque case: the smaller colour comes first, because that order keeps
        // index 3 transparent.
        const bool firstSmaller = set.color[0].value() < set.color[1].value();
        const sQuantized& smaller = set.color[firstSmaller ? 0 : 1];
        const sQuantized& greater = set.color[firstSmaller ? 1 : 0];
        uint32_t indices = 0;
        for (unsigned i = 0; i < 16; ++i) {
            unsigned index = 3;
            if (!transparent[i])
                index = distance(quantized[i], greater) < distance(quantized[i], smaller) ? 1 : 0;
            indices |= index << (2 * i);
        }
        writeColorBlock(block, smaller.value(), greater.value(), indices);
        return alphaError;
    }
    sQuantized a{}, b{};
    const unsigned error = searchEndpoints<true>(set, a, b, findbest);
    const sQuantized palette[3] = {a, b, half(a, b)};
    writeColorBlock(block, a.value(), b.value(), nearestIndices<3>(quantized, transparent, palette));
    return alphaError + error;
}

// Reads sixteen alpha bytes, four apart within a row and stride bytes from row to row, so the
// pointer must address the first alpha byte and not the pixel. The result sums the error over the
// distinct values.
inline unsigned findalpha4x4(unsigned char* block, const unsigned char* alpha, unsigned stride)
{
    int values[16];
    int distinct[16];
    int number = 0;
    // The starting values 256 and -1 mean that no pixel lies in that range. Values of 0, 1, 254
    // and 255 are left out of the inner limits because the six-value form has fixed 0 and 255, at
    // most 1 away.
    int smallest = 255, largest = 0, smallestFrom2 = 256, largestTo253 = -1;
    for (unsigned i = 0; i < 16; ++i) {
        const int v = alpha[size_t(i / 4) * stride + 4 * (i % 4)];
        values[i] = v;
        bool seen = false;
        for (int d = 0; d < number && !seen; ++d)
            seen = distinct[d] == v;
        if (!seen)
            distinct[number++] = v;
        smallest = v < smallest ? v : smallest;
        largest = v > largest ? v : largest;
        if (v >= 2 && v < smallestFrom2)
            smallestFrom2 = v;
        if (v <= 253 && v > largestTo253)
            largestTo253 = v;
    }
    if (number == 1) {
        writeAlphaBlock(block, unsigned(distinct[0]), 0, 0);
        return 0;
    }
    // Both values are endpoints, so indices 0 and 1 are exact in either form and the pair needs no
    // sorting.
    if (number == 2) {
        uint64_t indices = 0;
        for (unsigned i = 0; i < 16; ++i)
            if (absolute(values[i] - distinct[1]) < absolute(values[i] - distinct[0]))
                indices |= uint64_t(1) << (3 * i);
        writeAlphaBlock(block, unsigned(distinct[0]), unsigned(distinct[1]), indices);
        return 0;
    }

    unsigned best = UINT_MAX;
    unsigned alpha0 = 0, alpha1 = 0;
    // Tests one pair and records it if it beats best. Passing lo first selects the form with fixed
    // 0 and 255, hi first the one with six steps. It returns true on an exact fit, which ends the
    // search.
    auto tryPair = [&](int lo, int hi, bool sixValues) {
        unsigned palette[8];
        if (sixValues)
            alphaPalette(unsigned(lo), unsigned(hi), palette);
        else
            alphaPalette(unsigned(hi), unsigned(lo), palette);
        const unsigned error = alphaError(distinct, number, palette, 8, best);
        if (error < best) {
            best = error;
            alpha0 = unsigned(sixValues ? lo : hi);
            alpha1 = unsigned(sixValues ? hi : lo);
        }
        return error == 0;
    };
    // lo around the bottom value, hi from lo + 4 in steps of 4 up to and
    // including the first value above the top; false when a pair hit 0.
    auto search = [&](int bottom, int top, bool sixValues, bool& tried) {
        // Tries the values just below, at and just above the bottom, kept within 0 to 255. With
        // bottom 10 and top 20, lo = 9 is paired with 13, 17 and 21, and 21 ends the inner loop as
        // the first above the top.
        const int first = bottom > 0 ? bottom - 1 : 0, last = bottom + 1 < 255 ? bottom + 1 : 255;
        for (int lo = first; lo <= last; ++lo)
            for (int hi = lo + 4;; hi += 4) {
                if (hi <= 255) {
                    tried = true;
                    if (tryPair(lo, hi, sixValues))
                        return false;
                }
                if (hi > top)
                    break;
            }
        return true;
    };
    bool tried = false;
    // The eight-step form goes first, and since a later pair must be strictly better, it also wins
    // ties against the six-value form.
    bool going = search(smallest, largest, false, tried);
    // Near the top no pair fits below 256: take the top value as hi.
    if (going && !tried) {
        // Reached when the smallest value is at least 253. For 253, 254 and 255 the first hi would
        // be 252 + 4 = 256, so 252, 253 and 254 are each paired with 255 instead. The limit of 254
        // keeps lo below hi.
        const int first = smallest > 0 ? smallest - 1 : 0, last = smallest + 1 < 255 ? smallest + 1 : 254;
        for (int lo = first; lo <= last && going; ++lo)
            going = !tryPair(lo, 255, false);
    }
    // Needs at least two different inner values; with fewer there is no range to divide.
    if (going && smallestFrom2 < largestTo253)
        search(smallestFrom2, largestTo253, true, tried);

    unsigned palette[8];
    alphaPalette(alpha0, alpha1, palette);
    uint64_t indices = 0;
    for (unsigned i = 0; i < 16; ++i) {
        unsigned index = 0, bestDistance = unsigned(absolute(values[i] - int(palette[0])));
        for (unsigned p = 1; p < 8; ++p) {
            const unsigned d = unsigned(absolute(values[i] - int(palette[p])));
            // On equal distance the smaller palette value wins, not the lower index as in the
            // colour blocks. Equal palette values keep the earlier index.
            if (d < bestDistance || (d == bestDistance && palette[p] < palette[index])) {
                bestDistance = d;
                index = p;
            }
        }
        indices |= uint64_t(index) << (3 * i);
    }
    writeAlphaBlock(block, alpha0, alpha1, indices);
    return best;
}

} // namespace plainS3TC
