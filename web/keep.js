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

// A link's work inflates to at most this many bytes of JSON; a bigger one is
// refused while inflating, before it can take the page's memory.
export const MAX_LINK_BYTES = 4 * 1024 * 1024;
// The compressed bytes are fed in pieces this big: deflate inflates a piece
// to at most about a thousand times its size, so no more than about a MiB is
// made past the bound before it is seen.
const PIECE = 1024;

// The inflated bytes, or null when they would be more than `max`.
async function inflateBounded(bytes, max) {
  const stream = new DecompressionStream('deflate-raw');
  const writer = stream.writable.getWriter();
  const reader = stream.readable.getReader();
  const feeding = (async () => {
    for (let i = 0; i < bytes.length; i += PIECE) await writer.write(bytes.subarray(i, i + PIECE));
    await writer.close();
  })();
  const chunks = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    size += value.length;
    if (size > max) {
      await reader.cancel();
      await feeding.catch(() => {});
      return null;
    }
    chunks.push(value);
  }
  await feeding;
  const all = new Uint8Array(size);
  let at = 0;
  for (const c of chunks) {
    all.set(c, at);
    at += c.length;
  }
  return all;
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

// The work in a fragment: { work }, with work null when there is none or it
// does not read, and `refused` the notice's word when the link is over the
// bound.
export async function fromFragment(hash) {
  const text = hash.replace(/^#/, '');
  if (!text.startsWith(FRAGMENT)) return { work: null };
  try {
    const bytes = await inflateBounded(fromBase64Url(text.slice(FRAGMENT.length)), MAX_LINK_BYTES);
    if (bytes === null) return { work: null, refused: 'linkTooBig' };
    return { work: clean(JSON.parse(new TextDecoder().decode(bytes))) };
  } catch {
    return { work: null };
  }
}

// A linked work runs itself on opening only when it is quick to: a source of
// at most LINK_RUN_BYTES and a limit (as a number, null when it does not
// read) no more than the default one. Otherwise the page waits for Run.
export const LINK_RUN_BYTES = 64 * 1024;
export function linkRunsItself(work, limit, defaultLimit) {
  return limit !== null && limit <= defaultLimit && new Blob([work.source]).size <= LINK_RUN_BYTES;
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
