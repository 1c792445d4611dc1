#pragma once

#include <string>
#include <string_view>

// How a block of shell lines is run.
enum class BlockRunner
{
    Reading,   // output read line by line into the window
    Nowait,    // output discarded; the installer waits for the block's end
    Blocking,  // output to the installer's own standard output; it waits for the end
};

// One thing the install script asks for.
struct ScriptStep
{
    enum class Kind
    {
        Nothing,
        SetTitle,
        SetText,
        SetProgress,
        RunBlock,
        Exit
    };
    Kind kind = Kind::Nothing;
    std::string text;                           // title, bar text, or block text
    double fraction = 0;                        // SetProgress: 0.0 empty to 1.0 full
    BlockRunner runner = BlockRunner::Reading;  // RunBlock
};

// The install script's directives, one line at a time: script text in, steps out.
// Knows nothing of windows or processes.
class ScriptInterpreter
{
public:
    explicit ScriptInterpreter(std::string script);

    // Takes the next line (and, when it opens a block, the lines of the block)
    // and says what it asks for. Nothing when the script is used up.
    ScriptStep takeStep();

    bool isUsedUp() const { return m_position >= m_script.size(); }

private:
    // The next line without its line feed; a last line needs none.
    bool takeLine(std::string_view& line);
    ScriptStep collectBlock(BlockRunner runner);

    std::string m_script;
    size_t m_position = 0;
};

// The leading decimal number of `value`, whatever the locale, kept within
// 0.0 to 1.0; 0 when there is none.
double progressFraction(std::string_view value);
