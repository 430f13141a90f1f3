// Keeping work: the whole state (program, lists, limit) packed into the
// address's fragment, compressed, so a link reproduces it; the current work in
// localStorage; a source file opened from and saved to disk. Nothing leaves
// the page.

const STORE_KEY = 'plavec.work';
const FRAGMENT = 'w=';

function toBase64Url(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

function fromBase64Url(text) {
  const plain = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  const bytes = new Uint8Array(plain.length);
  for (let i = 0; i < plain.length; i++) bytes[i] = plain.charCodeAt(i);
  return bytes;
}

async function through(bytes, stream) {
  const out = new Blob([bytes]).stream().pipeThrough(stream);
  return new Uint8Array(await new Response(out).arrayBuffer());
}

// The fields of the work that are kept; anything else in a link is ignored.
function clean(work) {
  if (!work || typeof work !== 'object') return null;
  const text = (v) => (typeof v === 'string' ? v : null);
  return {
    source: text(work.source) ?? '',
    initList: text(work.initList),
    printList: text(work.printList),
    limit: text(work.limit) ?? '',
    cases: text(work.cases) ?? '',
  };
}

export async function toFragment(work) {
  const json = new TextEncoder().encode(JSON.stringify(work));
  return FRAGMENT + toBase64Url(await through(json, new CompressionStream('deflate-raw')));
}

// The work in a fragment, or null when there is none or it does not read.
export async function fromFragment(hash) {
  const text = hash.replace(/^#/, '');
  if (!text.startsWith(FRAGMENT)) return null;
  try {
    const bytes = await through(fromBase64Url(text.slice(FRAGMENT.length)), new DecompressionStream('deflate-raw'));
    return clean(JSON.parse(new TextDecoder().decode(bytes)));
  } catch {
    return null;
  }
}

export function saveLocally(work) {
  try {
    localStorage.setItem(STORE_KEY, JSON.stringify(work));
  } catch {
    // A full or forbidden storage loses only the convenience.
  }
}

export function loadLocally() {
  try {
    return clean(JSON.parse(localStorage.getItem(STORE_KEY)));
  } catch {
    return null;
  }
}

// Offers `blob` to the user as a file called `name`.
export function saveBlob(name, blob) {
  const url = URL.createObjectURL(blob);
  const a = document.createElement('a');
  a.href = url;
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

export function saveFile(name, text) {
  saveBlob(name, new Blob([text], { type: 'text/plain' }));
}

// The text of the file chosen in an <input type=file>.
export function readChosenFile(input) {
  const file = input.files && input.files[0];
  input.value = '';
  return file ? file.text().then((text) => ({ name: file.name, text })) : Promise.resolve(null);
}
