// --help and --version, answered before a program starts anything.
#include "battle/data/programInfo.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "vxmVersion.h"

using namespace vxm;

namespace {

// Program name, usage line, description and option text, which the help answer prints in that
// order.
const ProgramInfo info{"VXMTest", "VXMTest [-x]", "Tests the answers.", "  -x                  a switch\n"};

std::optional<int> answer(std::vector<const char*> args, std::ostream& out)
{
    // The program name goes in as argv[0], so each case lists only the real arguments.
    args.insert(args.begin(), "VXMTest");
    return answerInfoSwitches(int(args.size()), args.data(), info, out);
}

} // namespace

TEST(ProgramInfo, AnswersHelpAndVersionAnywhereOnTheLine)
{
    struct Case {
        std::vector<const char*> args;
        bool help;
    };
    // Whichever of --help and --version comes first on the line decides the answer, and every
    // answer returns 0.
    const Case cases[] = {
        {{"--help"}, true},
        {{"-map", "a.vxt", "--help"}, true},
        {{"--version"}, false},
        {{"--version", "--help"}, false}, // the first wins
        {{"--help", "--version"}, true},
    };
    for (const Case& c : cases) {
        std::ostringstream out;
        EXPECT_EQ(answer(c.args, out), 0);
        if (c.help) {
            // rfind with position 0 only checks the start of the output: the usage line, the
            // description, a blank line, then the option text.
            EXPECT_EQ(out.str().rfind("Usage: VXMTest [-x]\nTests the answers.\n\n  -x ", 0), 0u) << out.str();
            EXPECT_NE(out.str().find("--version"), std::string::npos);
        } else {
            EXPECT_EQ(out.str(), std::string("VXMTest (Vexmoor) ") + suiteVersion + "\n");
        }
    }
}

TEST(ProgramInfo, OtherArgumentsAreLeftToTheProgram)
{
    // Only the exact spellings count. A single dash, another case or a longer word all return
    // nullopt and print nothing.
    for (std::vector<const char*> args : {std::vector<const char*>{}, {"-help"}, {"--HELP"}, {"--helpme"},
                                          {"-version"}, {"-map", "--width"}}) {
        std::ostringstream out;
        EXPECT_EQ(answer(args, out), std::nullopt);
        EXPECT_TRUE(out.str().empty());
    }
}

TEST(ProgramInfo, AnAnswerThatCannotBeWrittenFails)
{
    std::ostringstream out;
    // With badbit set every write fails, so the answer returns 1 instead of 0.
    out.setstate(std::ios::badbit);
    EXPECT_EQ(answer({"--version"}, out), 1);
}
