/*
 * Checks the settings that InputReader itself stores, and the button, click and time queries of
 * MouseState. NoDevices answers the device functions with fixed values, so the reader can be
 * created without hardware. The MouseState tests fill in its fields directly and pass the current
 * time as an argument, so they depend on neither a device nor a clock.
 */
#include "inputReader.h"

#include <gtest/gtest.h>

using namespace Kel;

namespace {

struct NoDevices final : InputReader
{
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
    // Hands the flags to the base class, which keeps them for getBufferedKeys and
    // getBufferedMouse.
    void setBufferedInput(bool keys, bool mouse) override { InputReader::setBufferedInput(keys, mouse); }
    void flush() override {}
    uint32_t getDeviceCount() const override { return 0; }
    // Stands in for the keyboard, which would otherwise set the modifier bits.
    void setModifiers(uint32_t mask) { mModifiers = mask; }
};

TEST(InputReader, DefaultsAndSettings)
{
    NoDevices reader;
    EXPECT_FALSE(reader.getBufferedKeys());
    EXPECT_FALSE(reader.getFreezeMouse());
    EXPECT_FLOAT_EQ(reader.getHoldTime(), 0.5f);
    EXPECT_FLOAT_EQ(reader.getMultiClickTime(), 0.16666667f);
    reader.setBufferedInput(true, false);
    EXPECT_TRUE(reader.getBufferedKeys());
    EXPECT_FALSE(reader.getBufferedMouse());
    // The arguments are two corners, (100, 50) and (10, 200), in no fixed order. They are sorted
    // for each axis: x from 10 to 100, y from 50 to 200.
    reader.setLockRect(100, 50, 10, 200);
    int32_t minX, maxX, minY, maxY;
    reader.getLockRect(minX, maxX, minY, maxY);
    EXPECT_EQ(minX, 10);
    EXPECT_EQ(maxX, 100);
    EXPECT_EQ(minY, 50);
    EXPECT_EQ(maxY, 200);
    EXPECT_TRUE(reader.isLockRectActive());
    reader.unsetLockRect();
    EXPECT_FALSE(reader.isLockRectActive());
    reader.getLockRect(minX, maxX, minY, maxY);
    EXPECT_EQ(maxY, 200) << "the rectangle stays stored";
    // 0x6 has bits 1 and 2 set, so the mask 0x2 meets one of them and 0x1 none.
    reader.setModifiers(0x6);
    EXPECT_TRUE(reader.getKeyModifier(static_cast<KeyMask>(0x2)));
    EXPECT_FALSE(reader.getKeyModifier(static_cast<KeyMask>(0x1)));
    EXPECT_EQ(reader.getKeyModifiers(), 0x6u);
    EXPECT_TRUE(reader.getLocalizedKeyName(static_cast<KeyCode>(30)).empty());
}

TEST(MouseState, ButtonStates)
{
    struct Case
    {
        const char* name;
        uint16_t buttons, previous, extra;
        KeyState state;
        bool left;
    };
    // Pressed and released compare two moments: the bit must be set now and clear before, or the
    // other way round. KS_DOWN_EXTRA also needs the bit in extra. An unknown state gives false
    // even with all bits set.
    const Case cases[] = {
        {"down", 1, 1, 0, KS_DOWN, true},
        {"up", 0, 0, 0, KS_DOWN, false},
        {"just pressed", 1, 0, 0, KS_PRESSED, true},
        {"held is not pressed", 1, 1, 0, KS_PRESSED, false},
        {"just released", 0, 1, 0, KS_RELEASED, true},
        {"up is not released", 0, 0, 0, KS_RELEASED, false},
        {"down with extra", 1, 1, 1, KS_DOWN_EXTRA, true},
        {"down without extra", 1, 1, 0, KS_DOWN_EXTRA, false},
        {"unknown state", 1, 1, 1, static_cast<KeyState>(7), false},
    };
    for (const Case& c : cases) {
        MouseState mouse;
        mouse.buttons = c.buttons;
        mouse.previousButtons = c.previous;
        mouse.extra = c.extra;
        EXPECT_EQ(mouse.isLeftDown(c.state), c.left) << c.name;
        // The rows use bit 0 alone, so a query for another button must not answer to it.
        EXPECT_FALSE(mouse.isRightDown(c.state)) << c.name;
    }
}

TEST(MouseState, ButtonsClicksAndTimes)
{
    MouseState mouse;
    // Bits 0, 2 and 15. isButtonDown returns the masked bit and not 1, so button 2 gives 4.
    // Numbers from 16 on lie outside the field and give 0.
    mouse.buttons = 0x8005;
    EXPECT_EQ(mouse.isButtonDown(0), 1);
    EXPECT_EQ(mouse.isButtonDown(2), 4);
    EXPECT_EQ(mouse.isButtonDown(15), 0x8000);
    EXPECT_EQ(mouse.isButtonDown(16), 0);
    EXPECT_EQ(mouse.isButtonDown(255), 0);
    EXPECT_TRUE(mouse.isMiddleDown(KS_DOWN));
    mouse.clickCounts[0] = 2;
    mouse.clickCounts[2] = 5;
    EXPECT_EQ(mouse.getClickCount(MM_LEFT), 2);
    EXPECT_EQ(mouse.getClickCount(MM_MIDDLE), 5);
    // The value 3 is expected to match no button, so it gives 0 and not another button's count.
    EXPECT_EQ(mouse.getClickCount(static_cast<MouseMask>(3)), 0);
    // Pressed at 1.0 with a hold time of 0.5, the button counts as held at 1.6 but not at 1.4. A
    // multi-click works the other way round: its window of 0.2 ends at 1.2, so 1.1 is in time and
    // 1.3 too late. Button 4 is refused both times, though its times would pass.
    mouse.pressTimes[1] = 1.0f;
    mouse.clickTimes[1] = 1.0f;
    EXPECT_TRUE(mouse._isHoldClick(1, 0.5f, 1.6f));
    EXPECT_FALSE(mouse._isHoldClick(1, 0.5f, 1.4f));
    EXPECT_FALSE(mouse._isHoldClick(4, 0.0f, 100.0f));
    EXPECT_TRUE(mouse._isMultiClick(1, 0.2f, 1.1f));
    EXPECT_FALSE(mouse._isMultiClick(1, 0.2f, 1.3f));
    EXPECT_FALSE(mouse._isMultiClick(4, 100.0f, 0.0f));
}

} // namespace
