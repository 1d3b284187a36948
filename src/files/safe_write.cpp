// The temporary-file-then-rename writer and the output-file rule.
#include "files/safe_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "files/lookup.h"
#include "files/packfile.h"
#include "vm/trace.h"

bool safe_write_sync = true;
int64_t safe_write_limit = -1;
int (*safe_write_before_rename)(const SafeFile *sf) = nullptr;

// The directory part of a path, "." when it has none.
static void dir_of(const char *path, char *out) {
  const char *slash = strrchr(path, '/');
  if (!slash) {
    strcpy(out, ".");
    return;
  }
  size_t n = slash == path ? 1 : (size_t)(slash - path);
  memcpy(out, path, n);
  out[n] = 0;
}

// The permissions the replacement gets: the old file's, or those a newly
// created file would get.
static mode_t new_file_mode(const char *target) {
  struct stat st;
  if (stat(target, &st) == 0) return st.st_mode & 07777;
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool safe_begin(SafeFile *sf, const char *target, const char *temp_name) {
  sf->fd = -1;
  sf->failed = false;
  if (strlen(target) >= sizeof sf->target) return false;
  strcpy(sf->target, target);
  // A symbolic link stays a link: the file it points to is replaced.
  struct stat st;
  char real[PATH_MAX];
  if (lstat(target, &st) == 0 && S_ISLNK(st.st_mode) && realpath(target, real)) strcpy(sf->target, real);
  if (temp_name && strlen(temp_name) < sizeof sf->temp) {
    strcpy(sf->temp, temp_name);
    sf->fd = open(sf->temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  }
  if (sf->fd < 0) {
    // A short hidden name (the directory search skips names starting with
    // "."), so that it fits wherever the target's name fits.
    const char *slash = strrchr(sf->target, '/');
    size_t dir_len = slash ? (size_t)(slash - sf->target) + 1 : 0;
    int n = snprintf(sf->temp, sizeof sf->temp, "%.*s.zoxtmp.XXXXXX", (int)dir_len, sf->target);
    if (n < 0 || (size_t)n >= sizeof sf->temp) return false;
    sf->fd = mkostemp(sf->temp, O_CLOEXEC);
  }
  if (sf->fd < 0) return false;
  if (fchmod(sf->fd, new_file_mode(sf->target)) != 0) {
    safe_abort(sf);
    return false;
  }
  return true;
}

bool safe_put(SafeFile *sf, const void *data, size_t n) {
  const char *p = static_cast<const char *>(data);
  while (n > 0 && !sf->failed) {
    size_t chunk = n;
    if (safe_write_limit >= 0 && (int64_t)chunk > safe_write_limit) chunk = (size_t)safe_write_limit;
    ssize_t w = chunk ? write(sf->fd, p, chunk) : (errno = ENOSPC, -1);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      sf->failed = true;
      break;
    }
    if (safe_write_limit >= 0) safe_write_limit -= w;
    p += w;
    n -= (size_t)w;
  }
  return !sf->failed;
}

void safe_abort(SafeFile *sf) {
  if (sf->fd >= 0) close(sf->fd);
  sf->fd = -1;
  unlink(sf->temp);
}

// Makes the rename itself durable.
static void sync_directory(const char *path) {
  char dir[PATH_MAX];
  dir_of(path, dir);
  int fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

bool safe_commit(SafeFile *sf) {
  bool ok = !sf->failed && (!safe_write_sync || fsync(sf->fd) == 0);
  ok = close(sf->fd) == 0 && ok;
  sf->fd = -1;
  if (ok && safe_write_before_rename) {
    int err = safe_write_before_rename(sf);
    if (err) errno = err, ok = false;
  }
  ok = ok && rename(sf->temp, sf->target) == 0;
  if (!ok) {
    int err = errno ? errno : EIO;
    fprintf(stderr, "cannot write %s: %s\n", sf->target, strerror(err));
    unlink(sf->temp);
    errno = err;  // the reason stays for the caller
    return false;
  }
  if (safe_write_sync) sync_directory(sf->target);
  return true;
}

bool safe_write_file(const char *target, const void *a, size_t na, const void *b, size_t nb,
                     const char *temp_name) {
  SafeFile sf;
  if (!safe_begin(&sf, target, temp_name)) return false;
  safe_put(&sf, a, na);
  safe_put(&sf, b, nb);
  return safe_commit(&sf);
}

bool open_save_file(char *name, SafeFile *sf) {
  full[0] = 0;
  if (!name || !name[0]) return false;
  packfile_del(name);
  slashes(name);
  trace("Looking for save file: %s\n", name);
  // E/base.ext (the directory named after the extension), then base.ext.
  char paths[NAME_VARIANTS][FULL_MAX + 1];
  name_variants(name, paths);
  for (const char *path : {paths[6], paths[3]}) {
    if (path[0] && safe_begin(sf, path)) {
      strcpy(full, path);
      return true;
    }
  }
  return false;
}
