// plavec-lab debug: a program run under the user's hand, one command a line.
// At a terminal the lines are read with line editing and history (libedit);
// from a pipe or a file they are read plainly, without a prompt, so a session
// can be scripted.
#include <editline/readline.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "lab/analysis/DebugSession.h"
#include "lab/commands.h"
#include "lab/common/labSupport.h"

namespace {

// The next command line, without its line end; false at the end of input.
bool readCommand(bool terminal, std::string& line) {
  if (terminal) {
    char* text = readline("(plavec) ");
    if (text == nullptr) {
      std::fputc('\n', stdout);
      return false;
    }
    line = text;
    std::free(text);
    if (line.find_first_not_of(" \t") != std::string::npos) add_history(line.c_str());
    return true;
  }
  line.clear();
  int c;
  while ((c = std::getchar()) != EOF && c != '\n') line += static_cast<char>(c);
  return c != EOF || !line.empty();
}

}  // namespace

int debugCommand(const DebugOptions& options) {
  Machine machine;
  if (!loadProgram(options.program.c_str(), machine, stderr)) return EXIT_TROUBLE;
  bool showReg[MAX_REG + 1];
  if (!applyLists(machine, options.initList, options.printList, showReg, stderr))
    return EXIT_TROUBLE;

  DebugSession session(machine, showReg, readInstructionLines(options.program.c_str(), machine),
                       stdout);
  session.start();
  bool terminal = isatty(STDIN_FILENO) != 0;
  if (terminal) using_history();
  std::string line;
  while (session.written() && readCommand(terminal, line) && session.execute(line)) {
  }
  return session.written() ? EXIT_DONE : EXIT_TROUBLE;
}
