/*
 * Loaded into the program with LD_PRELOAD by the end-to-end tests that stop
 * it part-way through a write, as a power cut would: with
 * CORVILEX_KILL_AT_STUDENT_INSERT=<n> the process ends at once (no clean-up,
 * no rollback) when it is about to run its n-th insert of a student row.
 * Every other statement, and every other process, runs as usual. Nothing of
 * this is part of the program: the tests build it from this file.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef struct sqlite3_stmt sqlite3_stmt;

static int (*real_step)(sqlite3_stmt *);
static const char *(*real_sql)(sqlite3_stmt *);
static long kill_at = -1;
static long inserts = 0;

int sqlite3_step(sqlite3_stmt *st) {
  if (!real_step) {
    real_sql = (const char *(*)(sqlite3_stmt *))dlsym(RTLD_NEXT, "sqlite3_sql");
    const char *at = getenv("CORVILEX_KILL_AT_STUDENT_INSERT");
    kill_at = at ? atol(at) : -1;
    real_step = (int (*)(sqlite3_stmt *))dlsym(RTLD_NEXT, "sqlite3_step");
  }
  if (kill_at > 0 && real_sql) {
    const char *sql = real_sql(st);
    if (sql && strncmp(sql, "INSERT INTO student ", 20) == 0 && ++inserts == kill_at) _exit(137);
  }
  return real_step(st);
}
