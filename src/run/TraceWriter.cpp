#include "run/TraceWriter.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace {

inline char* put(char* p, const char* text, size_t len) {
  std::memcpy(p, text, len);
  return p + len;
}

template <size_t N>
inline char* put(char* p, const char (&literal)[N]) {
  return put(p, literal, N - 1);
}

inline char* putInt(char* p, int32_t v) {
  return std::to_chars(p, p + 11, v).ptr;
}

inline char* putInt(char* p, int64_t v) {
  return std::to_chars(p, p + 20, v).ptr;
}

}  // namespace

TraceWriter::TraceWriter(std::string& text, const Machine& m, const bool* showReg)
    : TraceWriter(nullptr, m, showReg) {
  textOut = &text;
}

TraceWriter::TraceWriter(std::FILE* outStream, const Machine& m, const bool* showReg)
    : out(outStream),
      textOut(nullptr),
      machine(m),
      buffer(new char[BUFFER_SIZE]),
      slots(new Slot[SLOTS]) {
  for (int32_t r = 1; r <= MAX_REG; ++r) {
    OperandText& t = opText[r];
    char* end;
    if (m.regName[r]) {
      size_t n = std::min(m.regName[r]->size(), OPERAND_NAME_LEN);
      end = put(t.text, m.regName[r]->data(), n);
    } else {
      end = putInt(put(t.text, "r"), r);
    }
    t.len = static_cast<uint8_t>(end - t.text);
  }

  shownIndex[0] = -1;
  char* p = regText;
  for (int32_t r = 1; r <= MAX_REG; ++r) {
    shownIndex[r] = -1;
    if (!showReg[r]) continue;
    int32_t i = nShown++;
    shownIndex[r] = i;
    *p++ = ' ';
    // The register lists cut display names to MAX_LABEL_LEN characters.
    if (m.regName[r])
      p = put(p, m.regName[r]->data(), std::min(m.regName[r]->size(), size_t{MAX_LABEL_LEN}));
    else
      p = putInt(put(p, "r"), r);
    *p++ = '=';
    valueAt[i] = static_cast<uint32_t>(p - regText);
    char* end = putInt(p, m.reg[r]);
    valueLen[i] = static_cast<uint8_t>(end - p);
    value[i] = m.reg[r];
    p = end;
  }
  regTextLen = static_cast<size_t>(p - regText);
}

// Replaces the rendered value of the shown register of rank `index`. When the new
// text is as long as the old one it is written in place; otherwise the rest of
// the register text moves, and so do the positions of the later values.
void TraceWriter::renderValue(int32_t index, int32_t v) {
  char digits[VALUE_MAX_LEN];
  size_t len = static_cast<size_t>(putInt(digits, v) - digits);
  size_t at = valueAt[index];
  size_t oldLen = valueLen[index];
  if (len != oldLen) {
    std::memmove(regText + at + len, regText + at + oldLen, regTextLen - at - oldLen);
    regTextLen = regTextLen + len - oldLen;
    for (int32_t i = index + 1; i < nShown; ++i)
      valueAt[i] = static_cast<uint32_t>(valueAt[i] + len - oldLen);
    valueLen[index] = static_cast<uint8_t>(len);
  }
  std::memcpy(regText + at, digits, len);
  value[index] = v;
}

void TraceWriter::rereadValues() {
  for (int32_t r = 1; r <= MAX_REG; ++r) {
    int32_t index = shownIndex[r];
    if (index >= 0 && machine.reg[r] != value[index]) renderValue(index, machine.reg[r]);
  }
}

char* TraceWriter::startLine() {
  if (failed) return nullptr;
  if (BUFFER_SIZE - used < LINE_CAPACITY && !flush()) return nullptr;
  return buffer.get() + used;
}

// Widens the line text to 70 columns, never cutting it, and adds the shown
// registers. The caller has put blanks up to column 70 after the text.
void TraceWriter::endLine(char* lineStart, char* p) {
  p = std::max(p, lineStart + 70);
  p = put(p, regText, regTextLen);
  *p++ = '\n';
  used = static_cast<size_t>(p - buffer.get());
}

bool TraceWriter::writeInitial() {
  char* p = startLine();
  if (p == nullptr) return false;
  std::memset(p, ' ', 70);
  endLine(p, put(p, "Zacetne vrednosti:"));
  return true;
}

const TraceWriter::Slot& TraceWriter::slotOf(int32_t at) {
  Slot& slot = slots[static_cast<size_t>(at) & (SLOTS - 1)];
  if (slot.inst == at) return slot;
  const Instruction& in = machine.inst[at];

  // The label text, right-aligned in 20 columns.
  char label[LABEL_TEXT_MAX];
  char* end;
  if (in.label != nullptr)
    end = put(label, in.label->name, std::strlen(in.label->name));
  else
    end = putInt(put(label, "__line_"), in.line);
  *end++ = ':';
  char* text = slot.text[0];
  std::memset(text, ' ', SLOT_TEXT);
  char* p = put(text + std::max<ptrdiff_t>(0, 20 - (end - label)), label,
                static_cast<size_t>(end - label));

  p = put(p, "  SBN ");
  p = put(p, opText[in.op1].text, opText[in.op1].len);
  p = put(p, ", ");
  p = in.op2IsReg ? put(p, opText[in.op2].text, opText[in.op2].len) : putInt(p, in.op2);
  p = put(p, ", ");
  p = in.op3IsReg ? put(p, opText[in.op3].text, opText[in.op3].len) : putInt(p, in.op3);
  slot.len[0] = static_cast<uint8_t>(p - text);

  // A jump from here lands on the target's instruction and shows its label.
  std::memcpy(slot.text[1], text, SLOT_TEXT);
  p = slot.text[1] + slot.len[0];
  if (in.target != nullptr) {
    const char* name = machine.inst[in.target->inst].label->name;
    p = put(put(p, " --> "), name, std::strlen(name));
    p = put(p, "   ");
  }
  slot.len[1] = static_cast<uint8_t>(p - slot.text[1]);
  slot.inst = at;
  return slot;
}

void TraceWriter::renderStepText(int64_t stepNo) {
  // Mostly only the last digit changes.
  if (stepNo == stepTextNo + 1 && stepTextNo >= 0 && stepText[stepTextLen - 3] != '9') {
    ++stepText[stepTextLen - 3];
  } else {
    char* p = put(stepText, "Korak ");
    if (stepNo < 100) *p++ = ' ';
    if (stepNo < 10) *p++ = ' ';
    p = put(putInt(p, stepNo), "] ");
    stepTextLen = static_cast<size_t>(p - stepText);
    std::memset(p, ' ', sizeof stepText - stepTextLen);
  }
  stepTextNo = stepNo;
}

bool TraceWriter::writeStep(int64_t stepNo, int32_t at) {
  const Instruction& in = machine.inst[at];
  int32_t index = shownIndex[in.op1];
  if (index >= 0 && machine.reg[in.op1] != value[index]) renderValue(index, machine.reg[in.op1]);

  char* lineStart = startLine();
  if (lineStart == nullptr) return false;
  renderStepText(stepNo);
  const Slot& slot = slotOf(at);
  // Fixed-size copies are cheaper than exact ones: the whole step text goes,
  // and the slot text that follows overwrites its blanks (it holds at least
  // the 20 columns of the label). A short slot text brings trailing blanks up
  // to column 75 at least, so the line needs no other widening; a long one
  // reaches past column 70 by itself.
  std::memcpy(lineStart, stepText, STEP_TEXT_SIZE);
  char* p = lineStart + stepTextLen;
  const char* text = slot.text[machine.jumped];
  size_t len = slot.len[machine.jumped];
  if (len <= SHORT_COPY)
    std::memcpy(p, text, SHORT_COPY);
  else
    std::memcpy(p, text, len);
  endLine(lineStart, p + len);
  return true;
}

bool TraceWriter::flush() {
  if (failed) return false;
  if (textOut != nullptr) {
    textOut->append(buffer.get(), used);
    used = 0;
    return true;
  }
  if (used > 0 && std::fwrite(buffer.get(), 1, used, out) != used) failed = true;
  used = 0;
  if (std::fflush(out) != 0) failed = true;
  return !failed;
}
