#!/usr/bin/python3
"""A small in-memory FUSE file system that answers EIO where it is told to.

faulty_fs.py MOUNTPOINT SEED_DIRECTORY FAULT

FAULT is one of: read:NAME:OFFSET (reads of NAME from OFFSET on fail),
write:NAME (every write of NAME fails), flush:NAME (closing NAME fails),
short:NAME:COUNT (every read of NAME delivers at most COUNT bytes, as a
network file system may).
The files of SEED_DIRECTORY are the file system's first content; what the
program writes can be read back through the mount.
"""
import errno
import os
import stat
import sys
import time

try:
    from fusepy import FUSE, FuseOSError, Operations  # Debian's name
except ImportError:
    from fuse import FUSE, FuseOSError, Operations


class FaultyFs(Operations):
    def __init__(self, seed, fault):
        self.files = {}
        for name in os.listdir(seed):
            with open(os.path.join(seed, name), "rb") as f:
                self.files["/" + name] = bytearray(f.read())
        parts = fault.split(":")
        self.kind, self.name = parts[0], "/" + parts[1]
        self.offset = int(parts[2]) if len(parts) > 2 else 0
        self.now = time.time()

    def getattr(self, path, fh=None):
        if path == "/":
            return dict(st_mode=stat.S_IFDIR | 0o777, st_nlink=2, st_ctime=self.now,
                        st_mtime=self.now, st_atime=self.now)
        if path not in self.files:
            raise FuseOSError(errno.ENOENT)
        return dict(st_mode=stat.S_IFREG | 0o666, st_nlink=1, st_size=len(self.files[path]),
                    st_ctime=self.now, st_mtime=self.now, st_atime=self.now)

    def readdir(self, path, fh):
        return [".", ".."] + [name[1:] for name in self.files]

    # The handle says whether the file was opened for writing: only such a
    # file's closing fails, so the test can read the listing back.
    def create(self, path, mode, fi=None):
        self.files.setdefault(path, bytearray())
        return 1

    def open(self, path, flags):
        if path not in self.files:
            raise FuseOSError(errno.ENOENT)
        return 1 if flags & (os.O_WRONLY | os.O_RDWR) else 0

    def read(self, path, size, offset, fh):
        if self.kind == "read" and path == self.name and offset + size > self.offset:
            raise FuseOSError(errno.EIO)
        if self.kind == "short" and path == self.name:
            size = min(size, self.offset)
        return bytes(self.files[path][offset:offset + size])

    def write(self, path, data, offset, fh):
        if self.kind == "write" and path == self.name:
            raise FuseOSError(errno.EIO)
        content = self.files[path]
        if len(content) < offset:
            content.extend(b"\0" * (offset - len(content)))
        content[offset:offset + len(data)] = data
        return len(data)

    def truncate(self, path, length, fh=None):
        del self.files[path][length:]

    def flush(self, path, fh):
        if self.kind == "flush" and path == self.name and fh == 1:
            raise FuseOSError(errno.EIO)
        return 0

    def release(self, path, fh):
        return 0

    def utimens(self, path, times=None):
        return 0

    def chmod(self, path, mode):
        return 0

    def chown(self, path, uid, gid):
        return 0


def main():
    mountpoint, seed, fault = sys.argv[1:4]
    FUSE(FaultyFs(seed, fault), mountpoint, foreground=True, nothreads=True, direct_io=True)


if __name__ == "__main__":
    main()
