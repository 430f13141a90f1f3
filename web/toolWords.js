// Which list a strict item error of the tools is about, from its message, so
// the page can show it at that field.
export function listOfError(message) {
  if (message.startsWith('Neveljaven element seznama zacetnih vrednosti')) return 'init';
  if (message.startsWith('Neveljaven element seznama registrov za izpis')) return 'print';
  return null;
}
