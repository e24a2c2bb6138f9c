// The headless platform plug-in. Its error dialog writes the caption and the
// text to the standard error stream; its configuration dialog answers from
// KEL_CONFIG_DIALOG ("0", "false" or "no" decline; anything else, or nothing,
// accepts); its input reader has no devices; its splash dialog shows nothing.
#include "inputReader.h"
#include "platformDialogs.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace Kel;

namespace {

class HeadlessConfigDialog final : public ConfigDialog
{
public:
    bool display() override
    {
        // Read again on each call, so a change to the environment affects the next dialog.
        const char* answer = std::getenv("KEL_CONFIG_DIALOG");
        if (!answer)
            return true;
        // The comparison is exact and case-sensitive: "no" declines, while "No" and "FALSE"
        // accept.
        return std::strcmp(answer, "0") != 0 && std::strcmp(answer, "false") != 0 && std::strcmp(answer, "no") != 0;
    }
};

class HeadlessErrorDialog final : public ErrorDialog
{
public:
    // The text is the first parameter, but the caption is printed first, on a line of its own.
    void display(String text, String caption) override
    {
        std::fprintf(stderr, "%s\n%s\n", caption.c_str(), text.c_str());
        // Gets the message out at once even if the error stream has been given a buffer.
        std::fflush(stderr);
    }
};

class HeadlessSplashDialog final : public SplashDialog
{
public:
    void show() override {}
    void hide() override {}
};

class HeadlessInputReader final : public InputReader
{
public:
    void initialise() override {}
    void capture() override {}
    bool isKeyDown(KeyCode) const override { return false; }
    KeyState getKeyState(KeyCode) const override { return KS_RELEASED; }
    int32_t getMouseRelativeX() const override { return 0; }
    int32_t getMouseRelativeY() const override { return 0; }
    int32_t getMouseRelativeZ() const override { return 0; }
    int32_t getMouseAbsX() const override { return 0; }
    int32_t getMouseAbsY() const override { return 0; }
    int32_t getMouseAbsZ() const override { return 0; }
    bool getMouseButton(uint8_t) const override { return false; }
    // Unlike the empty overrides around it, this one passes the mode on to the base class.
    void setBufferedInput(bool keys, bool mouse) override { InputReader::setBufferedInput(keys, mouse); }
    void flush() override {}
    uint32_t getDeviceCount() const override { return 0; }
};

} // namespace

// C linkage keeps the names unmangled, so they can be looked up by plain name in the loaded
// library. Default visibility exports them even in a build that hides symbols.
#define KEL_PLATFORM_EXPORT extern "C" __attribute__((visibility("default")))

// The out pointer must not be null, and what it held is overwritten. The caller owns the new
// object until it hands it to destroyPlatformConfigDialog; the other three create functions pair
// with their destroy functions in the same way.
KEL_PLATFORM_EXPORT void createPlatformConfigDialog(ConfigDialog** dialog)
{
    *dialog = new HeadlessConfigDialog;
}

KEL_PLATFORM_EXPORT void createPlatformErrorDialog(ErrorDialog** dialog)
{
    *dialog = new HeadlessErrorDialog;
}

KEL_PLATFORM_EXPORT void createPlatformInputReader(InputReader** reader)
{
    *reader = new HeadlessInputReader;
}

KEL_PLATFORM_EXPORT void createPlatformSplashDialog(SplashDialog** dialog)
{
    *dialog = new HeadlessSplashDialog;
}

KEL_PLATFORM_EXPORT void destroyPlatformConfigDialog(ConfigDialog* dialog)
{
    // Deletes in the module that allocated. The object is a HeadlessConfigDialog behind a base
    // pointer, so ConfigDialog needs a virtual destructor. Null does nothing.
    delete dialog;
}

KEL_PLATFORM_EXPORT void destroyPlatformErrorDialog(ErrorDialog* dialog)
{
    delete dialog;
}

KEL_PLATFORM_EXPORT void destroyPlatformInputReader(InputReader* reader)
{
    delete reader;
}

KEL_PLATFORM_EXPORT void destroyPlatformSplashDialog(SplashDialog* dialog)
{
    delete dialog;
}
