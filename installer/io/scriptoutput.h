#pragma once

#include <string>
#include <vector>

// Prints a block's output lines to standard output, each followed by a line feed.
void printOutputLines(const std::vector<std::string>& lines);

// Silent mode: the whole script goes to bash as one block, directive lines
// included (bash takes them for comments); its output is printed line by line
// until it ends. False when the shell could not be started.
bool runScriptSilently(const std::string& script);
