// InputReader: the input devices as the platform plug-in reads them, and
// MouseState, the mouse as of the last update. The plug-in fills both; the
// library only stores settings and answers queries from the state. Main thread
// only. Out-of-range buttons and masks answer 0 or false.
#pragma once

#include "kelExport.h"
#include "kelString.h"

#include <cstdint>

namespace Kel {

// KS_PRESSED and KS_RELEASED describe a change between two updates, KS_DOWN a level; KS_DOWN_EXTRA
// also needs the button's bit in MouseState::extra.
enum KeyState : int { KS_DOWN = 0, KS_PRESSED = 1, KS_RELEASED = 2, KS_DOWN_EXTRA = 3 };
// Bits of MouseState::buttons, not button numbers: button n has the bit 1 << n, so the middle
// button is number 2 and mask 4.
enum MouseMask : int { MM_LEFT = 1, MM_RIGHT = 2, MM_MIDDLE = 4 };
// Values belong to the platform plug-in.
enum KeyMask : uint32_t {};
enum KeyCode : uint32_t {};

struct KEL_API MouseState
{
    int32_t pluginData[6] = {};
    uint16_t buttons = 0;
    // The button mask one update earlier; presses and releases are found by comparing it with
    // buttons, so it has to be carried over before buttons is rewritten.
    uint16_t previousButtons = 0;
    uint16_t extra = 0;
    int32_t reserved[4] = {};
    bool outside = false;
    // Indexed left, right, middle, which getClickCount maps from the masks 1, 2 and 4.
    uint16_t clickCounts[3] = {};
    // Indexed by button number, 0 to 3, as is clickTimes; higher numbers make the hold and
    // multi-click tests answer false.
    float pressTimes[4] = {};
    float clickTimes[4] = {};

    // Returns the button's bit rather than 1: button 2 gives 4 when down. Test it against zero.
    uint16_t isButtonDown(uint8_t button) const;
    bool isLeftDown(KeyState state) const { return buttonState(MM_LEFT, state); }
    bool isRightDown(KeyState state) const { return buttonState(MM_RIGHT, state); }
    bool isMiddleDown(KeyState state) const { return buttonState(MM_MIDDLE, state); }
    uint16_t getClickCount(MouseMask button) const;
    bool isOutside() const { return outside; }
    bool _isHoldClick(uint8_t button, float holdTime, float now) const;
    bool _isMultiClick(uint8_t button, float multiClickTime, float now) const;

private:
    bool buttonState(uint16_t bit, KeyState state) const;
};

class KEL_API InputReader
{
public:
    InputReader() = default;
    virtual ~InputReader();

    virtual void initialise() = 0;
    virtual void capture() = 0;
    virtual bool isKeyDown(KeyCode key) const = 0;
    virtual KeyState getKeyState(KeyCode key) const = 0;
    virtual int32_t getMouseRelativeX() const = 0;
    virtual int32_t getMouseRelativeY() const = 0;
    virtual int32_t getMouseRelativeZ() const = 0;
    virtual int32_t getMouseAbsX() const = 0;
    virtual int32_t getMouseAbsY() const = 0;
    virtual int32_t getMouseAbsZ() const = 0;
    virtual bool getMouseButton(uint8_t button) const = 0;
    // Pure, yet the library has a body for it that stores both flags. A plug-in must override it
    // and can call that body to keep getBufferedKeys and getBufferedMouse right.
    virtual void setBufferedInput(bool keys, bool mouse) = 0;
    virtual void flush() = 0;
    virtual uint32_t getDeviceCount() const = 0;
    // The base version answers an empty string, so a caller needs a fallback name unless the
    // plug-in overrides it.
    virtual WString getLocalizedKeyName(KeyCode key) const;

    // One shared bit is enough: a mask combining two modifiers answers true when either is held.
    bool getKeyModifier(KeyMask mask) const { return (mModifiers & mask) != 0; }
    uint32_t getKeyModifiers() const { return mModifiers; }
    void setFreezeMouse(bool freeze) { mFreezeMouse = freeze; }
    bool getFreezeMouse() const { return mFreezeMouse; }
    void setLockRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2);
    // Clears only the flag; getLockRect still returns the old bounds, so ask isLockRectActive
    // first.
    void unsetLockRect() { mLockRectActive = false; }
    bool isLockRectActive() const { return mLockRectActive; }
    void getLockRect(int32_t& minX, int32_t& maxX, int32_t& minY, int32_t& maxY) const;
    void setHoldTime(float seconds) { mHoldTime = seconds; }
    void setMultiClickTime(float seconds) { mMultiClickTime = seconds; }
    float getHoldTime() const { return mHoldTime; }
    float getMultiClickTime() const { return mMultiClickTime; }
    const MouseState& getMouseState() const { return mMouseState; }
    bool getBufferedKeys() const { return mBufferedKeys; }
    bool getBufferedMouse() const { return mBufferedMouse; }

protected:
    MouseState mMouseState;
    uint32_t mModifiers = 0;
    bool mBufferedKeys = false;
    bool mBufferedMouse = false;
    bool mFreezeMouse = false;
    bool mLockRectActive = false;
    int32_t mLockMinX = 0, mLockMaxX = 0, mLockMinY = 0, mLockMaxY = 0;
    float mHoldTime = 0.5f;
    // In seconds, about 0.167; a shorter interval than the hold time above.
    float mMultiClickTime = 1.0f / 6.0f;
};

} // namespace Kel
