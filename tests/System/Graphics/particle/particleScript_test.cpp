// ".particle" scripts: reading (odd and hostile texts included), writing with
// its exact layout, reading back what was written, and rebinding live systems
// after the files changed.
#include "particleSystemMgr.h"

#include "kelException.h"
#include "logManager.h"
#include "particleTestTypes.h"
#include "savingDestinations.h"
#include "scratchFolder.h"

#include <gtest/gtest.h>


#include <filesystem>
#include <fstream>
#include <sstream>

using namespace Kel;
using namespace particleTest;

namespace {

namespace fs = std::filesystem;

// Gives each test an empty folder, a recorded log and a manager that knows one emitter type,
// "Point", and one affector type, "Force". The types have to be registered before a script is
// parsed, since an unregistered one makes parseScript throw.
class ParticleScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        logLines().clear();
        LogManager::defaultLogLevel = 2;
        folder = kelTest::scratchFolder("kelParticleScript");
        // Clears what an interrupted run may have left behind; stale scripts would be picked up by
        // the directory tests.
        fs::remove_all(folder);
        fs::create_directories(folder);
        mLogs.createLog("particles", true, false, false);
        mLogs.setDefaultCallback(recordLog);
        mManager.addEmitterFactory(&mPoint);
        mManager.addAffectorFactory(&mForce);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Binary mode keeps line ends and zero bytes as given. The stream is a temporary that closes
    // at the end of its statement, so the file is complete before its path is returned.
    String write(const std::string& name, const std::string& text) const
    {
        std::ofstream(folder / name, std::ios::binary) << text;
        return (folder / name).string().c_str();
    }
    // Binary here as well, so that the layout test compares the bytes on disk. A file that cannot
    // be opened reads as an empty string.
    static std::string read(const String& path)
    {
        std::ifstream in(path.c_str(), std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    // Ends with a slash, so callers can append a file name directly.
    String dir() const { return (folder.string() + "/").c_str(); }

    fs::path folder;
    LogManager mLogs;
    // The factories and the log are declared before the manager. Members are destroyed in reverse
    // order, so both outlive the manager that was given pointers to the factories.
    TestEmitterFactory mPoint{"Point"};
    TestAffectorFactory mForce{"Force"};
    ParticleSystemMgr mManager;
};

TEST_F(ParticleScriptTest, ReadsTemplatesAndLogsWhatItCannotUse)
{
    // Malformed lines are logged and skipped, and the rest of the template is kept. In quotes,
    // "emitter" is a parameter line and no keyword, whereas a quoted "Point" still names the type.
    // The noise entry passes its length because the text starts with a zero byte, which would
    // otherwise end it at once.
    const struct
    {
        const char* name;
        std::string script;
        const char* logLine;   // expected in the log, or null
        unsigned quota;        // of template "t", when it exists
        unsigned short emitters;
    } cases[] = {
        {"version only", "version 1\n", nullptr, 0, 0},
        {"plain", "particlesystem t\n{\n  \"quota 10\"\n  emitter Point\n  {\n    \"emission_rate 3\"\n  }\n}\n",
         "registering particleTemplate: 't'\n", 10, 1},
        {"leading blank in quotes", "particlesystem t { \" quota 10\" }", "Missing Parameter in line: ' quota 10' in t\n",
         0, 0},
        {"name without value", "particlesystem t { \"quota\" }", "Missing Parameter in line: 'quota' in t\n", 0, 0},
        {"unknown system parameter", "particlesystem t { \"heat 3\" }",
         "Bad particle system attribute line: 'heat 3' in t\n", 0, 0},
        {"bad emitter line", "particlesystem t { emitter Point { \"nonsense 1\" } }",
         "Bad particle emitter attribute line: '\"nonsense 1\"' for emitter Point\n", 0, 1},
        {"bad affector line", "particlesystem t { affector Force { \"nonsense 1\" } }",
         "Bad particle affector attribute line: '\"nonsense 1\"' for affector Force\n", 0, 0},
        {"comments and a quoted keyword",
         "version 1 particlesystem /* c */ \"t\" // x\n{ // y\n \"quota 5\" \"emitter\" emitter \"Point\" { /* z */ } }",
         "Missing Parameter in line: 'emitter' in t\n", 5, 1},
        {"no closing brace", "particlesystem t { \"quota 7\" emitter Point { \"size", nullptr, 7, 1},
        {"no opening brace", "particlesystem t \"quota 7\"", nullptr, 0, 0},
        {"lone keyword", "particlesystem", nullptr, 0, 0},
        {"binary noise", std::string("\0\xff{}}\"\x01particlesystem", 22), nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        logLines().clear();
        // All cases define "t" in the same file, so the old template has to go first; a case that
        // creates none would otherwise be judged by its predecessor's.
        mManager.destroyTemplate("t");
        const String path = write("case.particle", c.script);
        EXPECT_TRUE(mManager.parseScript(path)) << c.name;
        if (c.logLine) {
            EXPECT_TRUE(logged(c.logLine)) << c.name;
        }
        if (ParticleSystem* t = mManager.getTemplate("t")) {
            EXPECT_EQ(t->getParticleQuota(), c.quota) << c.name;
            EXPECT_EQ(t->getNumEmitters(), c.emitters) << c.name;
            EXPECT_EQ(t->getTemplateName(), "t") << c.name;
            EXPECT_EQ(mManager.getTemplateFiles().at("t"), path) << c.name;
        } else {
            // A missing template is accepted just for rows that expect zeros. Those rows do not
            // tell whether an empty template was created.
            EXPECT_EQ(c.quota + c.emitters, 0u) << c.name << ": no template";
        }
    }
    // The same path was parsed every time, so parsing adds an entry per call without looking for
    // duplicates.
    EXPECT_EQ(mManager.getScriptList().size(), std::size(cases));
}

TEST_F(ParticleScriptTest, UnreadableFileIsListedAndUnknownTypesThrowKeepingWhatWasRead)
{
    const String missing = dir() + "missing.particle";
    EXPECT_FALSE(mManager.parseScript(missing));
    EXPECT_EQ(mManager.getScriptList(), (std::vector<String>{missing}));

    const String path = write("unknown.particle", "particlesystem t { \"quota 4\" emitter Point { } emitter Laser { } }");
    try {
        mManager.parseScript(path);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.getNumber(), 4);
    }
    // The exception does not roll anything back: the quota and the first emitter, read before the
    // unknown type, stay in the template. A caller that catches it has to reckon with a partly
    // read one.
    ASSERT_NE(mManager.getTemplate("t"), nullptr);
    EXPECT_EQ(mManager.getTemplate("t")->getParticleQuota(), 4u);
    EXPECT_EQ(mManager.getTemplate("t")->getNumEmitters(), 1);
}

TEST_F(ParticleScriptTest, LaterFileOfATemplateWinsAndDirectoriesAreListed)
{
    EXPECT_FALSE(mManager.parseScriptDirectory(dir())) << "no scripts";
    write("a.particle", "particlesystem t { \"quota 1\" }");
    write("b.particle", "particlesystem t { \"quota 2\" } particlesystem u { }");
    write("notes.txt", "particlesystem v { }");
    EXPECT_TRUE(mManager.parseScriptDirectory(dir()));
    // Both files define "t", and the value from b.particle, the later name, replaces the first.
    // The file recorded for the template changes with it, which decides what a later rebind
    // reloads.
    EXPECT_EQ(mManager.getTemplate("t")->getParticleQuota(), 2u);
    EXPECT_NE(mManager.getTemplateFiles().at("t").find("b.particle"), String::npos);
    EXPECT_EQ(mManager.getTemplate("v"), nullptr);
    EXPECT_EQ(mManager.getScriptList().size(), 2u);
}

TEST_F(ParticleScriptTest, WrittenTextHasItsExactLayout)
{
    const String empty = dir() + "empty.particle";
    EXPECT_TRUE(mManager.saveScript(empty));
    EXPECT_EQ(read(empty), "version 1\n");

    ParticleSystem* t = mManager.createTemplate("t");
    t->setParticleQuota(3);
    t->addAffector("Force")->setParameter("force", "1 2 3");
    const String path = dir() + "all.particle";
    EXPECT_TRUE(mManager.saveScript(path));
    // System parameters have two blanks between name and value. Those of emitters and affectors
    // are padded so that the value starts after 21 characters: "onemitter" has 9 letters and 12
    // blanks, "force" 5 and 16. Parameters follow the order of their dictionary, the base ones
    // first.
    EXPECT_EQ(read(path), "version 1\n"
                          "\n"
                          "particlesystem \"t\"\n"
                          "{\n"
                          "  \"quota  3\"\n"
                          "  \"bound  true\"\n"
                          "  \"bound_expo  0\"\n"
                          "  \"ignorerotation  false\"\n"
                          "  \"soft  false\"\n"
                          "\n"
                          "  affector Force\n"
                          "  {\n"
                          "    \"onemitter            255\"\n"
                          "    \"force                1 2 3\"\n"
                          "\n"
                          "  }\n"
                          "\n"
                          "}\n");

    t->addEmitter("Point")->setParameter("angle", "45");
    EXPECT_TRUE(mManager.saveScript(path));
    EXPECT_NE(read(path).find("  emitter Point\n  {\n    \"size                 1\"\n"), std::string::npos);
    EXPECT_NE(read(path).find("\n    \"angle                45\"\n"), std::string::npos);
    EXPECT_NE(read(path).find("\n    \"emit_and_disable     false\"\n"), std::string::npos);
    EXPECT_FALSE(mManager.saveScript(dir() + "no/such/folder/x.particle"));
}

TEST_F(ParticleScriptTest, SavingDestinations)
{
    mManager.createTemplate("saved")->addAffector("Force");
    kelTest::expectSavingDestinations([&](const std::string& path) { return mManager.saveScript(path.c_str()); },
                                      "all.particle");
    // The directory writer names the file after the template.
    kelTest::expectSavingDestinations(
        [&](const std::string& path) {
            // The directory writer takes a folder, so the file part of the path is dropped and
            // must match the template's name. The flag is false because "saved" is not marked as
            // modified and would be left out otherwise.
            const fs::path file(path);
            return mManager.saveScriptDirectory((file.parent_path().string() + "/").c_str(), false);
        },
        "saved.particle", false);
}

TEST_F(ParticleScriptTest, WrittenScriptReadsBackToTheSameTemplate)
{
    ParticleSystem* t = mManager.createTemplate("round");
    t->setParameter("quota", "12");
    t->setParameter("bound", "false");
    ParticleEmitter* e = t->addEmitter("Point");
    for (const char* line : {"direction 0 1 0", "material smoke/puff", "angle 30", "emission_rate 2.5", "intense true"})
        e->setParameter(String(line).substr(0, String(line).find(' ')), String(line).substr(String(line).find(' ') + 1));
    t->addEmitter("Point");
    t->addAffector("Force")->setParameter("onemitter", "1");
    const String path = dir() + "round.particle";
    mManager.saveScript(path);

    ParticleSystemMgr other;   // the singleton while it lives
    // Both managers use the same factory objects, which the fixture owns and which outlive them
    // both.
    other.addEmitterFactory(&mPoint);
    other.addAffectorFactory(&mForce);
    EXPECT_TRUE(other.parseScript(path));
    ParticleSystem* back = other.getTemplate("round");
    ASSERT_NE(back, nullptr);
    // The check for an empty list keeps the loop from passing without comparing anything. A failed
    // ASSERT in here leaves the lambda, not the test.
    const auto sameParameters = [](const StringInterface& a, const StringInterface& b, const char* what) {
        ASSERT_FALSE(a.getParameters().empty()) << what;
        for (const ParameterDef& parameter : a.getParameters())
            EXPECT_EQ(a.getParameter(parameter.name), b.getParameter(parameter.name)) << what << " " << parameter.name;
    };
    sameParameters(*t, *back, "system");
    ASSERT_EQ(back->getNumEmitters(), 2);
    ASSERT_EQ(back->getNumAffectors(), 1);
    sameParameters(*t->getEmitter(0), *back->getEmitter(0), "emitter 0");
    sameParameters(*t->getEmitter(1), *back->getEmitter(1), "emitter 1");
    sameParameters(*t->getAffector(0), *back->getAffector(0), "affector");
    EXPECT_EQ(back->getEmitter(0)->getMaterialName(), "smoke/puff");
}

TEST_F(ParticleScriptTest, DirectorySavingWritesFlaggedTemplatesUnderTheirNames)
{
    mManager.createTemplate("calm");
    mManager.createTemplate("edited")->setEditorScriptModified(true);
    // A name with a path in it must not lead out of the folder. The template is passed over: no
    // file appears beside the folder, nothing is listed for it, and the call still returns true.
    mManager.createTemplate("../escape")->setEditorScriptModified(true);
    EXPECT_TRUE(mManager.saveScriptDirectory(dir(), true));
    EXPECT_FALSE(fs::exists(folder / "calm.particle"));
    EXPECT_TRUE(fs::exists(folder / "edited.particle"));
    EXPECT_FALSE(fs::exists(folder.parent_path() / "escape.particle")) << "a name is no path";
    EXPECT_TRUE(mManager.saveScriptDirectory(dir(), false));
    EXPECT_TRUE(fs::exists(folder / "calm.particle"));
    // Files are listed in the order they were first written. The second call adds "calm" and does
    // not list "edited" again, unlike repeated parsing, which lists a path every time.
    EXPECT_EQ(mManager.getScriptList(), (std::vector<String>{dir() + "edited.particle", dir() + "calm.particle"}));
    // Saving leaves the mark set, so a later save of flagged templates writes this one again.
    EXPECT_TRUE(mManager.getTemplate("edited")->isEditorScriptModified());
}

TEST_F(ParticleScriptTest, RebindCopiesTheReloadedTemplatesIntoLiveSystems)
{
    const String fire = write("fire.particle", "particlesystem fire { \"quota 5\" emitter Point { } }");
    const String ice = write("ice.particle", "particlesystem ice { \"quota 6\" }");
    mManager.parseScript(fire);
    mManager.parseScript(ice);
    mManager.createTemplate("inline")->setParticleQuota(2);
    ParticleSystem* torch = mManager.createSystem("torch", "fire");
    ParticleSystem* cube = mManager.createSystem("cube", "ice");
    ParticleSystem* made = mManager.createSystem("made", "inline");
    // The live system keeps its quota of 2, because createSystem copied the template. The new
    // value reaches it with the rebind further down.
    mManager.getTemplate("inline")->setParticleQuota(9);

    write("fire.particle", "particlesystem fire { \"quota 50\" emitter Point { } emitter Point { } }");
    write("ice.particle", "particlesystem ice { \"quota 60\" }");
    // Reloads just the file recorded for this template. The ice file has changed on disk too, but
    // cube still shows 6, the quota from its first load.
    mManager.rebind("fire");
    EXPECT_EQ(torch->getName(), "torch");
    EXPECT_EQ(torch->getParticleQuota(), 50u);
    EXPECT_EQ(torch->getNumEmitters(), 2);
    EXPECT_EQ(cube->getParticleQuota(), 6u) << "another template's systems are left alone";
    mManager.rebind("inline");
    EXPECT_EQ(made->getParticleQuota(), 9u) << "no file, the current template is copied anew";

    fs::remove(folder / "ice.particle");
    mLogs.setLogDetail(3);   // the verbose lines
    // This call covers all templates and rebuilds them from their files. "ice" is lost with its
    // file, and "inline" because it never had one. Systems whose template is gone keep their last
    // state, so cube stays at 6, while torch is copied again from the reloaded "fire".
    mManager.rebind("");
    EXPECT_TRUE(logged("- name='cube' (template='ice') unknown\n"));
    EXPECT_TRUE(logged("- name='torch' (template='fire')\n"));
    EXPECT_EQ(mManager.getTemplate("ice"), nullptr);
    EXPECT_EQ(mManager.getTemplate("inline"), nullptr);
    EXPECT_EQ(cube->getParticleQuota(), 6u) << "unknown now: untouched";
    EXPECT_EQ(torch->getParticleQuota(), 50u);
    EXPECT_EQ(mManager.getScriptList().size(), 2u) << "reloading lists nothing new";
    // The systems belong to this manager, so they are handed back while it still exists.
    for (ParticleSystem* system : {torch, cube, made})
        mManager.destroySystem(system);
}

} // namespace
