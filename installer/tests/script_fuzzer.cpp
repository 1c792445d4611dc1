// Any bytes as an install script, and as a block's output.
#include "commandline.h"
#include "licencelanguages.h"
#include "outputlines.h"
#include "scriptinterpreter.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Works a script through to its end and aborts when a step breaks a promise; abort() is how the
// fuzzer learns of a failure.
void interpret(const std::string& script)
{
    ScriptInterpreter interpreter(script);
    // A takeStep() that used nothing up would loop for ever. A line has at least one byte, so the
    // script's size bounds the count: "\n\n" allows two steps.
    size_t steps = 0;
    while (!interpreter.isUsedUp()) {
        const ScriptStep step = interpreter.takeStep();
        // Written as a negated range so that a NaN, which fails both comparisons, aborts too.
        if (step.kind == ScriptStep::Kind::SetProgress && !(step.fraction >= 0 && step.fraction <= 1))
            abort();
        // Block lines are each joined on with a line feed before them, so a block with any line
        // starts with one.
        if (step.kind == ScriptStep::Kind::RunBlock && (step.text.empty() || step.text[0] != '\n'))
            abort();
        // Every step takes at least one line.
        if (++steps > script.size())
            abort();
    }
}

// Chunks are 1 to 256 bytes long: a first byte of 'a' is 97 and gives 98. The cast keeps bytes
// above 127 from turning negative.
void splitOutput(std::string_view output)
{
    // Cut the output where its first byte says, to vary the chunks.
    const size_t chunk = output.empty() ? 1 : 1 + static_cast<unsigned char>(output[0]);
    OutputLineSplitter splitter;
    std::vector<std::string> lines;
    for (size_t at = 0; at < output.size(); at += chunk)
        splitter.feed(output.substr(at, chunk), lines);
    splitter.finish(lines);
    size_t total = 0;
    for (const std::string& line : lines) {
        if (line.empty() || line.size() > OutputLineSplitter::kMaxLineBytes)
            abort();
        if (line.find_first_of("\r\n") != std::string::npos)
            abort();
        total += line.size();
    }
    // Line ends are replaced one for one by blanks, so the lines together must be as long as the
    // output.
    if (total != output.size())
        abort();
}

// Splits at each blank and keeps empty words: "a  b" gives "a", "" and "b", and empty data gives
// one empty word. The loop runs one past the end to close the last word.
std::vector<std::string> wordsOf(std::string_view data)
{
    std::vector<std::string> words;
    size_t start = 0;
    for (size_t at = 0; at <= data.size(); ++at) {
        if (at == data.size() || data[at] == ' ') {
            words.emplace_back(data.substr(start, at - start));
            start = at + 1;
        }
    }
    return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    interpret(text);
    splitOutput(text);
    const std::vector<std::string> words = wordsOf(text);
    const InstallerOptions options = parseInstallerArguments(words);
    if (options.scriptFiles.size() > words.size())
        abort();
    for (const std::string& name : licenceLanguages(words)) {
        if (!isValidUtf8(name))
            abort();
    }
    return 0;
}
