/*
 * Decodes an Ogg Vorbis stream piece by piece into 16-bit PCM and feeds it to a sound channel's
 * ring of buffers. open() ties a source to a channel and sizes the PCM buffer; after that update()
 * drives everything, asking the channel which buffers have drained and calling stream() to refill
 * them. One bit per buffer, mirrored in mBufferFilled, links the two sides. The compressed bytes
 * come from the source's memory through the reader callbacks, or from a disk file when the source
 * holds none. The channel can pass to another source, so update() and stop() act only while
 * ownsChannel() holds.
 */
#include "oggStream.h"

#include "fileHelpers.h"
#include "soundChannel.h"
#include "soundLog.h"
#include "soundSource.h"
#include "soundSystem.h"

#include "MemMgr.h"

#include <vorbis/vorbisfile.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace Kel {

struct iSoundVorbis::Decoder
{
    OggVorbis_File file;
    // One read's output; decoding never allocates per step.
    int16_t scratch[kScratchBytes / sizeof(int16_t)];
};

namespace {

// ov_callbacks fixes this order: read, seek, close, tell.
const ov_callbacks kMemoryCallbacks = {
    iSoundVorbis::vorbisMemRead,
    iSoundVorbis::VorbisSeek,
    iSoundVorbis::vorbisMemClose,
    iSoundVorbis::vorbisMemTell,
};

// Opens `file` on the source's bytes (through `reader`) or on the disk file it
// names (through `disk`); false when neither opens. Logs the disk failures.
bool openVorbisFile(OggVorbis_File& file, const iSoundSource& source, iSoundVorbis::MemoryReader& reader, FILE*& disk)
{
    uint32_t size = 0;
    // A source with bytes in memory is opened from them alone: if that fails, the disk is not
    // tried.
    const uint8_t* data = source.getData(size);
    if (data && size) {
        // Filled before the open call, which already reads the headers through it. vorbisfile
        // keeps the reader's address for later reads and seeks, so the reader must live as long as
        // the file does.
        reader = {data, size, 0};
        return ov_open_callbacks(&reader, &file, nullptr, 0, kMemoryCallbacks) == 0;
    }
    const String& name = source.getResourceName();
    if (name.empty())
        return false;
    disk = os::openFile(name.c_str(), "rb");
    if (!disk) {
        soundLog(3, "iSoundVorbis::open(): fopen failed for '%s'!\n", name.c_str());
        return false;
    }
    // After a failed ov_open the FILE still belongs to the caller and is closed here; after a
    // successful one ov_clear closes it.
    if (ov_open(disk, &file, nullptr, 0) < 0) {
        soundLog(3, "iSoundVorbis::open(): ov_open failed for '%s'!\n", name.c_str());
        std::fclose(disk);
        disk = nullptr;
        return false;
    }
    return true;
}

int16_t toI16(float sample)
{
    // Full scale is handled before the multiplication, which also catches infinities. In between,
    // 0.5 gives 16383.5, cut to 16383, and -0.5 gives -16383.
    if (sample >= 1.0f)
        return 32767;
    if (sample <= -1.0f)
        return -32768;
    // A NaN from corrupt data would make the conversion undefined.
    if (std::isnan(sample))
        return 0;
    return static_cast<int16_t>(std::trunc(sample * 32767.0f));
}

} // namespace

iSoundVorbis::iSoundVorbis(iSoundSystem* system) : mSystem(system) {}

iSoundVorbis::~iSoundVorbis()
{
    // close() needs mChannel to stop the sound, so the pointer is cleared only afterwards. The
    // release below also covers a stream that is not open, for which close() returns at once.
    close();
    mChannel = nullptr;
    releaseDecoder();
}

void iSoundVorbis::releaseDecoder()
{
    if (mDecoder) {
        // ov_clear also closes a disk file that ov_open took over.
        ov_clear(&mDecoder->file);
        delete mDecoder;
        mDecoder = nullptr;
        // ov_clear has closed it already; keeping the pointer would make the fclose below a second
        // close.
        mFile = nullptr;
    }
    if (mFile) {
        std::fclose(mFile);
        mFile = nullptr;
    }
    if (mPCMBuffer) {
        MemMgr::std_free(mPCMBuffer, 0);
        mPCMBuffer = nullptr;
    }
}

bool iSoundVorbis::openDecoder(iSoundSource* source)
{
    mDecoder = new Decoder;
    // mReader is a member, so its address stays valid for the decoder's whole life. When opening
    // fails, vorbisfile has cleared its own state, and a plain delete is enough.
    if (!openVorbisFile(mDecoder->file, *source, mReader, mFile)) {
        delete mDecoder;
        mDecoder = nullptr;
        return false;
    }
    return true;
}

bool iSoundVorbis::open(iSoundSource* source, iSoundChannel* channel)
{
    // Reopening stops and releases the old stream first, while mChannel and mSource still describe
    // it; the lines below then reset the state even if the arguments turn out to be null.
    if (mOpened)
        close();
    releaseDecoder();
    mEndOfStream = false;
    for (bool& filled : mBufferFilled)
        filled = false;
    mChannel = nullptr;
    mSource = nullptr;
    mBytesStreamed = 0;
    mTime = 0.0f;
    setSpeakerSettings(true, true, true);
    if (!source || !channel)
        return false;
    mChannel = channel;
    mSource = source;

    if (!openDecoder(source))
        return false;
    if (const uint32_t ms = source->getCurrentTimeMS()) {
        // vorbisfile takes seconds: 1500 ms becomes 1.5. A failed seek is only logged, and the
        // stream still opens.
        const int result = ov_time_seek(&mDecoder->file, ms * 0.001);
        if (result != 0)
            soundLog(3, "iSoundVorbis::open - could not seek to time %d - error #%d\n", int(ms), result);
    }
    const vorbis_info* info = ov_info(&mDecoder->file, -1);
    const unsigned channels = info ? unsigned(info->channels) : 0;
    // The count is kept in a uint8_t, and zero would make the frame size zero, by which the code
    // below divides.
    if (channels == 0 || channels > 255) {
        releaseDecoder();
        return false;
    }
    mChannels = uint8_t(channels);
    mSampleRate = uint16_t(info->rate);
    mBufferSize = mChannels * kBufferBytesPerChannel;
    // Cuts the size down to whole frames of 2 bytes per channel, so that no buffer ends inside a
    // frame. With 6 channels a frame is 12 bytes, and 100 bytes would become 96.
    mBufferSize -= mBufferSize % (2u * mChannels);
    // The source carries the format, so these three calls come before channel->init(source).
    source->setNumChannels(mChannels);
    source->setSamplerate(mSampleRate);
    source->setStream();
    mPCMBuffer = static_cast<uint8_t*>(MemMgr::std_alloc(mBufferSize, 0));
    if (!mPCMBuffer) {
        releaseDecoder();
        return false;
    }
    // Set before init, because close() does nothing while mOpened is false and must release the
    // decoder and the PCM buffer if init fails.
    mOpened = true;
    soundLog(1, "iSoundVorbis::open(): opened stream #%d (%s).\n", int(source->getUniqueID()),
             source->getResourceName().c_str());

    if (!channel->init(source)) {
        close();
        return false;
    }
    return true;
}

void iSoundVorbis::close()
{
    if (!mOpened)
        return;
    // A channel that is fading down is left to finish its fade; otherwise the sound stops at once.
    // This must precede mOpened = false, since stop() refuses a stream that is not open.
    if (!(mChannel && mChannel->isFadingDown()))
        stop(0);
    releaseDecoder();
    mOpened = false;
    mEndOfStream = true;
}

bool iSoundVorbis::play()
{
    if (!mOpened || !mChannel || mChannel->isPlaying())
        return false;
    // Playback needs data in the first buffer. One update() tries every empty buffer, and if the
    // first is still empty after it, play() gives up.
    if (!mBufferFilled[0] && !mEndOfStream)
        update(0.0f);
    if (!mBufferFilled[0])
        return false;
    mTime = 0.0f;
    iSoundSource* source = mChannel->getSoundSource();
    if (source)
        source->setCurrentTimeMS(0);
    mChannel->play(source ? source->getFadeInTimeMS() : 0);
    // A sound started while the whole system is paused begins paused too, without a fade.
    if (mSystem && mSystem->isPaused())
        setPause(true, false);
    return true;
}

// A call either fills or polls until the stream ends. If a buffer is empty on entry, it is
// refilled and the channel is not polled; if all are full, the channel reports the drained ones
// and the next call refills them. Example: with all full, the channel returns bit 0, so flag 0 is
// cleared; the next call finds due = 1 and streams into buffer 0.
void iSoundVorbis::update(float seconds)
{
    if (!mOpened || !ownsChannel() || !mChannel->isChannelInited())
        return;
    unsigned due = 0;
    if (!mEndOfStream)
        for (unsigned i = 0; i < kBufferCount; ++i)
            if (!mBufferFilled[i])
                due |= 1u << i;

    // Once the stream has ended nothing is refilled, so each call polls the channel until it has
    // played out its remaining buffers, and then stops it.
    if (due == 0 || mEndOfStream) {
        const unsigned drained = mChannel->update(seconds);
        for (unsigned i = 0; i < kBufferCount; ++i)
            if (drained & (1u << i))
                mBufferFilled[i] = false;
        if (mChannel->isFinished()) {
            stop(0);
            return;
        }
    }
    if (mEndOfStream)
        return;
    // Both conditions are tested again each round. If one buffer reaches the end of the stream,
    // stream() returns 0 for those after it and they stay empty.
    for (unsigned i = 0; i < kBufferCount && mOpened; ++i) {
        const unsigned bit = 1u << i;
        if (!(due & bit))
            continue;
        const unsigned produced = stream(bit, mBufferSize);
        if (produced > 0)
            mChannel->fillBuffer(bit, mPCMBuffer, produced);
    }
}

// Fills the buffers ahead of playback. One pass may not be enough, since a rewind at the end of
// the data can leave a buffer empty until the next pass.
void iSoundVorbis::prefill()
{
    // An endless stream that yields no samples (nothing but rewinds) would
    // otherwise keep this loop going for ever.
    for (unsigned attempt = 0; attempt < 2 * kBufferCount && mOpened && !allBufferFilled() && !mEndOfStream; ++attempt)
        update(0.0f);
}

// Interleaves the decoder's separate channel arrays. The count must be 1, 2 or 6, as stream()
// checks: anything but 1 or 2 is handled as 6. Speaker switches apply to 6 channels only.
void iSoundVorbis::convertFrames(float** pcm, unsigned frames, int16_t* out) const
{
    if (mChannels == 1 || mChannels == 2) {
        for (unsigned c = 0; c < mChannels; ++c)
            transform_float_I16(pcm[c], out + c, frames, mChannels);
        return;
    }
    // Decoded order left, center, right, rear left, rear right, LFE; the device
    // takes left, right, center, LFE, rear left, rear right.
    static const unsigned kSlot[6] = {0, 2, 1, 4, 5, 3};
    const bool on[6] = {mFront, mCenterLFE, mFront, mRear, mRear, mCenterLFE};
    for (unsigned c = 0; c < 6; ++c) {
        if (on[c]) {
            transform_float_I16(pcm[c], out + kSlot[c], frames, 6);
        } else {
            // A muted speaker needs real zeros, because the scratch buffer still holds samples
            // from an earlier read.
            for (unsigned f = 0; f < frames; ++f)
                out[f * 6 + kSlot[c]] = 0;
        }
    }
}

// Decodes up to one buffer of PCM into mPCMBuffer and returns the bytes written; the caller hands
// them to the channel. bufferBit must be exactly one valid buffer bit. The result may be short at
// the end of the data or after an error, and a buffer counts as filled only if it got at least one
// byte.
unsigned iSoundVorbis::stream(unsigned bufferBit, unsigned bytes)
{
    unsigned index = 0;
    while (index < kBufferCount && bufferBit != (1u << index))
        ++index;
    if (index == kBufferCount || !mOpened || mEndOfStream || bytes == 0 || !mDecoder || !mPCMBuffer)
        return 0;
    iSoundSource* source = mChannel ? mChannel->getSoundSource() : nullptr;
    if (source) {
        const sSoundParams& params = source->getSoundParams();
        mFront = params.isFrontSpeakersOn();
        mRear = params.isRearSpeakersOn();
        mCenterLFE = params.isCenterLFEOn();
    }
    // A stereo frame is 4 bytes, so a request for 4096 bytes is 1024 frames, decoded in pieces no
    // larger than the scratch buffer.
    const unsigned frameBytes = 2u * mChannels;
    const unsigned framesPerRead = kScratchBytes / frameBytes;
    // Never more than the PCM buffer holds.
    const unsigned framesWanted = (bytes < mBufferSize ? bytes : mBufferSize) / frameBytes;
    const bool convertible = mChannels == 1 || mChannels == 2 || mChannels == 6;
    unsigned framesDone = 0;
    unsigned produced = 0;
    while (framesDone < framesWanted) {
        float** pcm = nullptr;
        int link = 0;
        const unsigned ask = framesWanted - framesDone < framesPerRead ? framesWanted - framesDone : framesPerRead;
        // pcm points into the decoder's own memory and holds only until the next read, so the
        // samples are converted at once. The result is a frame count, 0 at the end of the data, or
        // a negative error code.
        const long result = ov_read_float(&mDecoder->file, &pcm, int(ask), &link);
        if (result > 0) {
            // A chained stream may change its channel count; reading it with the
            // first link's count would run past the decoder's channel arrays.
            const vorbis_info* info = ov_info(&mDecoder->file, link);
            if (!info || info->channels != mChannels || unsigned(result) > ask) {
                soundLog(3, "iSoundVorbis::stream (\"%s\") failed: %s!\n",
                         source ? source->getResourceName().c_str() : "", oggErrorString(OV_EBADLINK));
                mEndOfStream = true;
                break;
            }
            const unsigned frames = unsigned(result);
            framesDone += frames;
            // Other channel counts are decoded and move the position on, but yield no bytes; the
            // buffers then stay empty and play() returns false.
            if (convertible) {
                convertFrames(pcm, frames, mDecoder->scratch);
                const unsigned count = frames * frameBytes;
                std::memcpy(mPCMBuffer + produced, mDecoder->scratch, count);
                produced += count;
                mBytesStreamed += count;
            }
            const double time = ov_time_tell(&mDecoder->file);
            if (time == OV_EINVAL) {
                soundLog(3, "iSoundVorbis::stream - could not get current time from stream\n");
            } else if (source) {
                // Hostile granule positions can give any time; keep the cast defined.
                const double ms = time * 1000.0;
                const double limit = double(std::numeric_limits<uint32_t>::max());
                source->setCurrentTimeMS(ms > 0.0 ? uint32_t(ms < limit ? ms : limit) : 0);
            }
        } else if (result == 0) {
            // The loop count includes the pass now ending: a current loop of 3 rewinds at 3 and at
            // 2 and ends at 1, three passes in all.
            const bool again = source && (source->isLooping() || (source->getLoop() > 1 && source->getCurrentLoop() > 1));
            if (again) {
                if (!source->isLooping())
                    source->decCurrentLoop();
                mBytesStreamed = 0;
                mReader.position = 0;
                ov_raw_seek(&mDecoder->file, 0);
            } else {
                mEndOfStream = true;
            }
            // Leaves after a rewind as well, so this buffer may be short and the next one begins
            // with the start of the data. It also keeps a stream without samples from looping here
            // for ever.
            break;
        } else {
            soundLog(3, "iSoundVorbis::stream (\"%s\") failed: %s!\n", source ? source->getResourceName().c_str() : "",
                     oggErrorString(int(result)));
            mEndOfStream = true;
            break;
        }
    }
    if (produced > 0)
        mBufferFilled[index] = true;
    return produced;
}

bool iSoundVorbis::stop(unsigned fadeMs)
{
    // Without the ownership test this would stop another source's sound on a channel that has
    // since been reused.
    if (!mOpened || !mSystem || !mChannel || !ownsChannel())
        return false;
    return mSystem->stopChannel(mChannel->getChannel(), fadeMs);
}

void iSoundVorbis::setPause(bool pause, bool fade)
{
    if (mOpened && mChannel)
        mChannel->setPause(pause, fade);
}

bool iSoundVorbis::setSpeakerSettings(bool front, bool rear, bool centerLFE)
{
    mFront = front;
    mRear = rear;
    mCenterLFE = centerLFE;
    return true;
}

void iSoundVorbis::setVolume1(float volume)
{
    if (mOpened && mChannel)
        if (iSoundSource* source = mChannel->getSoundSource())
            source->setVolume1(volume);
}

void iSoundVorbis::setVolume2(float volume)
{
    if (mOpened && mChannel)
        if (iSoundSource* source = mChannel->getSoundSource())
            source->setVolume2(volume);
}

float iSoundVorbis::getVolume1() const
{
    // A stream that is not open reports full volume; an open one whose channel has lost its source
    // reports 0.
    if (!mOpened || !mChannel)
        return 1.0f;
    const iSoundSource* source = mChannel->getSoundSource();
    return source ? source->getVolume1() : 0.0f;
}

float iSoundVorbis::getVolume2() const
{
    if (!mOpened || !mChannel)
        return 1.0f;
    const iSoundSource* source = mChannel->getSoundSource();
    return source ? source->getVolume2() : 0.0f;
}

bool iSoundVorbis::allBufferFilled() const
{
    if (!mOpened)
        return false;
    for (bool filled : mBufferFilled)
        if (!filled)
            return false;
    return true;
}

bool iSoundVorbis::ownsChannel() const
{
    return mChannel && mChannel->getSoundSource() == mSource;
}

bool iSoundVorbis::isFinished() const
{
    // Losing the channel to another source counts as finished, since update() does nothing from
    // then on.
    return !mChannel || mChannel->isFinished() || (mOpened && !ownsChannel());
}

unsigned iSoundVorbis::getSoundGroup() const
{
    const iSoundSource* source = mChannel ? mChannel->getSoundSource() : nullptr;
    return source ? source->getSoundGroup() : 0;
}

uint32_t iSoundVorbis::getUniqueID() const
{
    const iSoundSource* source = mChannel ? mChannel->getSoundSource() : nullptr;
    return source ? source->getUniqueID() : 0;
}

// Opens the source a second time with a local decoder and reader, so a stream playing from it
// keeps its own decoder state. A source that won't open, or a count outside 1 to 255, gives 0.
uint8_t iSoundVorbis::getNumChannels(iSoundSource* source)
{
    if (!source)
        return 0;
    OggVorbis_File file;
    MemoryReader reader;
    FILE* disk = nullptr;
    if (!openVorbisFile(file, *source, reader, disk))
        return 0;
    const vorbis_info* info = ov_info(&file, -1);
    const int channels = info ? info->channels : 0;
    // Also closes the disk file, if one was opened. The count is copied out first because info
    // points into the decoder.
    ov_clear(&file);
    return channels > 0 && channels <= 255 ? uint8_t(channels) : 0;
}

const char* iSoundVorbis::oggErrorString(int code)
{
    switch (code) {
    case OV_EVERSION:
        return "Vorbis version mismatch.";
    case OV_EBADHEADER:
        return "Invalid Vorbis header.";
    case OV_ENOTVORBIS:
        return "Not Vorbis data.";
    case OV_EFAULT:
        return "Internal logic fault (bug or heap/stack corruption.";
    case OV_EREAD:
        return "Read from media.";
    default:
        return "Unknown Ogg error.";
    }
}

// Writes one channel into interleaved output, with channels as the stride. For 6 channels and an
// out that starts at slot 2, sample 3 lands at index 3 * 6 + 2 = 20 of the frame array.
void iSoundVorbis::transform_float_I16(const float* in, int16_t* out, unsigned count, unsigned channels)
{
    for (unsigned i = 0; i < count; ++i)
        out[size_t(i) * channels] = toI16(in[i]);
}

// Returns the number of bytes copied, which equals fread's item count when itemSize is 1. With 10
// bytes left, a request for 4096 single bytes copies 10, and the next call returns 0, the end of
// the data.
size_t iSoundVorbis::vorbisMemRead(void* buffer, size_t itemSize, size_t count, void* reader)
{
    auto* memory = static_cast<MemoryReader*>(reader);
    if (!memory || !buffer || itemSize == 0 || memory->position >= memory->size)
        return 0;
    const size_t left = memory->size - memory->position;
    // itemSize * count may overflow; compare by division instead.
    const size_t wanted = count > left / itemSize ? left : itemSize * count;
    std::memcpy(buffer, memory->data + memory->position, wanted);
    memory->position += uint32_t(wanted);
    return wanted;
}

int iSoundVorbis::VorbisSeek(void* reader, int64_t offset, int whence)
{
    auto* memory = static_cast<MemoryReader*>(reader);
    if (!memory)
        return 0;
    int64_t base = 0;
    switch (whence) {
    case SEEK_SET:
        base = 0;
        break;
    case SEEK_CUR:
        base = memory->position;
        break;
    case SEEK_END:
        base = memory->size;
        break;
    default:
        std::printf("*** ERROR *** Unknown seek command in VorbisSeek\n");
        return 0;
    }
    // Clamp without overflowing: offsets come from the decoder, which takes them from the data.
    int64_t target;
    // With size 100 and position 90, SEEK_CUR by 20 exceeds the 10 bytes left and gives 100; by
    // -95 it would pass the start and gives 0.
    if (offset < 0)
        target = offset < -base ? 0 : base + offset;
    else
        target = offset > int64_t(memory->size) - base ? int64_t(memory->size) : base + offset;
    memory->position = uint32_t(target);
    return 0;
}

// Frees nothing: the bytes came from the source, and the reader is a member or a local of the
// caller.
int iSoundVorbis::vorbisMemClose(void*)
{
    return 1;
}

// vorbisfile learns the length by seeking to the end and asking for the position, so this must
// report where VorbisSeek left it.
long iSoundVorbis::vorbisMemTell(void* reader)
{
    const auto* memory = static_cast<const MemoryReader*>(reader);
    return memory ? long(memory->position) : 0;
}

} // namespace Kel
