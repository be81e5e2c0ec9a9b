// qmad-faultfs STORE MOUNTPOINT SWITCH SUFFIX: serves the folder STORE at MOUNTPOINT, a FUSE
// file system that passes every call through, until it is unmounted or gets SIGTERM. While
// the file SWITCH exists, every write, truncation and allocation of a file whose name ends in
// SUFFIX fails with EIO, as on a disk that can no longer write that file: the program under
// test learns it from the file system alone. Needs root (it mounts without fusermount3).
#define FUSE_USE_VERSION 35

#include <dirent.h>
#include <fcntl.h>
#include <fuse.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string store;
std::string faultSwitch;
std::string faultSuffix;

std::string storePath(const char* path) {
    return store + path;
}

bool failing(const char* path) {
    const std::string name(path);
    return name.size() >= faultSuffix.size() &&
           name.compare(name.size() - faultSuffix.size(), faultSuffix.size(), faultSuffix) == 0 &&
           ::access(faultSwitch.c_str(), F_OK) == 0;
}

// A system call's answer as FUSE wants it: the count, or the negated error number.
int answer(long rc) {
    return rc < 0 ? -errno : int(rc);
}

int fileOf(const fuse_file_info* fi) {
    return int(fi->fh);
}

void* fsInit(fuse_conn_info*, fuse_config* cfg) {
    cfg->use_ino = 1;
    // Nothing cached: every call reaches this program, so a switched fault counts at once.
    cfg->entry_timeout = 0;
    cfg->attr_timeout = 0;
    cfg->negative_timeout = 0;
    return nullptr;
}

int fsGetattr(const char* path, struct stat* st, fuse_file_info* fi) {
    if (fi)
        return answer(::fstat(fileOf(fi), st));
    return answer(::lstat(storePath(path).c_str(), st));
}

int fsAccess(const char* path, int mask) {
    return answer(::access(storePath(path).c_str(), mask));
}

int fsReadlink(const char* path, char* buf, size_t size) {
    const ssize_t n = ::readlink(storePath(path).c_str(), buf, size - 1);
    if (n < 0)
        return -errno;
    buf[n] = '\0';
    return 0;
}

int fsReaddir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, fuse_file_info*,
              fuse_readdir_flags) {
    DIR* dir = ::opendir(storePath(path).c_str());
    if (!dir)
        return -errno;
    for (dirent* e = ::readdir(dir); e; e = ::readdir(dir)) {
        struct stat st {};
        st.st_ino = e->d_ino;
        st.st_mode = DTTOIF(e->d_type);
        if (fill(buf, e->d_name, &st, 0, fuse_fill_dir_flags(0)))
            break;
    }
    ::closedir(dir);
    return 0;
}

int fsMknod(const char* path, mode_t mode, dev_t rdev) {
    return answer(::mknod(storePath(path).c_str(), mode, rdev));
}

int fsMkdir(const char* path, mode_t mode) {
    return answer(::mkdir(storePath(path).c_str(), mode));
}

int fsUnlink(const char* path) {
    return answer(::unlink(storePath(path).c_str()));
}

int fsRmdir(const char* path) {
    return answer(::rmdir(storePath(path).c_str()));
}

int fsSymlink(const char* target, const char* path) {
    return answer(::symlink(target, storePath(path).c_str()));
}

int fsRename(const char* from, const char* to, unsigned int flags) {
    if (flags)
        return -EINVAL;
    return answer(::rename(storePath(from).c_str(), storePath(to).c_str()));
}

int fsLink(const char* from, const char* to) {
    return answer(::link(storePath(from).c_str(), storePath(to).c_str()));
}

int fsChmod(const char* path, mode_t mode, fuse_file_info* fi) {
    if (fi)
        return answer(::fchmod(fileOf(fi), mode));
    return answer(::chmod(storePath(path).c_str(), mode));
}

int fsChown(const char* path, uid_t uid, gid_t gid, fuse_file_info* fi) {
    if (fi)
        return answer(::fchown(fileOf(fi), uid, gid));
    return answer(::lchown(storePath(path).c_str(), uid, gid));
}

int fsTruncate(const char* path, off_t size, fuse_file_info* fi) {
    if (failing(path))
        return -EIO;
    if (fi)
        return answer(::ftruncate(fileOf(fi), size));
    return answer(::truncate(storePath(path).c_str(), size));
}

int fsUtimens(const char* path, const timespec tv[2], fuse_file_info* fi) {
    if (fi)
        return answer(::futimens(fileOf(fi), tv));
    return answer(::utimensat(AT_FDCWD, storePath(path).c_str(), tv, AT_SYMLINK_NOFOLLOW));
}

int fsCreate(const char* path, mode_t mode, fuse_file_info* fi) {
    const int fd = ::open(storePath(path).c_str(), fi->flags, mode);
    if (fd < 0)
        return -errno;
    fi->fh = uint64_t(fd);
    return 0;
}

int fsOpen(const char* path, fuse_file_info* fi) {
    const int fd = ::open(storePath(path).c_str(), fi->flags);
    if (fd < 0)
        return -errno;
    fi->fh = uint64_t(fd);
    return 0;
}

int fsRead(const char*, char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    return answer(::pread(fileOf(fi), buf, size, offset));
}

int fsWrite(const char* path, const char* buf, size_t size, off_t offset, fuse_file_info* fi) {
    if (failing(path))
        return -EIO;
    return answer(::pwrite(fileOf(fi), buf, size, offset));
}

int fsStatfs(const char* path, struct statvfs* st) {
    return answer(::statvfs(storePath(path).c_str(), st));
}

int fsRelease(const char*, fuse_file_info* fi) {
    ::close(fileOf(fi));
    return 0;
}

int fsFsync(const char*, int dataOnly, fuse_file_info* fi) {
    return answer(dataOnly ? ::fdatasync(fileOf(fi)) : ::fsync(fileOf(fi)));
}

int fsFallocate(const char* path, int mode, off_t offset, off_t length, fuse_file_info* fi) {
    if (failing(path))
        return -EIO;
    return answer(::fallocate(fileOf(fi), mode, offset, length));
}

fuse_operations operations() {
    fuse_operations ops{};
    ops.getattr = fsGetattr;
    ops.readlink = fsReadlink;
    ops.mknod = fsMknod;
    ops.mkdir = fsMkdir;
    ops.unlink = fsUnlink;
    ops.rmdir = fsRmdir;
    ops.symlink = fsSymlink;
    ops.rename = fsRename;
    ops.link = fsLink;
    ops.chmod = fsChmod;
    ops.chown = fsChown;
    ops.truncate = fsTruncate;
    ops.open = fsOpen;
    ops.read = fsRead;
    ops.write = fsWrite;
    ops.statfs = fsStatfs;
    ops.release = fsRelease;
    ops.fsync = fsFsync;
    ops.readdir = fsReaddir;
    ops.init = fsInit;
    ops.access = fsAccess;
    ops.create = fsCreate;
    ops.utimens = fsUtimens;
    ops.fallocate = fsFallocate;
    // No lock operation: the kernel keeps the POSIX locks of the mount itself.
    return ops;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s STORE MOUNTPOINT SWITCH SUFFIX\n", argv[0]);
        return 2;
    }
    char resolved[PATH_MAX];
    if (!::realpath(argv[1], resolved)) {
        std::perror(argv[1]);
        return 1;
    }
    store = resolved;
    faultSwitch = argv[3];
    faultSuffix = argv[4];
    // Never outlives the test that started it.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() == 1)
        return 1;
    ::umask(0);
    // In the foreground, one call at a time.
    std::vector<std::string> words{argv[0], argv[2], "-f", "-s"};
    std::vector<char*> fuseArgv;
    for (std::string& w : words)
        fuseArgv.push_back(w.data());
    const fuse_operations ops = operations();
    return fuse_main(int(fuseArgv.size()), fuseArgv.data(), &ops, nullptr);
}
