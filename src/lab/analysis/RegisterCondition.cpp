/*
 * Turns text such as "r3 < 0" into two operands and a comparison, and computes its value on a
 * machine's registers. Parsing splits the trimmed text at its first run of comparison characters
 * and reads each side as a number or a register. Evaluation then works from the stored register
 * numbers and values alone, so one parsed condition can be evaluated again as the registers
 * change.
 */
#include "lab/analysis/RegisterCondition.h"

#include <cstring>

#include "lab/common/places.h"
#include "lab/common/sourceLines.h"
#include "lab/common/terminalText.h"
#include "lab/common/words.h"
#include "parse/CharReader.h"

namespace {

bool isComparisonChar(char c) {
  return c == '<' || c == '>' || c == '=' || c == '!';
}

// Decimal digits with an optional '-', in 32 bits; false for anything else.
bool readNumber(std::string_view s, int32_t& value) {
  bool negative = !s.empty() && s[0] == '-';
  if (negative) s.remove_prefix(1);
  // Also turns down a lone "-", which is empty once its sign is removed.
  if (s.empty()) return false;
  int64_t n = 0;
  for (char c : s) {
    if (!isDigit(static_cast<unsigned char>(c))) return false;
    n = n * 10 + (c - '0');
    // Checked after each digit, so n cannot overflow however long the text is. The bound is one
    // past INT32_MAX to let -2147483648 through; without the sign, 2147483648 passes here and
    // fails the check after the loop.
    if (n > int64_t{INT32_MAX} + 1) return false;
  }
  if (negative) n = -n;
  if (n > INT32_MAX) return false;
  value = static_cast<int32_t>(n);
  return true;
}

// Empty text returns false with error untouched, which leaves the general message to the caller's
// bad().
bool readOperand(std::string_view text, const Machine& m, RegisterOperand& op,
                 std::string& error) {
  if (text.empty()) return false;
  op = RegisterOperand{};
  if (isDigit(static_cast<unsigned char>(text[0])) || text[0] == '-') {
    if (readNumber(text, op.value)) return true;
    error = "Neveljavno stevilo: \"" + echoed(text) + "\" (stevila so od -2147483648 do 2147483647).";
    return false;
  }
  return readRegister(m, text, op.reg, error);
}

int64_t valueOf(const RegisterOperand& op, const Machine& m) {
  return op.reg != 0 ? m.reg[op.reg] : op.value;
}

}  // namespace

bool parseRegisterCondition(std::string_view text, const Machine& machine, bool needComparison,
                            RegisterCondition& condition, std::string& error) {
  const std::string whole(trimmed(text));
  // Keeps a more specific message from readOperand if there is one, so error has to be cleared
  // before the first use.
  auto bad = [&] {
    if (error.empty())
      error = "Neveljaven pogoj \"" + echoed(whole) +
              "\": pricakoval bi A OP B, kjer sta A in B register (rN ali ime) ali stevilo, "
              "OP pa eden od <, <=, >, >=, ==, != (npr. r3 < 0).";
    return false;
  };
  error.clear();
  condition = RegisterCondition{};
  std::string_view rest = trimmed(text);
  size_t opAt = 0;
  while (opAt < rest.size() && !isComparisonChar(rest[opAt])) ++opAt;
  if (opAt == rest.size() && needComparison) return bad();
  if (!readOperand(trimmed(rest.substr(0, opAt)), machine, condition.left, error)) return bad();
  if (opAt == rest.size()) return true;
  // Takes the whole run, so "<=" is not cut to "<" and "=<" matches nothing in the table. In
  // "r1<-5" the run ends before the minus, which goes to the number.
  size_t opEnd = opAt;
  while (opEnd < rest.size() && isComparisonChar(rest[opEnd])) ++opEnd;
  static const struct {
    const char* text;
    RegisterCondition::Comparison comparison;
  } COMPARISONS[] = {{"<", RegisterCondition::LESS},          {"<=", RegisterCondition::LESS_EQUAL},
                     {">", RegisterCondition::GREATER},       {">=", RegisterCondition::GREATER_EQUAL},
                     {"==", RegisterCondition::EQUAL},        {"!=", RegisterCondition::NOT_EQUAL}};
  std::string_view op = rest.substr(opAt, opEnd - opAt);
  for (const auto& c : COMPARISONS)
    if (op == c.text) condition.comparison = c.comparison;
  if (condition.comparison == RegisterCondition::NONE) return bad();
  if (!readOperand(trimmed(rest.substr(opEnd)), machine, condition.right, error)) return bad();
  return true;
}

int64_t evaluateCondition(const RegisterCondition& condition, const Machine& machine) {
  // For a lone operand the right side is still the default number 0, and b goes unused.
  int64_t a = valueOf(condition.left, machine), b = valueOf(condition.right, machine);
  switch (condition.comparison) {
    case RegisterCondition::NONE: return a;
    case RegisterCondition::LESS: return a < b;
    case RegisterCondition::LESS_EQUAL: return a <= b;
    case RegisterCondition::GREATER: return a > b;
    case RegisterCondition::GREATER_EQUAL: return a >= b;
    case RegisterCondition::EQUAL: return a == b;
    case RegisterCondition::NOT_EQUAL: return a != b;
  }
  return 0;
}
