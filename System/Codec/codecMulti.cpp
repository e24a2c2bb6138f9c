/*
 * Runs the named codecs as a pipeline. encode and decode differ only in direction and in the codec
 * method they pass to Code, which resolves the names and then leads the data from in, through
 * carry and result, to out. If no name resolves, nothing is written to out.
 */
#include "codecMulti.h"

#include "codecManager.h"
#include "fileTempMem.h"
#include "iCodec.h"
#include "timerHelper.h"

#include <climits>
#include <utility>
#include <vector>

namespace Kel {

bool cCodecMulti::encode(cFile& in, cFile& out, ...)
{
    return Code(in, out, 1, 0, &iCodec::encode);
}

bool cCodecMulti::decode(cFile& in, cFile& out, ...)
{
    // An empty list gives a start of -1, which is never used because the loop over the names does
    // not run.
    return Code(in, out, -1, static_cast<int>(mNames.size()) - 1, &iCodec::decode);
}

bool cCodecMulti::Code(cFile& in, cFile& out, int step, int start, Operation operation)
{
    // Stages point into this copy, so it must outlive them.
    const std::vector<String> names(mNames.begin(), mNames.end());
    // Stages are resolved first, so the last known codec writes to out even
    // when an unknown name follows it.
    std::vector<std::pair<const String*, iCodec*>> stages;
    CodecManager* manager = CodecManager::InstancePtr();
    for (size_t i = 0; manager && i < names.size(); ++i) {
        // With three names, decoding has step -1 and start 2 and visits 2, 1, 0.
        const String& name = names[static_cast<size_t>(static_cast<int>(i) * step + start)];
        if (iCodec* codec = manager->getCodec(name))
            stages.emplace_back(&name, codec);
    }

    cFileTempMem carry;
    cFileTempMem result;
    for (size_t i = 0; i < stages.size(); ++i) {
        const bool last = i + 1 == stages.size();
        result.close();
        // Reserves the last stage's size plus 200, so 1000 gives 1200; the test keeps the sum from
        // wrapping.
        const unsigned int room = carry.size() > UINT_MAX - 200 ? UINT_MAX : carry.size() + 200;
        result.reserve(room);
        {
            const String timerName = "cCodecMulti::Code(" + *stages[i].first + ")";
            TimerHelper timer(timerName.c_str());
            (stages[i].second->*operation)(i == 0 ? in : carry, last ? out : result);
        }
        if (!last) {
            carry.set(result.size(), result.getData());
            result.close();
        }
    }
    return true;
}

} // namespace Kel
