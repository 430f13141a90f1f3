#include "lab/analysis/DebugSession.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstring>

#include "lab/common/labSupport.h"
#include "machine/runSteps.h"
#include "parse/CharReader.h"
#include "parse/parseProgram.h"
#include "run/regList.h"

namespace {

constexpr size_t SHOWN_LINE_MAX = 200;  // longer source lines are cut for showing
constexpr size_t ECHO_MAX = 40;         // of a user's text repeated in a message
constexpr int LIST_AROUND = 5;          // instructions listed before and after the next one

// A user's text as a message repeats it: printable ASCII, cut when long.
std::string echo(std::string_view text) {
  std::string s;
  for (char ch : text.substr(0, ECHO_MAX)) {
    int c = static_cast<unsigned char>(ch);
    s += c >= 32 && c < 127 ? ch : '?';
  }
  if (text.size() > ECHO_MAX) s += "...";
  return s;
}

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && isWhiteSpace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && isWhiteSpace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(),
                                   [](char c) { return isDigit(static_cast<unsigned char>(c)); });
}

// Digits as a number, false past `max` (which is far below overflow).
bool readDecimal(std::string_view s, int64_t max, int64_t& n) {
  if (!allDigits(s)) return false;
  n = 0;
  for (char c : s) {
    n = n * 10 + (c - '0');
    if (n > max) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> readInstructionLines(const char* path, const Machine& machine) {
  std::vector<std::string> text(static_cast<size_t>(machine.nInst));
  if (machine.nInst == 0) return text;
  int32_t next = 0;  // the next instruction whose line is still to come
  forEachSourceLine(path, SHOWN_LINE_MAX, [&](int64_t lineNo, const std::string& line, bool cut) {
    if (machine.inst[next].line != lineNo) return true;
    std::string& shown = text[static_cast<size_t>(next++)];
    for (char ch : trimmed(line)) {
      int c = static_cast<unsigned char>(ch);
      shown += c == '\t' ? ' ' : c >= 32 && c < 127 ? ch : '?';
    }
    if (cut) shown += " ...";
    return next < machine.nInst;
  });
  return text;
}

DebugSession::DebugSession(Machine& machine, const bool* shown, std::vector<std::string> text,
                           std::FILE* outStream)
    : m(machine),
      showReg(shown),
      lineText(std::move(text)),
      out(outStream),
      trace(outStream, machine, shown),
      breakAt(static_cast<size_t>(machine.nInst) + 1, false) {
  lineText.resize(static_cast<size_t>(m.nInst));
}

void DebugSession::message(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::vfprintf(out, format, args);
  va_end(args);
  std::fputc('\n', out);
}

bool DebugSession::written() {
  return trace.flush() && std::fflush(out) == 0 && !std::ferror(out);
}

std::string DebugSession::nameOf(int r) const {
  if (m.regName[r]) return m.regName[r]->substr(0, MAX_LABEL_LEN);
  return registerName(r);
}

void DebugSession::start() {
  showState();
}

// Steps forwards at most maxSteps times, and never past the step limit. When
// stopping, a run also stops before a line with a breakpoint and after a step
// that changed a watched register; both say so.
void DebugSession::forward(int64_t maxSteps, bool stopping) {
  maxSteps = std::min(maxSteps, MAX_STEPS - stepNo);
  int changed = 0;
  int32_t before = 0;
  int64_t done = runSteps(m, maxSteps, [&](const StepEvent& e) {
    const Instruction& in = m.inst[e.at];
    undo.push_back(UndoRecord{e.at, e.oldValue, static_cast<uint16_t>(in.op1),
                              m.jumped ? UndoRecord::JUMPED_STEP : UndoRecord::STEP});
    if (!stopping) return true;
    if (watched[in.op1] && m.reg[in.op1] != e.oldValue) {
      changed = in.op1;
      before = e.oldValue;
      return false;
    }
    return !breakAt[static_cast<size_t>(m.ip)];
  });
  stepNo += done;
  showTraceLine();
  if (changed != 0)
    message("%s se je spremenil z %d na %d.", nameOf(changed).c_str(), before, m.reg[changed]);
  else if (stopping && m.ip != m.nInst && breakAt[static_cast<size_t>(m.ip)])
    message("Ustavljeno na prelomni tocki v vrstici %" PRId64 ".", m.inst[m.ip].line);
  showNext();
}

void DebugSession::undoOne() {
  UndoRecord r = undo.back();
  undo.pop_back();
  m.reg[r.reg] = r.oldValue;
  m.ip = r.ip;
  if (r.kind != UndoRecord::SET) --stepNo;
}

void DebugSession::backward(int64_t records) {
  for (int64_t i = 0; i < records; ++i) undoOne();
  showState();
}

// Undoes until the change just undone was one of a watched register, the next
// line has a breakpoint, or the run is back at its start.
void DebugSession::reverseContinue() {
  while (!undo.empty()) {
    UndoRecord r = undo.back();
    int32_t now = m.reg[r.reg];
    undoOne();
    if (watched[r.reg] && now != r.oldValue) {
      showTraceLine();
      message("Tu se %s spremeni z %d na %d.", nameOf(r.reg).c_str(), r.oldValue, now);
      showNext();
      return;
    }
    if (r.kind != UndoRecord::SET && breakAt[static_cast<size_t>(m.ip)]) {
      showTraceLine();
      message("Ustavljeno na prelomni tocki v vrstici %" PRId64 ".", m.inst[m.ip].line);
      showNext();
      return;
    }
  }
  showTraceLine();
  message("Na zacetku.");
  showNext();
}

void DebugSession::goTo(int64_t target) {
  if (target <= stepNo) {
    while (stepNo > target) undoOne();
    showState();
    return;
  }
  forward(target - stepNo, false);
  if (stepNo < target && m.ip == m.nInst)
    message("Korak %" PRId64 " ni mogoc: program se konca ze po %" PRId64 " korakih.", target,
            stepNo);
}

void DebugSession::showState() {
  showTraceLine();
  showNext();
}

// The trace line of the last step done, exactly as the simulator writes it,
// with the registers as they are now; at the start, the line of starting values.
void DebugSession::showTraceLine() {
  trace.rereadValues();
  if (stepNo == 0) {
    if (m.nInst > 0) trace.writeInitial();
  } else {
    auto last = std::find_if(undo.rbegin(), undo.rend(),
                             [](const UndoRecord& r) { return r.kind != UndoRecord::SET; });
    m.jumped = last->kind == UndoRecord::JUMPED_STEP;
    trace.writeStep(static_cast<int32_t>(stepNo - 1), last->ip);
  }
  trace.flush();
}

void DebugSession::showNext() {
  if (m.ip == m.nInst) {
    message("Program se je koncal po %" PRId64 " korakih.", stepNo);
    return;
  }
  if (stepNo == MAX_STEPS) message("Dosezena je meja %d korakov.", MAX_STEPS);
  message("-> %" PRId64 ": %s", m.inst[m.ip].line, lineText[static_cast<size_t>(m.ip)].c_str());
}

void DebugSession::showList() {
  if (m.nInst == 0) {
    message("Program nima ukazov.");
    return;
  }
  int32_t first = std::max(0, std::min(m.ip, m.nInst - 1) - LIST_AROUND);
  int32_t last = std::min(m.nInst - 1, m.ip + LIST_AROUND);
  for (int32_t i = first; i <= last; ++i)
    message("%s%c %6" PRId64 "  %s", i == m.ip ? "->" : "  ",
            breakAt[static_cast<size_t>(i)] ? '*' : ' ', m.inst[i].line,
            lineText[static_cast<size_t>(i)].c_str());
  if (m.ip == m.nInst) message("-> (konec programa)");
}

void DebugSession::showRegister(int r) {
  message("%s=%d", nameOf(r).c_str(), m.reg[r]);
}

void DebugSession::showHelp() {
  static const char* const text =
      "Ukazi:\n"
      "  s, step [N]              naredi N korakov (privzeto 1)\n"
      "  rs, back [N]             razveljavi N korakov ali nastavitev (privzeto 1)\n"
      "  c, continue              tece do prelomne tocke, spremembe opazovanega\n"
      "                           registra, konca programa ali meje korakov\n"
      "  rc, reverse-continue     enako, nazaj, najvec do zacetka\n"
      "  b, break VRSTICA|LABELA  ustavi pred to vrstico\n"
      "  d, delete VRSTICA|LABELA odstrani prelomno tocko\n"
      "  w, watch rN|IME          ustavi, ko se register spremeni\n"
      "  unwatch rN|IME           ne opazuj vec registra\n"
      "  p, print [rN|IME]        izpise register ali vse izpisane registre\n"
      "  set rN=V                 nastavi register (tudi to razveljavi back)\n"
      "  l, list                  izpise program okoli naslednje vrstice\n"
      "  goto KORAK               pojdi na stanje po toliko korakih, naprej ali nazaj\n"
      "  h, help                  izpise to pomoc\n"
      "  q, quit                  konca\n";
  std::fputs(text, out);
}

bool DebugSession::readCount(std::string_view arg, int64_t& n) {
  if (readDecimal(arg, MAX_LAB_STEPS, n)) return true;
  message("Neveljavno stevilo: \"%s\".", echo(arg).c_str());
  return false;
}

bool DebugSession::readRegister(std::string_view arg, int& r) {
  int64_t n = 0;
  if (arg.size() >= 2 && (arg[0] == 'r' || arg[0] == 'R') && readDecimal(arg.substr(1), 999, n)) {
    if (n >= 1 && n <= MAX_REG) {
      r = static_cast<int>(n);
      return true;
    }
    message("Register zunaj r1..r%d: \"%s\".", MAX_REG, echo(arg).c_str());
    return false;
  }
  int found = 0;
  for (int i = 1; i <= MAX_REG; ++i) {
    if (!m.regName[i] || nameOf(i) != arg) continue;
    if (found != 0) {
      message("Ime \"%s\" ima vec registrov (r%d, r%d ...); uporabite rN.", echo(arg).c_str(),
              found, i);
      return false;
    }
    found = i;
  }
  if (found == 0) {
    message("Ni registra \"%s\".", echo(arg).c_str());
    return false;
  }
  r = found;
  return true;
}

bool DebugSession::readInstruction(std::string_view arg, int32_t& at) {
  int64_t lineNo = 0;
  if (allDigits(arg)) {
    const Instruction* begin = m.inst.get();
    const Instruction* end = begin + m.nInst;
    const Instruction* in =
        readDecimal(arg, INT64_MAX / 10, lineNo)
            ? std::lower_bound(begin, end, lineNo,
                               [](const Instruction& i, int64_t l) { return i.line < l; })
            : end;
    if (in != end && in->line == lineNo) {
      at = static_cast<int32_t>(in - m.inst.get());
      return true;
    }
    message("V vrstici %s ni ukaza.", echo(arg).c_str());
    return false;
  }
  std::string name(arg);
  Label* label = name.size() <= static_cast<size_t>(MAX_LABEL_LEN) && isLabelName(name.c_str())
                     ? m.labels.find(name.c_str(), false)
                     : nullptr;
  if (label != nullptr && label->inst >= 0) {
    at = label->inst;
    return true;
  }
  message("Ni labele \"%s\".", echo(arg).c_str());
  return false;
}

bool DebugSession::execute(std::string_view line) {
  line = trimmed(line);
  if (line.empty()) return true;
  size_t space = 0;
  while (space < line.size() && !isWhiteSpace(static_cast<unsigned char>(line[space]))) ++space;
  std::string_view cmd = line.substr(0, space);
  std::string_view arg = trimmed(line.substr(space));
  auto is = [&](const char* shortName, const char* longName) {
    return cmd == shortName || (longName != nullptr && cmd == longName);
  };
  auto noArgument = [&] {
    if (arg.empty()) return true;
    message("Ukaz %s nima argumentov.", echo(cmd).c_str());
    return false;
  };
  auto needArgument = [&] {
    if (!arg.empty()) return true;
    message("Ukaz %s potrebuje argument.", echo(cmd).c_str());
    return false;
  };
  // Moving forwards needs a next line and room below the step limit.
  auto canGoOn = [&] {
    if (m.ip == m.nInst)
      message("Program se je ze koncal, po %" PRId64 " korakih.", stepNo);
    else if (stepNo == MAX_STEPS)
      message("Dosezena je meja %d korakov; naprej ne gre.", MAX_STEPS);
    else
      return true;
    return false;
  };

  if (is("q", "quit")) return !noArgument();
  if (is("h", "help")) {
    if (noArgument()) showHelp();
  } else if (is("s", "step") || is("rs", "back")) {
    int64_t n = 1;
    if (!arg.empty() && !readCount(arg, n)) return true;
    if (n == 0) {
      message("Stevilo korakov mora biti vsaj 1.");
    } else if (cmd[0] == 's') {
      if (canGoOn()) forward(n, false);
    } else if (undo.empty()) {
      message("Smo na zacetku; nazaj ne gre.");
    } else if (static_cast<uint64_t>(n) > undo.size()) {
      message("Nazaj gre le se %zu korakov.", undo.size());
    } else {
      backward(n);
    }
  } else if (is("c", "continue")) {
    if (noArgument() && canGoOn()) forward(MAX_STEPS, true);
  } else if (is("rc", "reverse-continue")) {
    if (!noArgument()) return true;
    if (undo.empty())
      message("Smo na zacetku; nazaj ne gre.");
    else
      reverseContinue();
  } else if (is("b", "break") || is("d", "delete")) {
    int32_t at = 0;
    if (!needArgument() || !readInstruction(arg, at)) return true;
    bool set = cmd[0] == 'b';
    if (breakAt[static_cast<size_t>(at)] == set) {
      message(set ? "V vrstici %" PRId64 " prelomna tocka ze je."
                  : "V vrstici %" PRId64 " ni prelomne tocke.",
              m.inst[at].line);
      return true;
    }
    breakAt[static_cast<size_t>(at)] = set;
    message(set ? "Prelomna tocka v vrstici %" PRId64 "."
                : "Prelomna tocka v vrstici %" PRId64 " je odstranjena.",
            m.inst[at].line);
  } else if (is("w", "watch") || is("unwatch", nullptr)) {
    int r = 0;
    if (!needArgument() || !readRegister(arg, r)) return true;
    watched[r] = cmd[0] == 'w';
    message(watched[r] ? "Opazujem %s." : "Ne opazujem vec %s.", nameOf(r).c_str());
  } else if (is("p", "print")) {
    int r = 0;
    if (!arg.empty()) {
      if (readRegister(arg, r)) showRegister(r);
      return true;
    }
    bool any = false;
    for (int i = 1; i <= MAX_REG; ++i) {
      if (!showReg[i]) continue;
      std::fprintf(out, "%s%s=%d", any ? " " : "", nameOf(i).c_str(), m.reg[i]);
      any = true;
    }
    message("%s", any ? "" : "Noben register ni izbran za izpis.");
  } else if (is("set", nullptr)) {
    size_t eq = arg.find('=');
    int r = 0;
    if (eq == std::string_view::npos) {
      message("Uporaba: set rN=V.");
      return true;
    }
    std::string_view value = trimmed(arg.substr(eq + 1));
    if (!readRegister(trimmed(arg.substr(0, eq)), r)) return true;
    int32_t v = 0;
    if (!parseIntSpan(value.data(), value.data() + value.size(), v)) {
      message("Neveljavna vrednost: \"%s\".", echo(value).c_str());
      return true;
    }
    undo.push_back(UndoRecord{m.ip, m.reg[r], static_cast<uint16_t>(r), UndoRecord::SET});
    m.reg[r] = v;
    message("r%d := %d", r, v);
  } else if (is("l", "list")) {
    if (noArgument()) showList();
  } else if (is("goto", nullptr)) {
    int64_t target = 0;
    if (!needArgument() || !readCount(arg, target)) return true;
    if (target > MAX_STEPS)
      message("Korak mora biti med 0 in %d.", MAX_STEPS);
    else
      goTo(target);
  } else {
    message("Neznan ukaz \"%s\"; ukaze izpise help.", echo(cmd).c_str());
  }
  return true;
}
