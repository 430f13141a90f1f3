// The module's factory on a module already compiled: the page compiles the
// WebAssembly bytes once and hands the compiled module to its worker, so the
// bundle holds the bytes once and the worker, started anew after a Stop,
// compiles nothing. (The bundled module file has its bytes taken out; see
// build.mjs.)

import createPlavecModule from 'plavec-wasm-module';

export function moduleFactory(compiled) {
  const instantiateWasm = (imports, receive) => {
    const instance = new WebAssembly.Instance(compiled, imports);
    receive(instance, compiled);
    return instance.exports;
  };
  // plavec.mjs starts the module anew with a fresh argument object, which
  // must get the hook too.
  return (arg = {}) => createPlavecModule(Object.assign(arg, { instantiateWasm }));
}
