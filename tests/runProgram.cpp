#include "runProgram.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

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

Ran runProgram(const std::string& dir, const std::vector<std::string>& args,
               const char* stdoutPath) {
  int outFd = stdoutPath != nullptr ? open(stdoutPath, O_WRONLY) : tempFd();
  int errFd = tempFd();
  std::vector<char*> argv;
  std::string program = PLAVEC_BINARY;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);

  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(127);
    dup2(outFd, 1);
    dup2(errFd, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int wstatus = 0;
  waitpid(pid, &wstatus, 0);
  Ran ran{WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1,
          stdoutPath != nullptr ? std::string() : slurpFd(outFd), slurpFd(errFd)};
  close(outFd);
  close(errFd);
  return ran;
}
