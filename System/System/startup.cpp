// The library's process-wide state, made at load in this fixed order and
// destroyed in reverse at unload:
//   1. the detach guard, first made and so last destroyed: it stops the memory
//      manager after every other static object of the library is gone;
//   2. the static objects of the subsystems, in their fixed order;
//   3. the attach object, which starts the memory manager.
// A destructor attribute would not do: on dlclose it runs before the static
// destructors. Setting KEL_TRACE_STARTUP writes each step to the debugger output.
#include "startup.h"

#include "archiveContainer.h"
#include "buildInfo.h"
#include "codecFactory.h"
#include "directoryMonitor.h"
#include "multiFrameProfiler.h"
#include "particleAffector.h"
#include "particleEmitter.h"
#include "particleSystem.h"
#include "stringInterface.h"
#include "kelException.h"
#include "stringTools.h"
#include "perlin.h"
#include "rand.h"
#include "osInfo.h"
#include "timer.h"
#include "tableManager.h"

#include "MemMgr.h"
#include "debugger.h"

#include <cstdio>
#include <cstdlib>

namespace Kel {

namespace {

// The environment is read once, at the first call, which already happens while static objects are
// being made; later changes to the variable have no effect. The flag has no destructor, so it can
// still be read during unload.
bool traceEnabled()
{
    static const bool enabled = std::getenv("KEL_TRACE_STARTUP") != nullptr;
    return enabled;
}

void trace(const char* step)
{
    if (!traceEnabled())
        return;
    // A stack buffer, because the first trace comes before MemMgr::init. Longer steps are cut off
    // by snprintf, not written past the end.
    char line[160];
    std::snprintf(line, sizeof line, "kelSystem startup: %s\n", step);
    os::debugOutput(line);
}

void memMgrDebugOutput(const char* text)
{
    os::debugOutput(text);
}

void memMgrBreakpoint()
{
    // Written before the break, since execution may stop there.
    os::debugOutput("MemMgr - memory breakpoint reached\n");
    os::debugBreak();
}

// Call it only after MemMgr::init. The trace shows the id as eight hex digits, so 5 would appear
// as 0x00000005.
void registerContext(const char* name, uint32_t id)
{
    MemMgr::ContextBase context{name, 0, 1, 1, {0, 0, 0, 0, 0, 0}, id};
    MemMgr::context_init(context);
    if (traceEnabled()) {
        char step[96];
        std::snprintf(step, sizeof step, "MemMgr::context_init '%s' 0x%08X", name, id);
        trace(step);
    }
}

struct DetachGuard
{
    // Only traces: the memory manager is not started until gAttach is made, although this object
    // comes first.
    DetachGuard() { trace("load"); }
    // Runs after the destructors of the prioritised objects below, which may therefore still
    // release memory through the manager.
    ~DetachGuard() { libraryAttachDetach(LIBRARY_DETACH); }
};

// Marks the end of one row of static objects in the trace.
struct RowMark
{
    // Holds the pointer, not a copy, and reads it again at unload, so the name must be a string
    // literal or live as long.
    const char* name;
    explicit RowMark(const char* rowName) : name(rowName) { trace(name); }
    // A mark is made after the objects of its row and so destroyed before them: its "~" line
    // announces that the row is about to go, not that it is gone.
    ~RowMark()
    {
        if (traceEnabled()) {
            char step[96];
            std::snprintf(step, sizeof step, "~%s", name);
            trace(step);
        }
    }
};

struct Attach
{
    Attach() { libraryAttachDetach(LIBRARY_ATTACH); }
    // Does not stop the manager, because the static objects made earlier are still alive at this
    // point.
    ~Attach() { trace("unload"); }
};

} // namespace

// Called by the Attach constructor and the DetachGuard destructor. Returns 1 for any reason,
// including those it ignores.
int libraryAttachDetach(int reason)
{
    switch (reason) {
    case LIBRARY_ATTACH:
        // Has to come first: the contexts and callbacks below are set up in the manager it starts.
        MemMgr::init();
        trace("MemMgr::init");
        registerContext("String data", kStringDataContext);
        registerContext("Default resource data", kResourceDataContext);
        MemMgr::the_config.debugOutput = memMgrDebugOutput;
        MemMgr::the_config.breakpoint = memMgrBreakpoint;
        trace("MemMgr callbacks");
        // Runs last, when the string context is registered and the callbacks are in place.
        StringTools::init();
        trace("StringTools::init");
        break;
    case LIBRARY_DETACH:
        // Traced before the step, while the attach steps are traced after theirs, so a line here
        // does not prove that the shutdown finished.
        trace("MemMgr::shutdown");
        MemMgr::shutdown();
        break;
    default:
        break;
    }
    return 1;
}

// --- The static objects, in load order ---------------------------------------
// init_priority keeps this order ahead of every other unit of the library.

__attribute__((init_priority(101))) DetachGuard gDetachGuard;

// Objects of equal priority in one unit are made in the order they are written and destroyed in
// reverse, so moving a line changes both orders. Lower numbers go first; GCC reserves those up to
// 100 for the implementation, which makes 101 the earliest available.
__attribute__((init_priority(102))) cArchiveContainer cArchiveContainer::mCommonArchives;
// Each mark has to stay directly below its row, or the trace would report the wrong place.
__attribute__((init_priority(102))) RowMark gRowCommonArchives("cArchiveContainer::mCommonArchives");

__attribute__((init_priority(102))) StringInterface::DictionaryMap StringInterface::msDictionary;
__attribute__((init_priority(102))) RowMark gRowDictionary("StringInterface::msDictionary");

// A constant initialiser needs no priority: the 0 is in place before any constructor runs,
// including that of gBuildNumberAtLoad on the next line.
int32_t BuildNumber::gBuildNumber = 0;
__attribute__((init_priority(102))) BuildNumber gBuildNumberAtLoad;
__attribute__((init_priority(102))) RowMark gRowBuildNumber("BuildNumber::gBuildNumber");

__attribute__((init_priority(102))) Exception::FunctionStack Exception::msFunctionStack;
__attribute__((init_priority(102))) RowMark gRowFunctionStack("Exception::msFunctionStack");

__attribute__((init_priority(102))) cCritical cMultiFrameProfiler::msLock;
__attribute__((init_priority(102))) RowMark gRowProfilerLock("cMultiFrameProfiler::msLock");

__attribute__((init_priority(102))) cTableManager gTableManager;
__attribute__((init_priority(102))) RowMark gRowTableManager("cTableManager");

// The slots are made in index order and destroyed from the last to the first.
__attribute__((init_priority(102))) sMonitorDirectory DirectoryMonitor::dirs[DirectoryMonitor::kSlots];
__attribute__((init_priority(102))) RowMark gRowMonitorSlots("DirectoryMonitor::dirs");

// Constant-initialised: only their destructors are registered, here in their row.
__attribute__((init_priority(102))) constinit CodecMtfFactory gCodecMtfFactory;
// With constinit the build fails if the constructor can no longer run at compile time, so no
// load-time work can slip in unnoticed.
__attribute__((init_priority(102))) constinit CodecHuffmanFactory gCodecHuffmanFactory;
__attribute__((init_priority(102))) constinit CodecLz77Factory gCodecLz77Factory;
__attribute__((init_priority(102))) constinit CodecLzwFactory gCodecLzwFactory;
__attribute__((init_priority(102))) constinit CodecZipFactory gCodecZipFactory;
__attribute__((init_priority(102))) RowMark gRowCodecFactories("codec factories");

// Constant objects: nothing runs at load, only their destructors at unload.
__attribute__((init_priority(102))) constinit EmitterCommands::CmdSize ParticleEmitter::msSizeCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdSizeMax ParticleEmitter::msSizeMaxCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdEmissionAngle ParticleEmitter::msEmissionAngleCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdEmissionAngleMin ParticleEmitter::msEmissionAngleMinCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdAngle ParticleEmitter::msAngleCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdAngleMax ParticleEmitter::msAngleMaxCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdDirection ParticleEmitter::msDirectionCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdEmissionRate ParticleEmitter::msEmissionRateCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdMinVelocity ParticleEmitter::msMinVelocityCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdMaxVelocity ParticleEmitter::msMaxVelocityCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdMinTTL ParticleEmitter::msMinTTLCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdMaxTTL ParticleEmitter::msMaxTTLCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdPosition ParticleEmitter::msPositionCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdMinDuration ParticleEmitter::msMinDurationCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdMaxDuration ParticleEmitter::msMaxDurationCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdRepeatDelay ParticleEmitter::msRepeatDelayCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdMinRepeatDelay ParticleEmitter::msMinRepeatDelayCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdMaxRepeatDelay ParticleEmitter::msMaxRepeatDelayCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdMinStartDelay ParticleEmitter::msMinStartDelayCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdMaxStartDelay ParticleEmitter::msMaxStartDelayCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdIntenseFlag ParticleEmitter::msIntenseFlagCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdMaterial ParticleEmitter::msMaterialCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdAnimSpeed ParticleEmitter::msAnimSpeedCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdAnimFrames ParticleEmitter::msAnimFramesCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdBrightness ParticleEmitter::msBrightnessCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdCentered ParticleEmitter::msCenteredCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdPerspective ParticleEmitter::msPerspectiveCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdEmitAndDisable ParticleEmitter::msEmitAndDisableCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdStreakLength ParticleEmitter::msStreakLengthCmd;
__attribute__((init_priority(102))) constinit EmitterCommands::CmdStreakSize ParticleEmitter::msStreakSizeCmd;
__attribute__((init_priority(102))) constinit AffectorCommands::CmdOnEmitter ParticleAffector::msOnEmitterCmd;
__attribute__((init_priority(102))) constinit ParticleSystem::CmdQuota ParticleSystem::msQuotaCmd;
__attribute__((init_priority(102))) constinit ParticleSystem::CmdBound ParticleSystem::msBoundCmd;
__attribute__((init_priority(102))) constinit ParticleSystem::CmdBoundExpo ParticleSystem::msBoundExpoCmd;
__attribute__((init_priority(102))) constinit ParticleSystem::CmdIgnoreRotation ParticleSystem::msIgnoreRotationCmd;
__attribute__((init_priority(102))) constinit ParticleSystem::CmdSoftParticles ParticleSystem::msSoftParticlesCmd;
// A new command belongs above this mark and with the same priority. Without a priority its
// destructor would be registered after those of this list, and it would be destroyed before them.
__attribute__((init_priority(102))) RowMark gRowParameterCommands("particle parameter commands");

__attribute__((init_priority(102))) TimerInit gTimerResolution;
__attribute__((init_priority(102))) RowMark gRowTimerResolution("timer resolution");

// Has no init_priority, so its position here does not place it in the load order; the mark below
// only gives it a line in the trace.
TimerInit::sTimerCpu TimerInit::gTimerCpu[TimerInit::kTimerCpuCount] = {};
__attribute__((init_priority(102))) RowMark gRowTimerCpu("TimerInit::gTimerCpu");

// Like the timer array, it is outside the prioritised order and only its mark has a fixed place.
OsInfo::sOsThread OsInfo::osThread[OsInfo::kThreadRecords] = {};
__attribute__((init_priority(102))) RowMark gRowOsThread("OsInfo::osThread");

__attribute__((init_priority(102))) Perlin::Perm Perlin::p;
__attribute__((init_priority(102))) RowMark gRowPerlin("Perlin::p");

__attribute__((init_priority(102))) cMersenneTwister cRand::mt;
__attribute__((init_priority(102))) RowMark gRowRandom("cRand::mt");

// The last object of priority 102, so at unload its line follows "unload" and precedes those of
// the single rows.
__attribute__((init_priority(102))) RowMark gStaticObjectsMade("static objects");

// Priority 103 puts this after every object above, so their constructors run before MemMgr::init
// and must not depend on it. Static objects without a priority are made later still, in the other
// units too, and find the manager running; they are also destroyed before this one.
__attribute__((init_priority(103))) Attach gAttach;

} // namespace Kel
