// plavec-lab debug: a program run under the user's hand, one command a line.
// At a terminal the lines are read with line editing and history (libedit);
// from a pipe or a file they are read plainly, without a prompt, so a session
// can be scripted. At a terminal, Ctrl-C clears the line being typed or stops
// a run where it stands, and Tab completes commands, labels and registers.
#include <editline/readline.h>
#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lab/debugger/DebugConsole.h"
#include "lab/commands.h"
#include "lab/common/exitCodes.h"
#include "lab/common/loading.h"

namespace {

volatile std::sig_atomic_t interrupted = 0;

extern "C" void onInterrupt(int) {
  interrupted = 1;
}

// Ctrl-C only sets the flag; without SA_RESTART it also ends the wait for a
// key, so the line being typed is dropped.
void catchInterrupts() {
  struct sigaction action {};
  action.sa_handler = onInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

// Tab completion: the session's words for the text before the cursor, never
// file names.
const DebugConsole* completingSession = nullptr;
std::vector<std::string> completionWords;

char* nextCompletion(const char*, int state) {
  static size_t next = 0;
  if (state == 0) {
    completionWords = completingSession->completions(std::string(rl_line_buffer, static_cast<size_t>(rl_point)));
    next = 0;
  }
  return next < completionWords.size() ? strdup(completionWords[next++].c_str()) : nullptr;
}

char** completeWord(const char* text, int, int) {
  rl_attempted_completion_over = 1;
  return rl_completion_matches(text, nextCompletion);
}

// The next command line, without its line end; false at the end of input.
bool readCommand(bool terminal, std::string& line) {
  if (terminal) {
    char* text = readline("(plavec) ");
    while (text == nullptr && interrupted) {
      interrupted = 0;
      std::fputc('\n', stdout);
      text = readline("(plavec) ");
    }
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
  // Its commands come from standard input, so the program cannot.
  if (options.program == STANDARD_INPUT) {
    std::fputs("Program za debug mora biti datoteka: ukazi pridejo s standardnega vhoda.\n",
               stderr);
    return EXIT_TROUBLE;
  }
  Machine machine;
  bool showReg[MAX_REG + 1];
  Loaded loaded = load(options.program, machine,
                       withLists(options.initList, options.printList, showReg, stderr));
  if (!loaded.ok) return EXIT_TROUBLE;

  DebugConsole session(machine, showReg, instructionLines(loaded.bytes, machine), stdout);
  session.start();
  bool terminal = isatty(STDIN_FILENO) != 0;
  if (terminal) {
    using_history();
    completingSession = &session;
    rl_attempted_completion_function = completeWord;
    catchInterrupts();
    session.interruptWith(&interrupted);
  }
  std::string line;
  while (session.written() && readCommand(terminal, line) && session.execute(line)) {
  }
  return session.written() ? EXIT_DONE : EXIT_TROUBLE;
}
