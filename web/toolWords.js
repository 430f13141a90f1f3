// The sentences `plavec-lab run` writes for the three ways a run goes, built
// from its JSON. They are the tool's words, so they are not translated; the
// browser tests compare them with the command line's.

export function outcomeSentence(result) {
  switch (result.outcome) {
    case 'ends':
      return `Program se konca po ${result.steps} korakih.`;
    case 'loops':
      return `Program se nikoli ne konca: stanje po koraku ${result.loop.from} se ponovi po ${result.loop.length} korakih.`;
    default:
      return `Program se ne konca v ${result.steps} korakih; stanje se v tem casu ne ponovi.`;
  }
}

// Which list a strict item error is about, from the tools' message.
export function listOfError(message) {
  if (message.startsWith('Neveljaven element seznama zacetnih vrednosti')) return 'init';
  if (message.startsWith('Neveljaven element seznama registrov za izpis')) return 'print';
  return null;
}
