"""Reads back what zip_probe wrote, with Python's zipfile and with unzip -t, the encrypted archive
with its password (and not with a wrong one). Usage: zip_check.py <folder>"""
import os, subprocess, sys, time, zipfile

folder = sys.argv[1]
errors = []


def check(cond, what):
    if not cond:
        errors.append(what)


def source(name):
    with open(os.path.join(folder, name), "rb") as f:
        return f.read()


def unzip_test(archive, password=None):
    cmd = ["unzip", "-tqq"] + (["-P", password] if password else []) + [archive]
    return subprocess.run(cmd, capture_output=True, text=True).returncode == 0


for archive, password in (("plain.zip", ""), ("crypt.zip", "s3cret")):
    path = os.path.join(folder, archive)
    with zipfile.ZipFile(path) as z:
        infos = z.infolist()
        check([i.filename for i in infos] == ["notes.txt", "empty.bin", "random.bin"], f"{archive}: entries {[i.filename for i in infos]}")
        for info in infos:
            data = source(info.filename)
            check(info.compress_type == zipfile.ZIP_DEFLATED, f"{archive}/{info.filename}: method {info.compress_type}")
            check(info.file_size == len(data), f"{archive}/{info.filename}: size")
            check(bool(info.flag_bits & 1) == bool(password), f"{archive}/{info.filename}: encryption flag")
            stamp = time.mktime(info.date_time + (0, 0, -1))
            check(abs(stamp - os.path.getmtime(os.path.join(folder, info.filename))) <= 2, f"{archive}/{info.filename}: time {info.date_time}")
            check(z.read(info, pwd=password.encode() or None) == data, f"{archive}/{info.filename}: content")
            if password:
                try:
                    z.read(info, pwd=b"wrong")
                    check(False, f"{archive}/{info.filename}: a wrong password read")
                except RuntimeError:
                    pass
        check(z.testzip() is None if not password else True, f"{archive}: testzip")
    check(unzip_test(path, password), f"{archive}: unzip -t")
    if password:
        check(not unzip_test(path, "wrong"), f"{archive}: unzip -t with a wrong password passed")

path = os.path.join(folder, "mixed.zip")
with zipfile.ZipFile(path) as z:
    names = [i.filename for i in z.infolist()]
    check(names == ["same.txt", "same.txt"], f"mixed.zip: entries {names}")
    infos = z.infolist()
    if len(infos) == 2:
        check(z.read(infos[0]) == source("notes.txt"), "mixed.zip: first same.txt")
        check(z.read(infos[1]) == b"", "mixed.zip: second same.txt")
check(unzip_test(path), "mixed.zip: unzip -t")

with zipfile.ZipFile(os.path.join(folder, "none.zip")) as z:
    check(z.infolist() == [], "none.zip: entries")

for e in errors:
    print("zip_check:", e)
print("zip_check:", "ok" if not errors else f"{len(errors)} errors")
sys.exit(1 if errors else 0)
