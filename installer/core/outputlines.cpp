/*
 * Cuts bytes that arrive in pieces of any size into lines, keeping an unfinished line between
 * calls to feed. Emitting only advances m_start; the used bytes are erased together at the next
 * feed, and finish leaves the splitter empty for reuse.
 */
#include "outputlines.h"

#include <algorithm>

void OutputLineSplitter::feed(std::string_view bytes, std::vector<std::string>& lines)
{
    // Drop what was emitted before growing, so the buffer stays one line long.
    m_pending.erase(0, m_start);
    m_start = 0;
    m_pending.append(bytes);
    for (;;) {
        const size_t available = m_pending.size() - m_start;
        const size_t window = std::min(available, kMaxLineBytes);
        const size_t lineFeed = m_pending.find('\n', m_start);
        // A line feed at offset 1022 closes a line of 1023 bytes; at offset 1023 the full line
        // goes out first and the line feed follows as a line of one blank.
        if (lineFeed != std::string::npos && lineFeed - m_start < window)
            emit(lineFeed - m_start + 1, lines);
        else if (available >= kMaxLineBytes)
            emit(kMaxLineBytes, lines);
        else
            return;
    }
}

void OutputLineSplitter::finish(std::vector<std::string>& lines)
{
    if (m_start < m_pending.size())
        emit(m_pending.size() - m_start, lines);
    m_pending.clear();
    m_start = 0;
}

void OutputLineSplitter::emit(size_t length, std::vector<std::string>& lines)
{
    std::string line = m_pending.substr(m_start, length);
    std::replace(line.begin(), line.end(), '\n', ' ');
    std::replace(line.begin(), line.end(), '\r', ' ');
    lines.push_back(std::move(line));
    m_start += length;
}
