// The interpreter core: each script is worked through to its end, and every
// step is written out as text so that a table can hold the whole run.
#include "scriptinterpreter.h"

#include "casename.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Turns a step into one string, such as "title[My Product]", so that kind and value are compared
// together and a failed case prints readably. A new kind needs a branch here, or it shows as "?".
std::string describe(const ScriptStep& step)
{
    switch (step.kind) {
    case ScriptStep::Kind::Nothing:
        return "-";
    case ScriptStep::Kind::SetTitle:
        return "title[" + step.text + "]";
    case ScriptStep::Kind::SetText:
        return "text[" + step.text + "]";
    case ScriptStep::Kind::SetProgress: {
        // A stream prints the fraction in its short form, so 0.25 gives "0.25" and 1 gives "1",
        // which is how the tables spell them; std::to_string would pad with zeros.
        std::ostringstream out;
        out << "progress[" << step.fraction << "]";
        return out.str();
    }
    case ScriptStep::Kind::RunBlock: {
        // Any runner other than Reading and Nowait is written as "blocking".
        const char* runner = step.runner == BlockRunner::Reading  ? "reading"
                             : step.runner == BlockRunner::Nowait ? "nowait"
                                                                  : "blocking";
        return std::string(runner) + "[" + step.text + "]";
    }
    case ScriptStep::Kind::Exit:
        return "exit";
    }
    return "?";
}

// Every step until the script is used up.
std::vector<std::string> run(const std::string& script)
{
    ScriptInterpreter interpreter(script);
    std::vector<std::string> steps;
    while (!interpreter.isUsedUp())
        steps.push_back(describe(interpreter.takeStep()));
    // Asks once more after the end: takeStep() must stay callable on a used-up script and return
    // Nothing, which makes the last entry "end:-".
    steps.push_back("end:" + describe(interpreter.takeStep()));
    return steps;
}

struct ScriptCase
{
    const char* name;
    std::string script;
    std::vector<std::string> steps;  // the last is the step after the end
};

// The three tables below all use this one fixture, so each of their rows goes through the same
// test body.
class ScriptInterpreterTable : public testing::TestWithParam<ScriptCase>
{
};

TEST_P(ScriptInterpreterTable, WorksThroughTheScript)
{
    EXPECT_EQ(run(GetParam().script), GetParam().steps);
}

const std::string kEnd = "end:-";

// Outside a block each line gives exactly one step, even if it holds nothing of use. A directive
// is found anywhere in its line and its value runs up to the line feed, carriage return included.
// Only one directive per line counts, title before text before progress: "#text=a #title=b" gives
// just the title. Exit is a step like the others here; the interpreter still hands out the title
// after it, so stopping is up to the caller.
INSTANTIATE_TEST_SUITE_P(
    Directives, ScriptInterpreterTable,
    testing::Values(ScriptCase{"title", "#title=My Product\n", {"title[My Product]", kEnd}},
                    ScriptCase{"text", "#text=Copying files\n", {"text[Copying files]", kEnd}},
                    ScriptCase{"progress", "#progress=0.25\n", {"progress[0.25]", kEnd}},
                    ScriptCase{"exit", "#Setupgauge_Exit\n#title=never\n", {"exit", "title[never]", kEnd}},
                    ScriptCase{"directive after other text", "echo x #title=Late\n", {"title[Late]", kEnd}},
                    ScriptCase{"title wins over text in one line", "#text=a #title=b\n", {"title[b]", kEnd}},
                    ScriptCase{"text wins over progress", "#progress=0.5 #text=t\n", {"text[t]", kEnd}},
                    ScriptCase{"value keeps a carriage return", "#title=Win\r\n", {"title[Win\r]", kEnd}},
                    ScriptCase{"empty value", "#text=\n", {"text[]", kEnd}},
                    ScriptCase{"value holds a second directive", "#title=a#title=b\n", {"title[a#title=b]", kEnd}},
                    ScriptCase{"plain line is ignored", "echo hello\n", {"-", kEnd}},
                    ScriptCase{"misspelt directive is ignored", "#Title=x\n#setupgauge_exit\n", {"-", "-", kEnd}},
                    ScriptCase{"block end alone is ignored", "#script_end\n", {"-", kEnd}},
                    ScriptCase{"empty lines", "\n\n#title=t\n", {"-", "-", "title[t]", kEnd}}),
    CaseNameOf());

// A whole block is one step, from its start line to its end line. Each kept line is added with a
// line feed before it, so "echo a" and "echo b" give "\necho a\necho b" with none at the end.
// Empty lines are dropped, and a block left with no lines gives Nothing instead of a run. The end
// line goes as a whole: in "fi #script_end here" the "fi" is lost too, and the "b" after it is a
// plain line again.
INSTANTIATE_TEST_SUITE_P(
    Blocks, ScriptInterpreterTable,
    testing::Values(
        ScriptCase{
            "reading block", "#script_start\necho a\necho b\n#script_end\n", {"reading[\necho a\necho b]", kEnd}},
        ScriptCase{"nowait block", "#script_start_nowait\necho a\n#script_end\n", {"nowait[\necho a]", kEnd}},
        ScriptCase{"blocking block", "#script_start_blocking\necho a\n#script_end\n", {"blocking[\necho a]", kEnd}},
        ScriptCase{"blocking wins over nowait",
                   "#script_start_nowait #script_start_blocking\nx\n#script_end\n",
                   {"blocking[\nx]", kEnd}},
        ScriptCase{"empty lines are left out",
                   "#script_start\n\necho a\n\necho b\n#script_end\n",
                   {"reading[\necho a\necho b]", kEnd}},
        ScriptCase{"directives inside a block are shell lines",
                   "#script_start\n#title=x\n#Setupgauge_Exit\n#script_end\n",
                   {"reading[\n#title=x\n#Setupgauge_Exit]", kEnd}},
        ScriptCase{
            "end line with more text", "#script_start\na\nfi #script_end here\nb\n", {"reading[\na]", "-", kEnd}},
        ScriptCase{"missing end takes the rest", "#script_start\na\nb\n", {"reading[\na\nb]", kEnd}},
        ScriptCase{
            "block without lines runs nothing", "#script_start\n\n#script_end\n#title=t\n", {"-", "title[t]", kEnd}},
        ScriptCase{"start at the very end", "#script_start\n", {"-", kEnd}},
        ScriptCase{"carriage returns stay in block lines",
                   "#script_start\necho a\r\n#script_end\r\n",
                   {"reading[\necho a\r]", kEnd}},
        ScriptCase{"steps around a block",
                   "#title=T\n#script_start\nx\n#script_end\n#progress=1\n",
                   {"title[T]", "reading[\nx]", "progress[1]", kEnd}}),
    CaseNameOf());

// The last line counts with or without a line feed, even when it is a single byte or the end of a
// block. An empty script has no line and so no step, while a lone line feed is one empty line and
// gives one Nothing.
INSTANTIATE_TEST_SUITE_P(
    LastLine, ScriptInterpreterTable,
    testing::Values(
        ScriptCase{"last line without line feed", "#title=a\n#text=b", {"title[a]", "text[b]", kEnd}},
        ScriptCase{"one byte last line", "#title=a\nx", {"title[a]", "-", kEnd}},
        ScriptCase{"block closed by an unterminated end line", "#script_start\nx\n#script_end", {"reading[\nx]", kEnd}},
        ScriptCase{"block taking an unterminated last line", "#script_start\nx", {"reading[\nx]", kEnd}},
        ScriptCase{"empty script", "", {kEnd}}, ScriptCase{"lone line feed", "\n", {"-", kEnd}}),
    CaseNameOf());

struct FractionCase
{
    const char* name;
    const char* value;
    double fraction;
};

class ProgressFractionTable : public testing::TestWithParam<FractionCase>
{
};

TEST_P(ProgressFractionTable, ReadsTheLeadingNumber)
{
    // Compares with a tolerance of a few units in the last place, as a value such as 0.3 has no
    // exact double.
    EXPECT_DOUBLE_EQ(progressFraction(GetParam().value), GetParam().fraction);
}

// The number at the start is read and the rest ignored, so "0.6 done\r" gives 0.6 and "0,5" stops
// at the comma with 0. The result is held within 0 and 1: 1.5 and 1e999 give 1, -0.5 gives 0. Text
// without a number gives 0 as well. "inf", "nan" and hex are listed because strtod() would accept
// them; it would read "0x1p-1" as 0.5, where 0 is wanted here.
INSTANTIATE_TEST_SUITE_P(
    Values, ProgressFractionTable,
    testing::Values(FractionCase{"half", "0.5", 0.5}, FractionCase{"zero", "0", 0}, FractionCase{"one", "1", 1},
                    FractionCase{"no leading zero", ".75", 0.75}, FractionCase{"trailing point", "1.", 1},
                    FractionCase{"leading blanks", "  0.3", 0.3}, FractionCase{"plus sign", "+0.4", 0.4},
                    FractionCase{"exponent", "25e-2", 0.25}, FractionCase{"text after the number", "0.6 done\r", 0.6},
                    FractionCase{"comma stops the number", "0,5", 0}, FractionCase{"no number", "half", 0},
                    FractionCase{"empty", "", 0}, FractionCase{"point alone", ".", 0},
                    FractionCase{"sign alone", "-", 0}, FractionCase{"above one is full", "1.5", 1},
                    FractionCase{"negative is empty", "-0.5", 0}, FractionCase{"infinity is no number", "inf", 0},
                    FractionCase{"nan is no number", "nan", 0}, FractionCase{"hex is read up to the x", "0x1p-1", 0},
                    FractionCase{"huge", "1e999", 1}, FractionCase{"tiny", "1e-999", 0},
                    FractionCase{"exponent without digits", "0.5e", 0.5}),
    CaseNameOf());

}  // namespace
