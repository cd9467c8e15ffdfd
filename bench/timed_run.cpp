// SPDX-License-Identifier: MIT
// Runs one program and prints its wall time and peak memory:
//
//   timed_run OUTPUT COMMAND [ARGUMENT...]
//
// Standard output of COMMAND goes to OUTPUT (/dev/null for the timed runs).
// Prints "wall_ns maxrss_kib user_ns sys_ns exit_status" on standard output.
// A small launcher of its own, because a child forked from a large process
// (a Python interpreter) carries that process's peak memory in its own.
#include <fcntl.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static long long Nanoseconds(const struct timespec& t) { return t.tv_sec * 1000000000LL + t.tv_nsec; }

static long long Nanoseconds(const struct timeval& t) {
  return t.tv_sec * 1000000000LL + t.tv_usec * 1000LL;
}

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: timed_run OUTPUT COMMAND [ARGUMENT...]\n");
    return 2;
  }
  int output = open(argv[1], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (output < 0) {
    perror(argv[1]);
    return 2;
  }
  struct timespec start, end;
  clock_gettime(CLOCK_MONOTONIC, &start);
  pid_t child = fork();
  if (child == 0) {
    dup2(output, 1);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  struct rusage usage;
  if (child < 0 || wait4(child, &status, 0, &usage) < 0) {
    perror("timed_run");
    return 2;
  }
  clock_gettime(CLOCK_MONOTONIC, &end);
  printf("%lld %ld %lld %lld %d\n", Nanoseconds(end) - Nanoseconds(start), usage.ru_maxrss,
         Nanoseconds(usage.ru_utime), Nanoseconds(usage.ru_stime),
         WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  return 0;
}
