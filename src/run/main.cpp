/*
 * Passes the command line to one runSimulation call and turns the outcome into an exit status. One
 * to three arguments become the source, the starting values and the shown registers, with null for
 * a missing list. Any other count prints the usage text instead. Unless memory ran out, both
 * branches end in the same last check that standard output took everything written to it.
 */
#include <cstdio>
#include <new>

#include "run/runSimulation.h"

namespace {

void writeUsage() {
  std::fputs("Uporaba:  Plavec vhod.txt [zacetne vrednosti [registri za izpis]]\n", stdout);
  std::fputs("   vhod.txt -- Datoteka z zaporedjem ukazov, ki bi ga rad simuliral.\n", stdout);
  std::fputs("   zacetne vrednosti -- Niz ukazov oblike \"12-34=56\", locenih z\n", stdout);
  std::fputs("        vejicami.  Tak ukaz postavi zacetne vrednosti registrov\n", stdout);
  std::fputs("        r12, r13, ..., r33, r34 na 56.  \"12=56\" pomeni isto kot \"12-12=56\".\n",
             stdout);
  std::fputs("        Ce sta ta in naslednji parameter izpuscena, so zacetne vrednosti\n", stdout);
  std::fputs("        vseh registrov na 2004.\n", stdout);
  std::fputs("   registri za izpis -- Niz stevilk registrov in/ali intervalov oblike \"12-34\",\n",
             stdout);
  std::fputs("        ki doloca, katere registre naj program izpise po vsakem simuliranem\n",
             stdout);
  std::fputs("        koraku.  Ce je ta parameter izpuscen, se izpisejo vsi, ki so jim bile\n",
             stdout);
  std::fputs("        nastavljene zacetne vrednosti s prejsnjim parametrom.\n", stdout);
  std::fputs("        Registrom lahko tudi nastavis novo ime, npr. \"12=tralala\".\n", stdout);
  std::fputs("\n", stdout);
  std::fputs(
      "Primer:   Kremnik sbn-povprecje.txt 1=100,2=101,3=123,4=456,5=576 1-5,6=povp,7=vsota\n",
      stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // argc counts the program name too, so 2 to 4 means one to three arguments.
  if (argc < 2 || argc > 4) {
    writeUsage();
  } else {
    // Memory is obtained only with new; when there is too little, the run
    // ends with a message of its own instead of the library's abort.
    try {
      // The null report path selects standard output. The result is dropped, so a run that stops
      // at the step limit still exits with 0.
      runSimulation(argv[1], nullptr, argc > 2 ? argv[2] : nullptr, argc > 3 ? argv[3] : nullptr);
    } catch (const std::bad_alloc&) {
      // Flushing first keeps the part of the report already written ahead of this message when
      // both streams go to the same place.
      std::fflush(stdout);
      std::fputs("Premalo pomnilnika.\n", stderr);
      return 1;
    }
  }
  // The one failure the exit status reports: the report itself was lost.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    // fflush finds a failure in bytes still buffered, ferror one from an earlier write. The
    // message needs stderr because stdout is the stream that failed.
    std::fputs("Napaka pri pisanju izpisa.\n", stderr);
    return 1;
  }
  return 0;
}
