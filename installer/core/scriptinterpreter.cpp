/*
 * Turns the script text into steps by searching each line for directives, so one takes effect even
 * in mid-line. takeStep reads a line through takeLine and hands a block opening over to
 * collectBlock, which goes on from the same m_position until the block ends. The position only
 * moves forward and m_script is not changed meanwhile, so the line views stay valid while a step
 * is built; the step itself holds copies.
 */
#include "scriptinterpreter.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace {

constexpr std::string_view kTitle = "#title=";
constexpr std::string_view kText = "#text=";
constexpr std::string_view kProgress = "#progress=";
constexpr std::string_view kBlockStart = "#script_start";
constexpr std::string_view kBlockStartNowait = "#script_start_nowait";
constexpr std::string_view kBlockStartBlocking = "#script_start_blocking";
constexpr std::string_view kBlockEnd = "#script_end";
constexpr std::string_view kExit = "#Setupgauge_Exit";

bool contains(std::string_view line, std::string_view directive)
{
    return line.find(directive) != std::string_view::npos;
}

// The rest of the line after the directive, wherever the directive stands in it.
std::optional<std::string_view> valueOf(std::string_view line, std::string_view directive)
{
    const size_t at = line.find(directive);
    if (at == std::string_view::npos)
        return std::nullopt;
    // An empty value is still a value: "#title=" yields an empty view rather than nullopt, so it
    // becomes a SetTitle step with empty text.
    return line.substr(at + directive.size());
}

ScriptStep stepWithText(ScriptStep::Kind kind, std::string_view text)
{
    ScriptStep step;
    step.kind = kind;
    step.text = std::string(text);
    return step;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

ScriptInterpreter::ScriptInterpreter(std::string script) : m_script(std::move(script)) {}

bool ScriptInterpreter::takeLine(std::string_view& line)
{
    if (isUsedUp())
        return false;
    const std::string_view rest = std::string_view(m_script).substr(m_position);
    const size_t lineFeed = rest.find('\n');
    // With no line feed left, lineFeed is npos and substr takes all that remains. "a\nb" gives "a"
    // with the position at 2, then "b" with it at 3, the end.
    line = rest.substr(0, lineFeed);
    m_position = lineFeed == std::string_view::npos ? m_script.size() : m_position + lineFeed + 1;
    return true;
}

ScriptStep ScriptInterpreter::takeStep()
{
    std::string_view line;
    if (!takeLine(line) || line.empty())
        return {};
    // The first directive of this order wins, wherever it stands in the line.
    if (const auto title = valueOf(line, kTitle))
        return stepWithText(ScriptStep::Kind::SetTitle, *title);
    if (const auto text = valueOf(line, kText))
        return stepWithText(ScriptStep::Kind::SetText, *text);
    if (const auto progress = valueOf(line, kProgress)) {
        ScriptStep step;
        step.kind = ScriptStep::Kind::SetProgress;
        step.fraction = progressFraction(*progress);
        return step;
    }
    // Both longer words begin with this one, so a single test catches all three openings; the
    // reading runner is what remains when neither longer word is found.
    if (contains(line, kBlockStart)) {
        if (contains(line, kBlockStartBlocking))
            return collectBlock(BlockRunner::Blocking);
        return collectBlock(contains(line, kBlockStartNowait) ? BlockRunner::Nowait : BlockRunner::Reading);
    }
    if (contains(line, kExit))
        return stepWithText(ScriptStep::Kind::Exit, {});
    return {};
}

ScriptStep ScriptInterpreter::collectBlock(BlockRunner runner)
{
    // Each line goes in after a line feed; empty lines are left out; a missing
    // end line lets the block take the rest of the script.
    std::string block;
    std::string_view line;
    // Directives inside a block are not acted on, except for the end word: the lines "a", "", "b"
    // and "#script_end" make the text "\na\nb".
    while (takeLine(line)) {
        if (line.empty())
            continue;
        if (contains(line, kBlockEnd))
            break;
        block += '\n';
        block += line;
    }
    if (block.empty())
        return {};
    ScriptStep step = stepWithText(ScriptStep::Kind::RunBlock, block);
    step.runner = runner;
    return step;
}

double progressFraction(std::string_view value)
{
    // Like strtod in the C locale, but decimal only (no hex, "inf" or "nan").
    size_t at = 0;
    while (at < value.size() && isBlank(value[at]))
        ++at;
    const bool negative = at < value.size() && value[at] == '-';
    if (at < value.size() && (value[at] == '+' || value[at] == '-'))
        ++at;
    const std::string_view number = value.substr(at);
    // The sign is taken off beforehand because from_chars accepts no leading plus. Asking for a
    // digit, or a point and a digit, also turns away a second sign, so "--5" gives 0.
    const bool startsWithDigit =
        !number.empty() && (isDigit(number[0]) || (number[0] == '.' && number.size() > 1 && isDigit(number[1])));
    if (!startsWithDigit)
        return 0;

    double magnitude = 0;
    const auto [end, error] =
        std::from_chars(number.data(), number.data() + number.size(), magnitude, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // Too small or too large for a double: the exponent's sign tells which.
        const std::string_view digits(number.data(), static_cast<size_t>(end - number.data()));
        const bool tiny = contains(digits, "e-") || contains(digits, "E-");
        magnitude = tiny ? 0.0 : 1.0;
    }
    // The value is a fraction, not a percentage: "0.5" stays 0.5, while "50" becomes 1.0 and
    // "-0.3" becomes 0.0.
    return std::clamp(negative ? -magnitude : magnitude, 0.0, 1.0);
}
