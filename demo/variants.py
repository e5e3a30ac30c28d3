"""Packages replaced on the service under the same address, for tests of kept partial downloads.

"other": a valid package of the same size with other content (the large game only: its payload is
stored, so another seed gives the same size). "damaged": the original with a run of bytes in its
middle overwritten, so the archiver reports it as corrupt. Both are built once into <data>/variants.
"""

import os
import shutil

import packages

KINDS = ("original", "other", "damaged")
DAMAGE = b"\xde\xad\xbe\xef" * 4096


def _build_other(name, out, big_size):
    if name != packages.DRAGON:
        raise ValueError("only %s has a same-size variant" % packages.DRAGON)
    files = {
        "bin/game.exe": packages._game_script("Dragon Realm", "1002", "2.3.0"),
        "data/assets.bin": (2012, big_size),
    }
    packages._zip(out, files, 0)


def _build_damaged(original, out):
    shutil.copyfile(original, out)
    size = os.path.getsize(out)
    with open(out, "r+b") as f:
        f.seek(max(0, size // 2 - len(DAMAGE) // 2))
        f.write(DAMAGE[: max(0, min(len(DAMAGE), size - 64))])


def variant(data_dir, files, name, kind, big_size):
    """Returns {"size", "md5", "path"} of the package `name` in the given kind."""
    if kind not in KINDS:
        raise ValueError("kind must be one of %s" % ", ".join(KINDS))
    original = files[name]
    if kind == "original":
        return dict(original)
    out_dir = os.path.join(os.path.abspath(data_dir), "variants", kind)
    out = os.path.join(out_dir, "%d-%s" % (big_size, name.replace("/", "_")))
    with packages._locked(data_dir):
        if not os.path.isfile(out):
            os.makedirs(out_dir, exist_ok=True)
            tmp = out + ".part"
            if os.path.exists(tmp):
                os.remove(tmp)
            if kind == "other":
                _build_other(name, tmp, big_size)
            else:
                _build_damaged(original["path"], tmp)
            os.utime(tmp, (packages.FIXED_MTIME + 86400, packages.FIXED_MTIME + 86400))
            os.replace(tmp, out)
    return {"size": os.path.getsize(out), "md5": packages.file_md5(out), "path": out}
