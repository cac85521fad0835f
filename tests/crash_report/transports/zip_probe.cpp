// Writes the archives that zip_check.py reads back: plain, encrypted, duplicate names, a missing
// source and a source held open exclusively. Exit code 0 when every writer call answered as
// expected. Usage: zip_probe <folder>
#include "crash_report/transports/SZip.h"
#include "tests/crash_report/transports/ExclusiveFile.h"

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

using namespace scryer;

namespace {

// The count of failed checks, returned from main, so the exit code is 0 only when every Expect
// held.
int failures = 0;

void Expect(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "zip_probe: %s\n", what);
        ++failures;
    }
}

void WriteFile(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

} // namespace

int main(int argc, char** argv)
{
    // Without a folder argument the probe exits with 2 and writes nothing.
    if (argc < 2)
        return 2;
    const std::string dir = std::string(argv[1]) + "/";
    // A fixed seed gives random.bin the same 1 MiB of bytes on every run, so the reader can
    // compare them.
    std::mt19937 rng(42);
    std::string random(1 << 20, '\0');
    for (char& c : random)
        c = char(rng());
    WriteFile(dir + "notes.txt", "first line\r\nsecond line\r\n");
    WriteFile(dir + "empty.bin", "");
    WriteFile(dir + "random.bin", random);
    WriteFile(dir + "locked.txt", "held open");

    for (const char* password : {"", "s3cret"}) {
        // An empty password writes plain.zip and "s3cret" writes crypt.zip, each over a file
        // already standing at that path.
        const std::string name = *password ? "crypt.zip" : "plain.zip";
        WriteFile(dir + name, "an older file of that name");
        TZipWriter zip(dir + name, password);
        Expect(zip.IsOpen(), "archive not created");
        Expect(zip.AddFile(dir + "notes.txt", "notes.txt"), "notes.txt not added");
        Expect(zip.AddFile(dir + "empty.bin", "empty.bin"), "empty.bin not added");
        Expect(zip.AddFile(dir + "random.bin", "random.bin"), "random.bin not added");
        Expect(zip.Close(), "archive not closed");
    }

    ZipHandle h = ZipCreateArchive(dir + "mixed.zip");
    Expect(h != nullptr, "mixed.zip not created");
    Expect(ZipAddFile(h, dir + "notes.txt", "same.txt", ""), "first same.txt");
    // A source that does not exist must be refused.
    Expect(!ZipAddFile(h, dir + "no-such-file.txt", "missing.txt", ""), "a missing file was added");
    {
        ExclusiveFile lock(dir + "locked.txt");
        // If the exclusive hold could not be taken, the check passes without trying the add; the
        // hold ends with this block.
        Expect(!lock.Held() || !ZipAddFile(h, dir + "locked.txt", "locked.txt", ""), "a locked file was added");
    }
    // A second entry under the name same.txt must still be accepted.
    Expect(ZipAddFile(h, dir + "empty.bin", "same.txt", ""), "second same.txt");
    Expect(ZipCloseArchive(h), "mixed.zip not closed");

    // An archive with no entries must still close with success.
    Expect(ZipCloseArchive(ZipCreateArchive(dir + "none.zip")), "an archive without entries did not close");
    Expect(ZipCreateArchive(dir + "no-such-folder/x.zip") == nullptr, "an archive in a missing folder");
    return failures;
}
