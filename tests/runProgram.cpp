/*
 * Runs a binary in a child process and gathers its exit status and output for tests, and manages
 * temporary folders for their files. runBinary prepares descriptors and argv, forks, points the
 * child's standard streams at files, waits, and reads the captured ones back with slurpFd.
 * Capturing in files rather than pipes means the child cannot block on output that is read only
 * after it ends.
 */
#include "runProgram.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

std::string slurpFd(int fd) {
  std::string s;
  lseek(fd, 0, SEEK_SET);
  char buf[65536];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<size_t>(n));
  return s;
}

// An anonymous temporary file, gone when its descriptor is closed.
int tempFd() {
  char name[] = "/tmp/plavec-run-XXXXXX";
  int fd = mkstemp(name);
  if (fd < 0) std::abort();
  unlink(name);
  return fd;
}

}  // namespace

TempDir::TempDir() {
  char tmpl[] = "/tmp/plavec-e2e-XXXXXX";
  if (mkdtemp(tmpl) == nullptr) std::abort();
  path = tmpl;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const {
  std::filesystem::create_directories(std::filesystem::path(path + "/" + name).parent_path());
  std::ofstream(path + "/" + name, std::ios::binary) << bytes;
  return name;
}

Ran runBinary(const std::string& binary, const std::string& dir,
              const std::vector<std::string>& args, const char* stdoutPath,
              const std::string* input) {
  // The path is opened without O_CREAT, so it must already exist.
  int outFd = stdoutPath != nullptr ? open(stdoutPath, O_WRONLY) : tempFd();
  int errFd = tempFd();
  int inFd = tempFd();
  if (input != nullptr && !input->empty()) {
    if (write(inFd, input->data(), input->size()) != static_cast<ssize_t>(input->size()))
      std::abort();
    // Parent and child share this offset; without the rewind the child would meet end of file at
    // once.
    lseek(inFd, 0, SEEK_SET);
  }
  // PLAVEC_WRAPPER, when set, is a command (split at blanks) that runs the
  // program, such as valgrind with its options.
  std::vector<std::string> wrapper;
  if (const char* w = std::getenv("PLAVEC_WRAPPER")) {
    std::istringstream words(w);
    for (std::string word; words >> word;) wrapper.push_back(word);
  }
  // argv points into wrapper, program and copies, so these must stay unchanged until execvp.
  std::vector<char*> argv;
  for (std::string& word : wrapper) argv.push_back(word.data());
  std::string program = binary;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    dup2(inFd, 0);
    dup2(outFd, 1);
    dup2(errFd, 2);
    execvp(argv[0], argv.data());
    // _exit skips flushing stdio buffers copied from the parent, which could write their text
    // twice.
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  Ran ran{WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1,
          stdoutPath != nullptr ? std::string() : slurpFd(outFd), slurpFd(errFd)};
  close(outFd);
  close(errFd);
  close(inFd);
  return ran;
}
