/*
 * Answers questions about the mouse from the state that the platform plug-in fills, and keeps the
 * lock rectangle and the buffering flags. Button queries work on bit masks of the current and the
 * previous update, so an answer changes when the plug-in writes the state, not when a query runs.
 */
#include "inputReader.h"

#include "platformDialogs.h"

#include <algorithm>

namespace Kel {

ConfigDialog::~ConfigDialog() = default;
ErrorDialog::~ErrorDialog() = default;
SplashDialog::~SplashDialog() = default;

uint16_t MouseState::isButtonDown(uint8_t button) const
{
    // A shift by 16 or more would be undefined.
    if (button >= 16)
        return 0;
    return static_cast<uint16_t>(buttons & (1u << button));
}

// Takes a mask, not a button number. With buttons 1 and previousButtons 0, bit 1 is both down and
// pressed; once both hold 1 it is down only.
bool MouseState::buttonState(uint16_t bit, KeyState state) const
{
    const bool now = buttons & bit, before = previousButtons & bit;
    switch (state) {
    case KS_DOWN:
        return now;
    case KS_PRESSED:
        return now && !before;
    case KS_RELEASED:
        return !now && before;
    case KS_DOWN_EXTRA:
        return now && (extra & bit);
    default:
        return false;
    }
}

uint16_t MouseState::getClickCount(MouseMask button) const
{
    switch (button) {
    case MM_LEFT:
        return clickCounts[0];
    case MM_RIGHT:
        return clickCounts[1];
    case MM_MIDDLE:
        return clickCounts[2];
    default:
        return 0;
    }
}

// Tests elapsed time only, so the button may be up by now. The time passed in must come from the
// clock that filled pressTimes.
bool MouseState::_isHoldClick(uint8_t button, float holdTime, float now) const
{
    return button < 4 && now - pressTimes[button] > holdTime;
}

bool MouseState::_isMultiClick(uint8_t button, float multiClickTime, float now) const
{
    return button < 4 && multiClickTime > now - clickTimes[button];
}

InputReader::~InputReader() = default;

void InputReader::setBufferedInput(bool keys, bool mouse)
{
    mBufferedKeys = keys;
    mBufferedMouse = mouse;
}

WString InputReader::getLocalizedKeyName(KeyCode) const
{
    return WString();
}

void InputReader::setLockRect(int32_t x1, int32_t y1, int32_t x2, int32_t y2)
{
    // Opposite corners may come in either order: (10, 50) and (5, 20) give X from 5 to 10 and Y
    // from 20 to 50.
    mLockMinX = std::min(x1, x2);
    mLockMaxX = std::max(x1, x2);
    mLockMinY = std::min(y1, y2);
    mLockMaxY = std::max(y1, y2);
    mLockRectActive = true;
}

void InputReader::getLockRect(int32_t& minX, int32_t& maxX, int32_t& minY, int32_t& maxY) const
{
    minX = mLockMinX;
    maxX = mLockMaxX;
    minY = mLockMinY;
    maxY = mLockMaxY;
}

} // namespace Kel
