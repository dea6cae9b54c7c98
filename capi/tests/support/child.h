// Work run in a forked child process of its own, whose answer (a plain struct) comes back
// through a pipe: a child that dies before it answers, by a signal or an abort, answers
// nothing. The child leaves with _exit, so nothing of the parent's runs at its exit.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <type_traits>

#include "tavorin.h"

namespace tavorin::test {

template <class T, class F>
std::optional<T> in_child(F&& work) {
  static_assert(std::is_trivially_copyable_v<T>);
  int fd[2];
  if (pipe(fd) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    close(fd[0]);
    const T answer = work();
    const ssize_t w = write(fd[1], &answer, sizeof answer);
    _exit(w == static_cast<ssize_t>(sizeof answer) ? 0 : 1);
  }
  close(fd[1]);
  T answer{};
  const bool read_all = read(fd[0], &answer, sizeof answer) == static_cast<ssize_t>(sizeof answer);
  close(fd[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!read_all || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return answer;
}

// Copies a result's error JSON into a child's answer: cut to fit, ended by a NUL, empty
// when the result has none. The answer must be a plain struct, so the text is an array.
template <std::size_t N>
void copy_error(const TavorinResult* result, char (&out)[N]) {
  const std::uint8_t* data = nullptr;
  std::uint64_t len = 0;
  if (tavorin_result_error_json(result, &data, &len) == 0 && len)
    std::memcpy(out, data, static_cast<std::size_t>(len < N - 1 ? len : N - 1));
}

// The address space the process maps now, from /proc/self/status: the base a child adds
// to when it limits its own.
inline std::uint64_t mapped_bytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

}  // namespace tavorin::test
