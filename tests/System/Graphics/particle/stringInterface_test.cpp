// The dictionaries are process-wide: every case here registers names of its own.
#include "stringInterface.h"
#include "stringConverter.h"

#include <gtest/gtest.h>

using namespace Kel;

namespace {

// A small parameterised class: one int and one text.
class Widget : public StringInterface
{
public:
    explicit Widget(const String& dictionary)
    {
        // Creation succeeds for the first object with a given name. Later ones skip the
        // registration, because the shared table already holds both parameters.
        if (createParamDictionary(dictionary)) {
            ParamDictionary* table = getParamDictionary();
            // The table outlives a single Widget, so the handlers are passed as addresses of
            // static objects and not of members of this instance.
            table->addParameter(ParameterDef("count", "how many", PT_INT), &msCount);
            table->addParameter(ParameterDef("label", "what to show", PT_STRING), &msLabel);
            made = true;
        }
    }
    // True just for the object whose constructor filled the table; the sharing test reads it.
    bool made = false;
    int count = 0;
    String label;

    // The command holds no state and gets its target as an argument, so one instance serves all
    // widgets. The downcast requires that the target really is a Widget: a dictionary with this
    // handler must not be used to set or get values on another class.
    struct Count : ParamCommand
    {
        String doGet(const StringInterface* t) const override
        {
            return StringConverter::toString(static_cast<const Widget*>(t)->count);
        }
        void doSet(StringInterface* t, const String& v) override
        {
            static_cast<Widget*>(t)->count = StringConverter::parseInt(v);
        }
    };
    struct Label : ParamCommand
    {
        String doGet(const StringInterface* t) const override { return static_cast<const Widget*>(t)->label; }
        void doSet(StringInterface* t, const String& v) override { static_cast<Widget*>(t)->label = v; }
    };
    static Count msCount;
    static Label msLabel;
};
Widget::Count Widget::msCount;
Widget::Label Widget::msLabel;

// Redeclaring the creator as public lets a test call it directly and fill the table by hand,
// without the parameters that Widget adds.
class Bare : public StringInterface
{
public:
    using StringInterface::createParamDictionary;
};

} // namespace

// The rows cover each id from 0 to 14, then the first one past the end, a negative one and a large
// one, which all fall back to the same word.
TEST(ParameterDef, TypeWords)
{
    const struct
    {
        int type;
        const char* word;
    } cases[] = {{0, "bool"},    {1, "float"},   {2, "int"},    {3, "uint"},    {4, "short"},
                 {5, "ushort"},  {6, "long"},    {7, "ulong"},  {8, "string"},  {9, "vec3"},
                 {10, "matrix3"}, {11, "matrix4"}, {12, "quat"}, {13, "color"}, {14, "material"},
                 {15, "unknown"}, {-1, "unknown"}, {1000, "unknown"}};
    for (const auto& c : cases)
        EXPECT_STREQ(ParameterDef("n", "d", ParameterType(c.type)).getParamType(), c.word) << c.type;
}

// Name and type decide equality; the first pair differs in its description alone and still
// matches.
TEST(ParameterDef, EqualityIgnoresDescription)
{
    EXPECT_TRUE(ParameterDef("a", "one", PT_INT) == ParameterDef("a", "two", PT_INT));
    EXPECT_FALSE(ParameterDef("a", "one", PT_INT) == ParameterDef("a", "one", PT_UINT));
    EXPECT_FALSE(ParameterDef("a", "one", PT_INT) == ParameterDef("b", "one", PT_INT));
}

TEST(StringInterface, FirstObjectMakesTheDictionaryLaterOnesShareIt)
{
    Widget first("WidgetShared");
    Widget second("WidgetShared");
    EXPECT_TRUE(first.made);
    EXPECT_FALSE(second.made);
    ASSERT_EQ(second.getParameters().size(), 2u);
    // Comparing addresses proves that both objects read one list, where equal contents could also
    // come from two copies.
    EXPECT_EQ(&first.getParameters(), &second.getParameters());
    EXPECT_EQ(second.getParameters()[0].name, "count");
    EXPECT_EQ(second.getParameters()[1].description, "what to show");
}

// True means that the name was found and its handler ran, not that the text was a valid number:
// "junk" is accepted and reads back as 0, and "12abc" keeps its leading 12.
TEST(StringInterface, SetAndGetRoundTripAsText)
{
    Widget w("WidgetRoundTrip");
    const struct
    {
        const char* name;
        const char* value;
        const char* readBack;
    } cases[] = {
        {"count", "42", "42"},   {"count", "-7", "-7"},        {"count", "junk", "0"},
        {"count", "12abc", "12"}, {"label", "hello world", "hello world"}, {"label", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(w.setParameter(c.name, c.value)) << c.name << "=" << c.value;
        EXPECT_EQ(w.getParameter(c.name), c.readBack) << c.name << "=" << c.value;
    }
}

TEST(StringInterface, UnknownNamesChangeNothing)
{
    Widget w("WidgetUnknown");
    // Starting from 5 makes both a stray write of 9 and a reset to 0 visible.
    w.count = 5;
    EXPECT_FALSE(w.setParameter("Count", "9"));   // names compare exactly
    EXPECT_FALSE(w.setParameter("missing", "9"));
    EXPECT_EQ(w.count, 5);
    EXPECT_EQ(w.getParameter("missing"), "");
}

// Each accessor has to cope with a missing dictionary, and getParameters still returns a list that
// can be queried. This holds while no dictionary is registered for nameless objects in the
// process.
TEST(StringInterface, ObjectWithoutDictionary)
{
    Bare bare;
    EXPECT_FALSE(bare.setParameter("count", "1"));
    EXPECT_EQ(bare.getParameter("count"), "");
    EXPECT_TRUE(bare.getParameters().empty());
    EXPECT_EQ(bare.getParamDictionary(), nullptr);
}

// The copy finds the shared table through the name it took over, and the handler receives the copy
// itself as target, so its own count becomes 3.
TEST(StringInterface, CopiesKeepTheDictionaryName)
{
    Widget w("WidgetCopied");
    Widget copy = w;
    copy.count = 0;
    EXPECT_TRUE(copy.setParameter("count", "3"));
    EXPECT_EQ(copy.count, 3);
}

// The second call differs in description, type and handler, so the checks show that the whole
// first entry survives and no second one is appended.
TEST(ParamDictionary, SecondRegistrationOfANameIsIgnored)
{
    Bare b;
    // A fatal check, because the table is dereferenced below and the count of 1 holds just for a
    // newly made dictionary.
    ASSERT_TRUE(b.createParamDictionary("TwiceRegistered"));
    ParamDictionary* table = b.getParamDictionary();
    table->addParameter(ParameterDef("count", "first", PT_INT), &Widget::msCount);
    table->addParameter(ParameterDef("count", "second", PT_STRING), &Widget::msLabel);
    ASSERT_EQ(table->getParameters().size(), 1u);
    EXPECT_EQ(table->getParameters()[0].description, "first");
    EXPECT_EQ(table->getParameters()[0].paramType, PT_INT);
}

// Such a parameter is still listed, but it can be neither written nor read: the set reports
// failure and the get yields the same as an unknown name.
TEST(ParamDictionary, NullHandlerMakesSetFalse)
{
    Bare b;
    ASSERT_TRUE(b.createParamDictionary("NullHandler"));
    b.getParamDictionary()->addParameter(ParameterDef("x", "", PT_INT), nullptr);
    EXPECT_FALSE(b.setParameter("x", "1"));
    EXPECT_EQ(b.getParameter("x"), "");
    EXPECT_EQ(b.getParameters().size(), 1u);
}

// Two names that differ only in case live side by side. An exact match wins, as "zcase" shows;
// without one, the search that ignores case settles on Zcase. The names one letter too short or
// too long make sure that a common prefix is not enough.
TEST(StringInterface, CaseInsensitiveFallbackAndExactLookups)
{
    Bare upper, lower;
    ASSERT_TRUE(upper.createParamDictionary("Zcase"));
    ASSERT_TRUE(lower.createParamDictionary("zcase"));
    ParamDictionary* upperTable = StringInterface::getParamDictionary("Zcase", true);
    ParamDictionary* lowerTable = StringInterface::getParamDictionary("zcase", true);
    // A null here would make the rows below pass for the wrong reason, since a failed lookup also
    // returns null.
    ASSERT_NE(upperTable, nullptr);
    ASSERT_NE(lowerTable, nullptr);
    EXPECT_NE(upperTable, lowerTable);
    const struct
    {
        const char* name;
        bool exactOnly;
        ParamDictionary* expected;
    } cases[] = {
        {"ZCASE", false, upperTable}, {"zCaSe", false, upperTable}, {"Zcase", false, upperTable},
        {"zcase", false, lowerTable}, {"ZCASE", true, nullptr},     {"zcas", false, nullptr},
        {"zcasee", false, nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StringInterface::getParamDictionary(c.name, c.exactOnly), c.expected)
            << c.name << " exact " << c.exactOnly;
}

// In Latin-1 each of these capitals lies 0x20 below its small letter, for example 0xC4 and 0xE4.
// Folding only A to Z would miss them.
TEST(StringInterface, LatinCapitalsFoldToo)
{
    Bare b;
    ASSERT_TRUE(b.createParamDictionary("gr\xE4\xF6\xFC"));
    EXPECT_EQ(StringInterface::getParamDictionary("GR\xC4\xD6\xDC", false), b.getParamDictionary());
}

// False tells the caller not to register parameters again, yet b is bound to the dictionary all
// the same.
TEST(StringInterface, CreateRecordsTheNameEvenWhenItExists)
{
    Bare a, b;
    EXPECT_TRUE(a.createParamDictionary("Recorded"));
    EXPECT_FALSE(b.createParamDictionary("Recorded"));
    EXPECT_EQ(a.getParamDictionary(), b.getParamDictionary());
}
