// Highlighting of the sbn language: a label and its colon, the mnemonic,
// registers, constants and the jump label. Only colours: whether a line loads
// is the core's to say (the linter shows that), so a line the parser would
// refuse is still coloured as far as it reads.

import { StreamLanguage, LanguageSupport, HighlightStyle, syntaxHighlighting } from '@codemirror/language';
import { tags } from '@lezer/highlight';

const NAME = /^[A-Za-z_][A-Za-z0-9_]*/;

const sbnStream = {
  name: 'sbn',
  startState: () => ({ operand: 0, mnemonic: false }),
  token(stream, state) {
    if (stream.sol()) {
      state.operand = 0;
      state.mnemonic = false;
    }
    if (stream.eatSpace()) return null;
    if (stream.eat(',')) return 'punctuation';
    if (!state.mnemonic) {
      if (stream.match(/^sbn(?=[ \t]|$)/i)) {
        state.mnemonic = true;
        return 'keyword';
      }
      if (stream.match(/^[A-Za-z_][A-Za-z0-9_]*(?=[ \t]*:)/)) return 'labelName';
      if (stream.eat(':')) return 'punctuation';
      stream.next();
      return 'invalid';
    }
    if (state.operand === 3 && stream.match(NAME)) {
      state.operand++;
      return 'labelName';
    }
    if (stream.match(/^[rR][0-9]+/)) {
      state.operand++;
      return 'variableName';
    }
    if (stream.match(/^-?[0-9]+/)) {
      state.operand++;
      return 'number';
    }
    stream.next();
    return 'invalid';
  },
  tokenTable: {
    labelName: tags.labelName,
    variableName: tags.variableName,
    keyword: tags.keyword,
    number: tags.number,
    punctuation: tags.punctuation,
    invalid: tags.invalid,
  },
};

const sbnHighlight = HighlightStyle.define([
  { tag: tags.keyword, color: '#7a2e8e', fontWeight: 'bold' },
  { tag: tags.labelName, color: '#005f87' },
  { tag: tags.variableName, color: '#8a3b00' },
  { tag: tags.number, color: '#1f6f1f' },
  { tag: tags.punctuation, color: '#586070' },
  { tag: tags.invalid, color: '#b3261e' },
]);

export function sbn() {
  return new LanguageSupport(StreamLanguage.define(sbnStream), [syntaxHighlighting(sbnHighlight)]);
}
